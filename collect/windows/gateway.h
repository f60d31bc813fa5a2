// The default IPv4 gateway of an interface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "collect/windows/tool_runner.h"
#include "sys/netif.h"

namespace netrouse {

extern const char* const gatewayScriptTemplate;

using GatewayQuery =
    std::function<tl::expected<std::vector<std::vector<std::uint8_t>>, std::string>(const NetInterface&)>;

// The first IPv4 gateway the system lists for the adapter; "" when it
// lists none. Only where the system cannot be asked does the PowerShell
// query answer instead, and when that prints nothing either, the gateway
// could not be read: an error, never "none".
tl::expected<std::string, std::string> detectGateway(const NetInterface& ifc, const GatewayQuery& query,
                                                     const CommandRunner& run);

// The gateway as the PowerShell query printed it, or the first word that
// parses as an IP address in IP text form; empty when there is none.
std::string gatewayFromQuery(const std::string& interfaceName, const CommandRunner& run);

// The reading of the query's output, apart from running it.
std::string gatewayFromOutput(std::string_view output);

}  // namespace netrouse
