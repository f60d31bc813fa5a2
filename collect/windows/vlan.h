// The 802.1Q VLAN ID of an interface, as far as the machine itself knows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "collect/windows/tool_runner.h"
#include "report/report.h"

namespace netrouse {

extern const char* const vlanAdapterScriptTemplate;
extern const char* const vlanDriverScriptTemplate;

// Adapter setting first, then the driver's advanced properties, then the
// interface name; never fails.
VLANReport detectVLAN(const std::string& interfaceName, const CommandRunner& run);

// "VlanID : 10" and the like, anywhere in the adapter query's output.
std::optional<std::int64_t> findVLANID(std::string_view text);

// The first "name|value|keyword" line whose value is a VLAN number.
std::optional<std::int64_t> findWindowsVLANID(std::string_view text);

// 0 to 9999 for a text of one to four digits (after trimming), else -1.
std::int64_t parseVLANNumber(std::string_view text);

}  // namespace netrouse
