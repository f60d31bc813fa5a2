/*
 * Checks how a neighbour entry is read from arp's text and when arp is run at all. The first test
 * feeds text straight to the parser, then runs the arp command once through a scripted runner. The
 * second puts a scripted system table in front of arp and counts the runs, so it pins down the
 * order of the two sources as well as their results.
 */
#include "collect/windows/arp_neighbor.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_runner.h"

namespace netrouse {
namespace {

using testing::fixture;
using testing::ScriptedRunner;

TEST(ArpNeighbor, ReadsTheFirstUsableEntry) {
  Neighbor n = neighborFromOutput(fixture("arp-a-found.txt"));
  EXPECT_EQ(n.mac, "3c:52:82:1a:2b:3c");
  // None of the state words the parser knows occurs in this output, so the state stays empty.
  EXPECT_EQ(n.state, "");
  EXPECT_EQ(n.source, "arp.exe");
  n = neighborFromOutput("10.0.0.7 dev eth0 lladdr 3C:52:82:1A:2B:3C stale");
  EXPECT_EQ(n.mac, "3c:52:82:1a:2b:3c");
  // State words match in any case and are stored in upper case.
  EXPECT_EQ(n.state, "STALE");
  // The scan accepts either separator at each position, so this text is found as a candidate and
  // dropped only when it is converted to bytes.
  EXPECT_EQ(neighborFromOutput("00:11-22:33-44:55 reachable").mac, "");  // mixed separators
  // Addresses of no neighbour are passed over: Windows' unresolved entry,
  // broadcast and multicast.
  const struct {
    // Rows with several addresses show that the scan goes on after an unusable one. In the row
    // ending in 02:00:00:00:00:01 the first bytes 01 and 33 are odd, hence multicast, and 02 is
    // the first even one.
    const char* output;
    const char* mac;
  } cases[] = {
      {"  10.0.0.7   00-00-00-00-00-00   invalid\r\n", ""},
      {"  10.0.0.7   00-00-00-00-00-00   invalid\r\n  10.0.0.7   3c-52-82-1a-2b-3c   dynamic\r\n",
       "3c:52:82:1a:2b:3c"},
      {"10.0.0.255 ff-ff-ff-ff-ff-ff static\n224.0.0.22 01-00-5e-00-00-16 static\n", ""},
      {"01-00-5e-00-00-16 33:33:00:00:00:01 02:00:00:00:00:01", "02:00:00:00:00:01"},
      {"00:11-22:33-44:55 then 00:11:22:33:44:55", "00:11:22:33:44:55"},
  };
  for (const auto& c : cases) EXPECT_EQ(neighborFromOutput(c.output).mac, c.mac) << c.output;
  EXPECT_EQ(neighborFromOutput(fixture("arp-a-none.txt")).mac, "");
  ScriptedRunner runner;
  // The scripted run fails as well as finding nothing; the source must still name arp.
  runner.on("arp", "", {fixture("arp-a-none.txt"), "No ARP Entries Found.: exit status 1"});
  n = detectNeighbor("10.20.30.77", runner.runner());
  EXPECT_EQ(n.source, "arp.exe");
  // Stops the test here if the count is wrong, since the next line indexes the first call.
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].args, (std::vector<std::string>{"-a", "10.20.30.77"}));
}

// The system's table first, its state in the report's words (arp's are
// localised: 动态, 静态); arp only when the table cannot be read.
TEST(ArpNeighbor, SystemTableFirst) {
  using Table = tl::expected<std::vector<NeighborEntry>, std::string>;
  // The entry's address is the one asked for below, so the lookup in the table finds it.
  const Table found(std::vector<NeighborEntry>{{7, {10, 20, 30, 77}, {0x3c, 0x52, 0x82, 0, 0, 1}, kNudStale}});
  const struct {
    // False leaves the query empty, which windowsNeighbor treats like a table that cannot be read.
    bool seam;
    Table table;
    const char* mac;
    const char* state;
    const char* source;
    // A table that was read but lacks the address expects 0: its silence is an answer, and arp is
    // not asked for a second opinion.
    std::size_t arpRuns;
  } cases[] = {
      {true, found, "3c:52:82:00:00:01", "STALE", "GetIpNetTable2", 0},
      {true, Table(std::vector<NeighborEntry>{}), "", "", "GetIpNetTable2", 0},
      {true, tl::unexpected(std::string("GetIpNetTable2: denied")), "3c:52:82:1a:2b:3c", "", "arp.exe", 1},
      {false, Table(), "3c:52:82:1a:2b:3c", "", "arp.exe", 1},
  };
  for (const auto& c : cases) {
    ScriptedRunner runner;
    // Arp has a usable answer in every case, so an empty MAC in the result shows that it was not
    // consulted.
    runner.on("arp", "", {fixture("arp-a-found.txt"), std::nullopt});
    NeighborQuery query;
    if (c.seam) query = [&] { return c.table; };
    const Neighbor n = windowsNeighbor("10.20.30.77", query, runner.runner());
    EXPECT_EQ(n.mac, c.mac) << c.source;
    EXPECT_EQ(n.state, c.state) << c.source;
    EXPECT_EQ(n.source, c.source);
    EXPECT_EQ(runner.calls.size(), c.arpRuns) << c.source;
  }
}

}  // namespace
}  // namespace netrouse
