// The default IPv4 gateway from the kernel's route table.
#pragma once

#include <string>
#include <string_view>

namespace netrouse {

// The default IPv4 gateway of an interface in /proc/net/route's text: the
// up gateway route to 0.0.0.0/0 with the lowest metric.
std::string gatewayFromRouteTable(std::string_view table, std::string_view interfaceName);

}  // namespace netrouse
