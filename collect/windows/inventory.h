// The Windows inventory: every adapter's power management, advanced
// properties, VLAN and wake settings; powercfg's sleep states, last wake
// and wake device lists; edition, version, Secure Boot, fast startup; the
// BIOS and the makers' BIOS settings. One PowerShell start, whatever the
// number of adapters, in sections that count one by one.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/windows/tool_runner.h"
#include "report/report.h"

namespace netrouse {

// In the order the script sends them: what the verdicts rest on first, the
// makers' BIOS classes (the slowest WMI queries) last.
enum class InventorySection { Adapters, Power, System, Firmware, VendorSettings };
inline constexpr InventorySection kInventorySections[] = {
    InventorySection::Adapters, InventorySection::Power, InventorySection::System,
    InventorySection::Firmware, InventorySection::VendorSettings};
std::string_view sectionWord(InventorySection section);   // the script's name: "adapters", ...
std::string_view sectionLabel(InventorySection section);  // the admin's: "网卡", ...

// A real machine's PowerShell start, CIM queries and powercfg runs fit in
// this; what arrived before it counts even when the rest did not.
inline constexpr std::chrono::seconds kInventoryTimeLimit{15};

// One advanced property of an adapter's driver, as
// Get-NetAdapterAdvancedProperty -AllProperties printed it.
struct AdapterProperty {
  std::string name;           // DisplayName; empty for a value without one
  std::string value;          // DisplayValue, in the system's language
  std::string keyword;        // RegistryKeyword
  std::string registryValue;  // RegistryValue, a list joined by ","
};

// An adapter row: what the report shows, and what only the collectors read.
struct InventoryAdapter {
  WindowsAdapterReport shown;
  // The driver's *WakeOnMagicPacket property: its registry value when 1 or
  // 0, else its display value; empty when the driver has none.
  std::string magicPacketProperty;
  std::vector<AdapterProperty> properties;  // the wake, power and VLAN ones
  std::string vlanID;          // MSFT_NetAdapter.VlanID as printed; "" none
  std::string vlanProperties;  // driver VLAN properties, "name|value|keyword" lines
};

// A Hyper-V virtual switch (Get-VMSwitch): its host adapter is named
// "vEthernet (<name>)"; an external one is bound to a physical adapter.
struct VirtualSwitch {
  std::string name;
  std::string type;                   // "External", "Internal", "Private"
  std::string boundDescription;       // NetAdapterInterfaceDescription
};

struct BIOSIdentity {
  std::string vendor, version, releaseDate;
};

// One instance of a computer maker's BIOS class, with the members its
// maker documents, as read (a member that is a list keeps its items).
struct VendorBIOSRow {
  std::string source;  // namespace\class, "root\hpq\HP_BIOSSetting"
  std::vector<std::pair<std::string, std::vector<std::string>>> members;
  // The member's text ("" when absent); a list's items joined by ",".
  std::string text(std::string_view member) const;
  const std::vector<std::string>* list(std::string_view member) const;
};

struct WindowsInventory {
  WindowsReport report;                    // what the report shows, its notes included
  std::vector<InventoryAdapter> adapters;  // report.adapters with their extra facts
  std::vector<InventorySection> received;  // the sections that arrived whole
  std::vector<VirtualSwitch> virtualSwitches;
  std::vector<std::string> switchBound;    // adapters bound to a virtual switch (vms_pp)
  std::optional<BIOSIdentity> bios;
  std::vector<VendorBIOSRow> vendorBIOS;

  bool has(InventorySection section) const;
  // The row whose name matches without regard to case; null when none.
  const InventoryAdapter* row(std::string_view name) const;
};

// The script, collect/windows/inventory.ps1 as built in; its one %s is the
// full path of powercfg.exe as a PowerShell literal ('' where the system
// has none). Sent verbatim, like every script of the program.
extern const char* const windowsInventoryScript;

// The script's output, one JSON object per line, each naming its section.
// A line that does not parse (cut off by the time limit) is dropped with
// a note; a section that never came is named in a note.
WindowsInventory parseInventory(std::string_view output);

// Pieces of the progress line as the run goes on; the composition root
// shows them where an admin watches (a console), else nowhere.
using ProgressSink = std::function<void(std::string_view)>;

// One PowerShell start under kInventoryTimeLimit. Never fails: problems
// end up as notes of the record.
WindowsInventory collectWindowsInventory(const CommandRunner& run, const std::optional<std::string>& powercfgPath,
                                         const ProgressSink& progress);

}  // namespace netrouse
