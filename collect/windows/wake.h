// Whether an interface's adapter supports and has enabled wake on a magic
// packet, with the evidence for it.
#pragma once

#include <string>
#include <string_view>

#include "collect/windows/inventory.h"
#include "report/report.h"

namespace netrouse {

// From the interface's inventory row (power management, then the
// driver's *WakeOnMagicPacket property) and powercfg's device lists,
// matched by the interface's name or its adapter's description. No row,
// or no adapter section at all, leaves wake unknown with the reason.
WakeReport wakeFromInventory(const std::string& interfaceName, const WindowsInventory& inventory);

// On a run without administrator rights, wake that stayed unknown is
// marked as needing them rather than judged from what a standard user
// cannot see.
void markUnreadForAdministrator(Report& report);

// Sets support, state and the two booleans from a value such as Enabled,
// Disabled or Not Supported.
void applyMagicPacketValue(WakeReport& wake, std::string_view value);

}  // namespace netrouse
