// The 802.1Q VLAN ID of an interface, as far as the machine itself knows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "collect/windows/inventory.h"
#include "report/report.h"

namespace netrouse {

// From the interface's inventory row: the adapter's VLAN setting first,
// then the driver's VLAN properties; else from the interface name; never
// fails.
VLANReport vlanFromInventory(const std::string& interfaceName, const WindowsInventory& inventory);

// The first "name|value|keyword" line whose value is a VLAN number.
std::optional<std::int64_t> findWindowsVLANID(std::string_view text);

// 0 to 9999 for a text of one to four digits (after trimming), else -1.
std::int64_t parseVLANNumber(std::string_view text);

}  // namespace netrouse
