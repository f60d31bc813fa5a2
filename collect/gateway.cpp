#include "collect/gateway.h"

#include "collect/address.h"
#include "probe/regex.h"
#include "probe/unicode.h"

namespace netrouse {

// Scripts are sent verbatim; their exact text is part of what the program
// does on the machine, and tests compare it byte for byte.
const char* const gatewayScriptTemplate =
    "$x=Get-NetIPConfiguration -InterfaceAlias %s -ErrorAction SilentlyContinue; "
    "if($x -and $x.IPv4DefaultGateway){$x.IPv4DefaultGateway.NextHop}";

std::string gatewayFromOutput(std::string_view output) {
  // "\s" written out as the five ASCII white-space characters.
  static const boost::regex kGateway(
      R"((?i)\b(?:via|gateway|next[ -]?hop|nexthop)[\t\n\f\r ]*[: ][\t\n\f\r ]*([0-9a-f:.]+))",
      boost::regex::perl);
  if (auto capture = matchGroup(kGateway, output, 1)) return std::string(*capture);
  // Words are runs of anything but Unicode white space.
  std::size_t i = 0;
  while (i < output.size()) {
    while (i < output.size()) {
      const Utf8Char c = decodeUtf8(output, i);
      if (!isUnicodeSpace(c.code)) break;
      i += c.width;
    }
    const std::size_t start = i;
    while (i < output.size()) {
      const Utf8Char c = decodeUtf8(output, i);
      if (isUnicodeSpace(c.code)) break;
      i += c.width;
    }
    if (i > start) {
      if (auto ip = parseIP(output.substr(start, i - start))) return ipText(*ip);
    }
  }
  return "";
}

std::string detectGateway(const std::string& interfaceName, const CommandRunner& run) {
  // Whether the run failed does not matter; whatever it printed is read.
  return gatewayFromOutput(runPowerShell(run, fillScript(gatewayScriptTemplate, interfaceName)).output);
}

}  // namespace netrouse
