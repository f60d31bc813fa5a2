// A target's entry in the system's neighbour table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "collect/neighbor.h"
#include "sys/neighbor_table.h"

namespace netrouse {

// The entry for an IPv4 address (4 bytes) in the neighbour table; the
// source names the system's table, also when it could not be read.
Neighbor neighborFromTable(const tl::expected<std::vector<NeighborEntry>, std::string>& table,
                           const std::vector<std::uint8_t>& address, const std::string& source);
// The state's word: the words of `ip neigh`, on either system.
std::string neighborStateWord(std::uint16_t state);

}  // namespace netrouse
