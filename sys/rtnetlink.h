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

#include "sys/neighbor_table.h"

namespace netrouse {

struct LinkDetails {
  std::string kind;                    // "vlan", "veth", "bridge", ...; empty for a plain device
  std::optional<std::int64_t> vlanID;  // a VLAN link's 802.1Q ID
  std::string parent;                  // a VLAN link's lower device
  int index = 0;                       // the interface index
  std::uint16_t hardwareType = 0;      // ARPHRD_*: 1 Ethernet, 772 loopback, ...
};

// Every link by name (one RTM_GETLINK dump); fails with the reason.
tl::expected<std::map<std::string, LinkDetails>, std::string> allLinkDetails();

// The addresses of one interface (RTM_GETADDR), IPv4 before IPv6 as the
// kernel lists them, each with its prefix; fails with the reason.
tl::expected<std::vector<AddressEntry>, std::string> interfaceAddressEntries(int interfaceIndex);

// The IPv4 neighbour table (RTM_GETNEIGH dump); fails with the reason.
tl::expected<std::vector<NeighborEntry>, std::string> ipv4Neighbors();

}  // namespace netrouse
