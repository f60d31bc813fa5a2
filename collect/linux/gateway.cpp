#include "collect/linux/gateway.h"

#include <charconv>
#include <cstring>

#include "util/address.h"
#include "util/text.h"

namespace netrouse {

std::string gatewayFromRouteTable(std::string_view table, std::string_view interfaceName) {
  constexpr unsigned kRouteUp = 0x1, kRouteGateway = 0x2;
  std::string best;
  std::uint64_t bestMetric = UINT64_MAX;
  bool header = true;
  for (std::string_view line : splitLines(table)) {
    if (header) {  // "Iface Destination Gateway Flags RefCnt Use Metric Mask ..."
      header = false;
      continue;
    }
    const std::vector<std::string> f = splitWords(line);
    if (f.size() < 8 || f[0] != interfaceName) continue;
    auto hex = [](const std::string& s, std::uint64_t& v) {
      auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
      return ec == std::errc() && end == s.data() + s.size();
    };
    std::uint64_t destination, gateway, flags, mask, metric;
    if (!hex(f[1], destination) || !hex(f[2], gateway) || !hex(f[3], flags) || !hex(f[7], mask)) continue;
    auto [end, ec] = std::from_chars(f[6].data(), f[6].data() + f[6].size(), metric);
    if (ec != std::errc() || end != f[6].data() + f[6].size()) continue;
    if (destination != 0 || mask != 0 || (flags & (kRouteUp | kRouteGateway)) != (kRouteUp | kRouteGateway) ||
        gateway > UINT32_MAX || metric >= bestMetric) {
      continue;
    }
    // The kernel prints the address as a number in the machine's own byte
    // order: its bytes in memory are the address.
    const auto word = static_cast<std::uint32_t>(gateway);
    IPv4 ip;
    std::memcpy(ip.data(), &word, 4);
    best = ipv4Text(ip);
    bestMetric = metric;
  }
  return best;
}

}  // namespace netrouse
