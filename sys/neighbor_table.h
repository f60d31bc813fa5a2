// The system's IPv4 neighbour table (ARP cache).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace netrouse {

// Entry states as the Linux kernel's NUD_* bits. Windows' states
// (NL_NEIGHBOR_STATE) map one to one onto them, so that one table of
// words serves both systems.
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

// Linux: an RTM_GETNEIGH dump; Windows: GetIpNetTable2. Fails with the
// reason.
tl::expected<std::vector<NeighborEntry>, std::string> neighborTable();

}  // namespace netrouse
