/*
 * Answers what the rest of the program asks about interfaces, using getifaddrs, ioctls and, on
 * Linux, the address table and /proc/net/route. listInterfaces builds the NetInterface records;
 * the other calls take such a record and find the interface again by its name, or by its index
 * when the address table is read. Nothing is kept between calls: each opens and releases its own
 * sockets and lists, so an interface renamed or removed in between is no longer found.
 */
#include "sys/netif.h"
#include "sys/errno_text_posix.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/ethtool.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>

#include "sys/rtnetlink.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace netrouse {
namespace {

// The two sets of bits differ in value, so they are mapped one by one: on Linux 0x1003 (up,
// broadcast, multicast) becomes 1 + 2 + 16 = 19. Bits without a counterpart are dropped.
unsigned flagBits(unsigned f) {
  unsigned bits = 0;
  if (f & IFF_UP) bits |= kFlagUp;
  if (f & IFF_BROADCAST) bits |= kFlagBroadcast;
  if (f & IFF_LOOPBACK) bits |= kFlagLoopback;
  if (f & IFF_POINTOPOINT) bits |= kFlagPointToPoint;
  if (f & IFF_MULTICAST) bits |= kFlagMulticast;
  return bits;
}

// 0 means unknown: no query socket, or the ioctl failed. The zeroed request and the copy of at
// most IFNAMSIZ - 1 characters keep the name terminated.
std::int64_t mtuOf(int fd, const std::string& name) {
  if (fd < 0) return 0;
  ifreq req{};
  std::strncpy(req.ifr_name, name.c_str(), IFNAMSIZ - 1);
  return ioctl(fd, SIOCGIFMTU, &req) == 0 ? req.ifr_mtu : 0;
}

// Empty for null and for families other than IPv4 and IPv6; interfaceAddresses relies on this to
// skip link-layer entries and to notice a missing mask.
std::vector<std::uint8_t> bytesOf(const sockaddr* sa) {
  if (!sa) return {};
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&in->sin_addr);
    return {p, p + 4};
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&in6->sin6_addr);
    return {p, p + 16};
  }
  return {};
}

}  // namespace

tl::expected<std::vector<NetInterface>, std::string> listInterfaces() {
  std::vector<NetInterface> list;
  ifaddrs* head = nullptr;
  if (getifaddrs(&head) != 0) {
    // The same form as the Windows build's message.
    return tl::unexpected(std::string("route ip+net: getifaddrs: ") + std::strerror(errno));
  }
  const int query = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);  // one for every MTU
  // getifaddrs yields a node per address, so one interface can come up several times; the nodes
  // are merged by name, in order of first appearance.
  for (ifaddrs* a = head; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const NetInterface& i) { return i.name == a->ifa_name; });
    if (it == list.end()) {
      NetInterface ifc;
      ifc.name = a->ifa_name;
      ifc.index = static_cast<int>(if_nametoindex(a->ifa_name));
      ifc.flags = flagBits(a->ifa_flags);
      ifc.mtu = mtuOf(query, ifc.name);
      list.push_back(ifc);
      it = std::prev(list.end());
    }
#if defined(__linux__)
    // The hardware address comes only with the AF_PACKET node, which need not be the first one of
    // its interface, so every node is checked.
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_PACKET) {
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
      std::vector<std::uint8_t> hw(ll->sll_addr, ll->sll_addr + ll->sll_halen);
      // The loopback's all-zero address counts as none.
      if (std::any_of(hw.begin(), hw.end(), [](std::uint8_t b) { return b != 0; })) {
        it->hardwareAddr = hw;
      }
    }
#endif
  }
  freeifaddrs(head);
  if (query >= 0) close(query);
  return list;
}

