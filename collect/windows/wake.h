// Whether an interface's adapter supports and has enabled wake on a magic
// packet, with the evidence for it.
#pragma once

#include <string>
#include <string_view>

#include "collect/windows/tool_runner.h"
#include "report/report.h"

namespace netrouse {

extern const char* const wakePowerScriptTemplate;
extern const char* const wakeFallbackScriptTemplate;
extern const char* const wakeListingScriptTemplate;

// powercfg's two device lists, the same for every interface: asked once
// per run (both runs complete before either is read).
struct WakeDeviceLists {
  CommandResult programmable, armed;
};
WakeDeviceLists readWakeDeviceLists(const CommandRunner& run);

// PowerShell's power-management and advanced properties, then the
// interface's lines of powercfg's device lists. Never fails.
WakeReport detectWake(const std::string& interfaceName, const CommandRunner& run, const WakeDeviceLists& lists);
// The interface's lines of powercfg's device lists alone: where the
// inventory already holds the adapter's wake settings (merged later by
// applyWindowsAdapterEvidence), asking PowerShell again per interface
// would only cost process starts.
void applyWakeDeviceLists(WakeReport& wake, const std::string& interfaceName, const WakeDeviceLists& lists);

// Merges the inventory's adapter rows and device lists into the wake
// record of every interface whose name matches a row.
void applyWindowsAdapterEvidence(Report& report);

// For each interface whose wake stayed unknown without a word of why:
// whether PowerShell said nothing at all, or nothing of the value.
void explainUnreadWake(Report& report);

// On a run without administrator rights, wake that stayed unknown is
// marked as needing them rather than judged from what a standard user
// cannot see.
void markUnreadForAdministrator(Report& report);

// The value of one list-format record of an advanced property: its
// RegistryValue when that is 1 or 0, else its DisplayValue.
std::string magicPacketRecordValue(std::string_view record);

// That value for the *WakeOnMagicPacket property of a list-format listing
// of advanced properties; empty when it is not listed.
std::string magicPacketValue(std::string_view listing);

// Sets support, state and the two booleans from a value such as Enabled,
// Disabled or Not Supported.
void applyMagicPacketValue(WakeReport& wake, std::string_view value);

}  // namespace netrouse
