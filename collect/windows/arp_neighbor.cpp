#include "collect/windows/arp_neighbor.h"

#include "collect/neighbor_table.h"
#include "util/address.h"
#include "util/regex.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The next "\b[0-9a-f]{2}([:-][0-9a-f]{2}){5}\b" (any case) from `from`,
// scanned by hand: a regex engine takes most of a second on 10 MB.
std::optional<std::size_t> nextMACText(std::string_view s, std::size_t from) {
  constexpr std::size_t kLength = 17;
  for (std::size_t i = from; i + kLength <= s.size(); ++i) {
    if (i > 0 && isWordChar(s[i - 1])) continue;
    bool shaped = true;
    for (std::size_t k = 0; k < kLength && shaped; ++k) {
      const char c = s[i + k];
      shaped = k % 3 == 2 ? (c == ':' || c == '-') : isHex(c);
    }
    if (shaped && (i + kLength == s.size() || !isWordChar(s[i + kLength]))) return i;
  }
  return std::nullopt;
}

}  // namespace

Neighbor neighborFromOutput(std::string_view output) {
  static const boost::regex kState(
      "(?i)\\b(REACHABLE|STALE|DELAY|PROBE|FAILED|INCOMPLETE|PERMANENT|NOARP|UNKNOWN)\\b",
      boost::regex::perl);
  Neighbor n;
  // The first usable MAC: Windows lists unresolved entries as
  // "00-00-00-00-00-00 invalid".
  for (auto at = nextMACText(output, 0); at; at = nextMACText(output, *at + 17)) {
    const std::string_view mac = output.substr(*at, 17);
    const auto bytes = macBytes(mac);
    if (!bytes || !isCardMAC(*bytes)) continue;  // mixed separators, or no neighbour's
    n.mac = normalizeMAC(mac).value_or("");
    break;
  }
  n.state = toUpper(matchGroup(kState, output, 1).value_or(""));
  n.source = "arp.exe";  // also when nothing was found or arp could not run
  return n;
}

Neighbor detectNeighbor(const std::string& ipv4, const CommandRunner& run) {
  return neighborFromOutput(run("arp", {"-a", ipv4}, {}).output);  // errors ignored
}

Neighbor windowsNeighbor(const std::string& ipv4, const NeighborQuery& table, const CommandRunner& run) {
  const auto ip = parseIPv4Text(ipv4);
  if (table && ip) {
    if (auto entries = table()) {
      return neighborFromTable(*entries, std::vector<std::uint8_t>(ip->begin(), ip->end()), "GetIpNetTable2");
    }
  }
  return detectNeighbor(ipv4, run);
}

}  // namespace netrouse