std::vector<std::uint8_t> permanentAddress(const NetInterface& ifc) {
#if defined(__linux__)
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  constexpr std::uint32_t kMaxLength = 32;  // the kernel's MAX_ADDR_LEN
  // The structure ends in an array of no fixed length; the extra bytes are where the kernel writes
  // the address.
  alignas(ethtool_perm_addr) unsigned char buffer[sizeof(ethtool_perm_addr) + kMaxLength] = {};
  auto* request = reinterpret_cast<ethtool_perm_addr*>(buffer);
  request->cmd = ETHTOOL_GPERMADDR;
  // In: the room available. Out: the length of the address written.
  request->size = kMaxLength;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, ifc.name.c_str(), IFNAMSIZ - 1);
  ifr.ifr_data = reinterpret_cast<char*>(request);
  const bool ok = ioctl(fd, SIOCETHTOOL, &ifr) == 0;
  close(fd);
  if (!ok || request->size > kMaxLength) return {};
  const std::uint8_t* data = buffer + sizeof(ethtool_perm_addr);
  std::vector<std::uint8_t> address(data, data + request->size);
  // Also true of an empty range, so a reported length of 0 ends here too.
  if (std::all_of(address.begin(), address.end(), [](std::uint8_t b) { return b == 0; })) return {};
  return address;
#else
  (void)ifc;
  return {};
#endif
}

std::optional<std::vector<AddressEntry>> interfaceAddresses(const NetInterface& ifc) {
#if defined(__linux__)
  // The address table alone: getifaddrs would read every link's
  // statistics for each interface asked about.
  if (ifc.index > 0) {
    if (auto entries = interfaceAddressEntries(ifc.index)) return std::move(*entries);
  }
#endif
  ifaddrs* head = nullptr;
  if (getifaddrs(&head) != 0) return std::nullopt;
  std::vector<AddressEntry> entries;
  for (ifaddrs* a = head; a; a = a->ifa_next) {
    if (!a->ifa_name || ifc.name != a->ifa_name || !a->ifa_addr) continue;
    AddressEntry e;
    e.ip = bytesOf(a->ifa_addr);
    if (e.ip.empty()) continue;
    e.mask = bytesOf(a->ifa_netmask);
    // An IPv4 address with no netmask compares 0 with 4 bytes and becomes Bare.
    e.kind = e.mask.size() == e.ip.size() ? AddressEntry::Kind::Prefixed : AddressEntry::Kind::Bare;
    if (e.kind == AddressEntry::Kind::Bare) e.mask.clear();
    entries.push_back(std::move(e));
  }
  freeifaddrs(head);
  return entries;
}

tl::expected<std::vector<std::vector<std::uint8_t>>, std::string> interfaceGateways(const NetInterface& ifc) {
#if defined(__linux__)
  std::FILE* table = std::fopen("/proc/net/route", "re");
  if (!table) return tl::unexpected(std::string("/proc/net/route: ") + errnoText(errno));
  // "Iface Destination Gateway Flags RefCnt Use Metric Mask ...": numbers
  // in hexadecimal, the addresses in the machine's byte order.
  constexpr unsigned kRouteUp = 0x1, kRouteGateway = 0x2;
  // Sorted by metric, with equal metrics kept in table order: 600, 100, 100 gives both 100s first,
  // then 600.
  std::multimap<unsigned, std::vector<std::uint8_t>> byMetric;
  char line[512];
  bool header = true;
  while (std::fgets(line, sizeof line, table)) {
    if (header) {
      header = false;
      continue;
    }
    char name[64];
    unsigned destination, gateway, flags, refs, use, metric, mask;
    if (std::sscanf(line, "%63s %x %x %x %u %u %u %x", name, &destination, &gateway, &flags, &refs, &use,
                    &metric, &mask) != 8) {
      continue;
    }
    // Only a default route counts, and it must be up and have a gateway; one that is merely up
    // (flags 0x1) has no address to report.
    if (ifc.name != name || destination != 0 || mask != 0 ||
        (flags & (kRouteUp | kRouteGateway)) != (kRouteUp | kRouteGateway)) {
      continue;
    }
    std::vector<std::uint8_t> ip(4);
    // Copying the number's memory restores network order: on a little-endian machine 0101A8C0
    // becomes the bytes 192, 168, 1, 1.
    std::memcpy(ip.data(), &gateway, 4);
    byMetric.emplace(metric, std::move(ip));
  }
  std::fclose(table);
  std::vector<std::vector<std::uint8_t>> gateways;
  for (auto& [metric, ip] : byMetric) gateways.push_back(std::move(ip));
  return gateways;
#else
  (void)ifc;
  return tl::unexpected(std::string("no route table on this system"));
#endif
}

}  // namespace netrouse
