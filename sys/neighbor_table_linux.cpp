/*
 * Answers the neighbour query on Linux with what ipv4Neighbors returns.
 */
#include "sys/neighbor_table.h"

#include "sys/rtnetlink.h"

namespace netrouse {

tl::expected<std::vector<NeighborEntry>, std::string> neighborTable() { return ipv4Neighbors(); }

}  // namespace netrouse
