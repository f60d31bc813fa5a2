#include "collect/windows/gateway.h"

#include "util/address.h"
#include "util/text.h"
#include "util/unicode.h"
#include "collect/windows/powershell.h"
#include "collect/windows/tool_text.h"

namespace netrouse {

// Scripts are sent verbatim; their exact text is part of what the program
// does on the machine, and tests compare it byte for byte.
const char* const gatewayScriptTemplate =
    "$x=Get-NetIPConfiguration -InterfaceAlias %s -ErrorAction SilentlyContinue; "
    "if($x -and $x.IPv4DefaultGateway){$x.IPv4DefaultGateway.NextHop}";

namespace {

bool isAddressChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

// The leftmost "(?i)\b(?:via|gateway|next[ -]?hop|nexthop)\s*[: ]\s*([0-9a-f:.]+)",
// scanned by hand to stay linear however long the runs of white space.
std::optional<std::string_view> labelledGateway(std::string_view text) {
  for (std::size_t i = text.find_first_of("vVgGnN"); i != std::string_view::npos;
       i = text.find_first_of("vVgGnN", i + 1)) {
    if (i > 0 && isWordChar(text[i - 1])) continue;
    for (const char* label : {"via", "gateway", "next hop", "next-hop", "nexthop"}) {
      if (!startsWithFold(text, i, label)) continue;
      if (auto value = separatedValue(text, i + std::string_view(label).size(), isAddressChar)) {
        return value;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::string gatewayFromOutput(std::string_view output) {
  // The labelled value as printed, letters unchanged, but only when it is
  // an address: "Default Gateway . . . : 10.0.0.1" labels a lone ".".
  if (auto capture = labelledGateway(output); capture && parseIP(*capture)) {
    return std::string(*capture);
  }
  // Words are runs of anything but Unicode white space.
  auto spaceAt = [&](std::size_t i, std::size_t& width) {
    const auto b = static_cast<unsigned char>(output[i]);
    if (b < 0x80) {
      width = 1;
      return isUnicodeSpace(b);
    }
    const Utf8Char c = decodeUtf8(output, i);
    width = c.width;
    return isUnicodeSpace(c.code);
  };
  std::size_t i = 0, width = 0;
  while (i < output.size()) {
    while (i < output.size() && spaceAt(i, width)) i += width;
    const std::size_t start = i;
    while (i < output.size() && !spaceAt(i, width)) i += width;
    if (i > start) {
      if (auto ip = parseIP(output.substr(start, i - start))) return ipText(*ip);
    }
  }
  return "";
}

std::string gatewayFromQuery(const std::string& interfaceName, const CommandRunner& run) {
  // Whether the run failed does not matter; whatever it printed is read.
  // -InterfaceAlias takes no wildcards, so the name is quoted as it is.
  return gatewayFromOutput(runPowerShell(run, fillScript(gatewayScriptTemplate, interfaceName)).output);
}

tl::expected<std::string, std::string> detectGateway(const NetInterface& ifc, const GatewayQuery& query,
                                                     const CommandRunner& run) {
  tl::expected<std::vector<std::vector<std::uint8_t>>, std::string> listed =
      tl::unexpected(std::string("no gateway query"));
  if (query) listed = query(ifc);
  if (listed) return listed->empty() ? std::string() : ipText(listed->front());
  const CommandResult answer = runPowerShell(run, fillScript(gatewayScriptTemplate, ifc.name));
  if (std::string gateway = gatewayFromOutput(answer.output); !gateway.empty()) return gateway;
  if (answer.failed()) return tl::unexpected(listed.error() + "; PowerShell: " + *answer.error);
  return std::string();  // PowerShell answered: the adapter has none
}

}  // namespace netrouse
