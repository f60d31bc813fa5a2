// The last resort for an interface's VLAN on both systems: the number its
// name ends in.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace netrouse {

// Digits at the very end of an interface name, right after a dot or
// "vlan" ("eth0.20", "vlan20"): the name rule, the last resort.
std::optional<std::int64_t> nameVLAN(std::string_view name);

}  // namespace netrouse
