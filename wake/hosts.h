// The hosts file (hosts(5); Windows keeps the same format): the IPv4
// address a name stands for, for --wait without --ip.
#pragma once

#include <optional>
#include <string_view>

#include "util/address.h"

namespace netrouse {

// The first IPv4 line that names `name` (canonical name or alias, without
// regard to ASCII case); "#" starts a comment. Nothing when none does.
std::optional<IPv4> hostsAddress(std::string_view text, std::string_view name);

}  // namespace netrouse
