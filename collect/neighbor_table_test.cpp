/*
 * Checks the neighbour lookup on a small hand-made table: a resolved entry, an unresolved one and
 * a table that could not be read.
 */
#include "collect/neighbor_table.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(NeighborTable, TableEntries) {
  const std::vector<std::uint8_t> ip{192, 168, 50, 20};
  // The target's failed row comes before its permanent one, so stopping at the first address match
  // would lose the MAC.
  std::vector<NeighborEntry> table = {
      {3, ip, {}, kNudFailed},
      {2, {192, 168, 50, 21}, {0x02, 0, 0, 0, 0, 0x21}, kNudReachable},
      {4, ip, {0x3c, 0x7c, 0x3f, 0x1a, 0x2b, 0x3c}, kNudPermanent},
  };
  Neighbor n = neighborFromTable(table, ip, "rtnetlink");
  EXPECT_EQ(n.mac, "3c:7c:3f:1a:2b:3c");
  EXPECT_EQ(n.state, "PERMANENT");
  EXPECT_EQ(n.source, "rtnetlink");
  table.pop_back();
  n = neighborFromTable(table, ip, "rtnetlink");  // unresolved: the state alone
  EXPECT_EQ(n.mac, "");
  EXPECT_EQ(n.state, "FAILED");
  n = neighborFromTable(tl::unexpected(std::string("netlink: denied")), ip, "rtnetlink");
  // Joining the two strings checks that both are empty.
  EXPECT_EQ(n.mac + n.state, "");
  EXPECT_EQ(n.source, "rtnetlink");
  EXPECT_EQ(neighborStateWord(kNudStale), "STALE");
  EXPECT_EQ(neighborStateWord(0), "UNKNOWN");
}

}  // namespace
}  // namespace netrouse
