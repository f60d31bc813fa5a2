// A target's entry in the kernel's neighbour table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "collect/neighbor.h"
#include "sys/rtnetlink.h"

namespace netrouse {

// The entry for an IPv4 address (4 bytes) in the neighbour table.
Neighbor neighborFromTable(const tl::expected<std::vector<NeighborEntry>, std::string>& table,
                           const std::vector<std::uint8_t>& address);
std::string neighborStateWord(std::uint16_t state);

}  // namespace netrouse
