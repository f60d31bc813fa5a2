// The default IPv4 gateway of an interface.
#pragma once

#include <string>
#include <string_view>

#include "collect/windows/tool_runner.h"

namespace netrouse {

extern const char* const gatewayScriptTemplate;

// The gateway as the query printed it, or the first word that parses as
// an IP address in IP text form; empty when there is none.
std::string detectGateway(const std::string& interfaceName, const CommandRunner& run);

// The reading of the query's output, apart from running it.
std::string gatewayFromOutput(std::string_view output);

}  // namespace netrouse
