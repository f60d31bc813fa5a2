// Linux: the kernel's link, address and neighbour tables, read over
// rtnetlink. One socket serves a whole run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "sys/netif.h"

namespace netrouse {

struct LinkDetails {
  std::string kind;                    // "vlan", "veth", "bridge", ...; empty for a plain device
  std::optional<std::int64_t> vlanID;  // a VLAN link's 802.1Q ID
  std::string parent;                  // a VLAN link's lower device
  int index = 0;                       // the interface index
  std::uint16_t hardwareType = 0;      // ARPHRD_*: 1 Ethernet, 772 loopback, ...
};

// The kernel's neighbour states (NUD_*).
enum NeighborState : std::uint16_t {
  kNudIncomplete = 0x01,
  kNudReachable = 0x02,
  kNudStale = 0x04,
  kNudDelay = 0x08,
  kNudProbe = 0x10,
  kNudFailed = 0x20,
  kNudNoARP = 0x40,
  kNudPermanent = 0x80,
};

struct NeighborEntry {
  int interfaceIndex = 0;
  std::vector<std::uint8_t> address;      // IPv4, 4 bytes
  std::vector<std::uint8_t> linkAddress;  // empty while unresolved
  std::uint16_t state = 0;
};

// Every link by name (one RTM_GETLINK dump); fails with the reason.
tl::expected<std::map<std::string, LinkDetails>, std::string> allLinkDetails();

// The addresses of one interface (RTM_GETADDR), IPv4 before IPv6 as the
// kernel lists them, each with its prefix; fails with the reason.
tl::expected<std::vector<AddressEntry>, std::string> interfaceAddressEntries(int interfaceIndex);

// The IPv4 neighbour table (RTM_GETNEIGH dump); fails with the reason.
tl::expected<std::vector<NeighborEntry>, std::string> ipv4Neighbors();

}  // namespace netrouse
