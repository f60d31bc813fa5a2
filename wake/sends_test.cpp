/*
 * Checks the streams that listSends and listProbeSends plan for a fixed machine of two cards. Each
 * stream becomes one line of text and the whole list is compared, so a change of order, card,
 * source or port fails just as a missing stream does. Payload bytes are checked apart from that
 * text: the packet and its password for a plain run, the decoded tag of each copy for a probe. The
 * cases turn on whether the --ip address lies on a card's subnet, since that decides which ways
 * are listed and whether one is reported as skipped.
 */
#include "wake/sends.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "util/magic_packet.h"

namespace netrouse {
namespace {

// Gives the card a single IPv4 address, so an expected line has just one possible source for each
// interface.
WakeInterface card(const char* name, int index, std::vector<std::uint8_t> ip, std::vector<std::uint8_t> mask) {
  WakeInterface w;
  w.ifc.name = name;
  w.ifc.index = index;
  w.ifc.flags = kFlagUp | kFlagBroadcast | kFlagMulticast;
  w.addresses.push_back({AddressEntry::Kind::Prefixed, ip, mask});
  return w;
}

const std::vector<WakeInterface> kMachine{card("eth0", 2, {192, 168, 50, 5}, {255, 255, 255, 0}),
                                          card("eth1", 3, {10, 77, 0, 5}, {255, 255, 0, 0})};
// Six different bytes, so a payload that repeats them in the wrong order cannot match.
const MACBytes kNas{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const MACBytes kWeb{0x02, 0, 0, 0, 0, 9};

// One line per stream, in list order. Where routing decides, the name is empty, the index is 0 and
// the source is empty, which gives "#0" and then two spaces before ">"; the expected strings must
// keep both spaces.
std::vector<std::string> described(const SendList& list) {
  std::vector<std::string> out;
  for (const auto& s : list.sends) {
    // The EtherType is printed in decimal, so 0x0842 appears as 2114 in the expected lines.
    std::string port = s.spec.kind == ChannelSpec::Kind::Ethernet ? "type " + std::to_string(s.spec.etherType)
                                                                   : "port " + std::to_string(s.spec.port);
    out.push_back(hardwareAddrText({s.target.begin(), s.target.end()}) + " " + s.interfaceName + "#" +
                  std::to_string(s.spec.interfaceIndex) + " " + sourceText(s) + " > " + destinationText(s) + " " + port + " " +
                  std::string(destinationKindWord(s.kind)));
  }
  return out;
}

// One port by default keeps the expected lists short; cases about port order pass their own.
WakeConfig config(std::vector<std::uint16_t> ports = {9}) {
  WakeConfig c;
  c.ports = std::move(ports);
  return c;
}

// Pins the nesting of the list: targets outermost, then the IPv4 streams by card and port, then
// for each card its IPv6 ports followed by one raw frame. With two cards and two ports that is 4
// IPv4 streams and 2 × (2 + 1) others, ten in all.
TEST(WakeSends, EachTargetEachWay) {
  using V = std::vector<std::string>;
  // 9 before 7 is not sorted order, so the case also shows that ports keep the order they were
  // given in.
  WakeConfig all = config({9, 7});
  all.ipv6 = true;
  all.raw = true;
  WakeConfig onSecond = config();
  onSecond.ip = *parseTargetAddress("10.77.8.9");
  onSecond.ipv6 = true;
  const struct {
    const char* what;
    WakeConfig config;
    std::vector<MACBytes> targets;
    V sends;
  } cases[] = {
      {"two targets, each everywhere", config(), {kNas, kWeb},
       V{"00:11:22:33:44:55 eth0#2 192.168.50.5 > 255.255.255.255 port 9 limited-broadcast",
         "00:11:22:33:44:55 eth1#3 10.77.0.5 > 255.255.255.255 port 9 limited-broadcast",
         "02:00:00:00:00:09 eth0#2 192.168.50.5 > 255.255.255.255 port 9 limited-broadcast",
         "02:00:00:00:00:09 eth1#3 10.77.0.5 > 255.255.255.255 port 9 limited-broadcast"}},
      {"IPv6 per port and one raw frame per interface", all, {kNas},
       V{"00:11:22:33:44:55 eth0#2 192.168.50.5 > 255.255.255.255 port 9 limited-broadcast",
         "00:11:22:33:44:55 eth0#2 192.168.50.5 > 255.255.255.255 port 7 limited-broadcast",
         "00:11:22:33:44:55 eth1#3 10.77.0.5 > 255.255.255.255 port 9 limited-broadcast",
         "00:11:22:33:44:55 eth1#3 10.77.0.5 > 255.255.255.255 port 7 limited-broadcast",
         "00:11:22:33:44:55 eth0#2  > ff02::1 port 9 all-nodes", "00:11:22:33:44:55 eth0#2  > ff02::1 port 7 all-nodes",
         "00:11:22:33:44:55 eth0#2  > ff:ff:ff:ff:ff:ff type 2114 ethernet-broadcast",
         "00:11:22:33:44:55 eth1#3  > ff02::1 port 9 all-nodes", "00:11:22:33:44:55 eth1#3  > ff02::1 port 7 all-nodes",
         "00:11:22:33:44:55 eth1#3  > ff:ff:ff:ff:ff:ff type 2114 ethernet-broadcast"}},
      {"--ip on the second subnet: IPv6 only there", onSecond, {kNas},
       V{"00:11:22:33:44:55 eth1#3 10.77.0.5 > 10.77.255.255 port 9 subnet-broadcast",
         "00:11:22:33:44:55 eth1#3  > ff02::1 port 9 all-nodes"}},
  };
  for (const auto& c : cases) {
    const auto list = listSends(c.config, c.targets, kMachine);
    // ASSERT, not EXPECT: the lines below dereference the list, so a failed plan must end the test
    // here.
    ASSERT_TRUE(list) << c.what << ": " << list.error().text;
    EXPECT_EQ(described(*list), c.sends) << c.what;
    EXPECT_EQ(list->linkLocalSkipped, "") << c.what;
  }
}

TEST(WakeSends, PayloadCarriesThePassword) {
  WakeConfig c = config();
  c.interfaces = {"eth0"};
  c.password = {1, 2, 3, 4, 5, 6};
  const auto list = listSends(c, {kNas}, kMachine);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->sends.at(0).payloads.size(), 1u) << "the same packet every round";
  const auto& payload = list->sends.at(0).payloads.front();
  // 6 bytes of 0xFF, 16 copies of the 6-byte address and a 6-byte password: 6 + 96 + 6 = 108.
  ASSERT_EQ(payload.size(), 108u);
  EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.begin() + 6), std::vector<std::uint8_t>(6, 0xFF));
  for (int i = 0; i < 16; ++i) {
    // Copy i starts at 6 + 6 × i, so the last one, i = 15, fills bytes 96 to 101 and the password
    // starts at 102.
    EXPECT_TRUE(std::equal(kNas.begin(), kNas.end(), payload.begin() + 6 + 6 * i)) << i;
  }
  EXPECT_EQ(std::vector<std::uint8_t>(payload.end() - 6, payload.end()), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

// A routed target: IPv6 link-local multicast and raw frames cannot reach it.
TEST(WakeSends, LinkLocalWaysSkippedForARoutedTarget) {
  WakeConfig c = config();
  c.ip = *parseTargetAddress("203.0.113.7/24");
  c.ipv6 = true;
  c.raw = true;
  const auto list = listSends(c, {kNas}, kMachine);
  ASSERT_TRUE(list);
  EXPECT_EQ(described(*list), (std::vector<std::string>{"00:11:22:33:44:55 #0  > 203.0.113.7 port 9 unicast",
                                                        "00:11:22:33:44:55 #0  > 203.0.113.255 port 9 directed-broadcast"}));
  // Only that a reason is given is checked, so its wording can change freely.
  EXPECT_NE(list->linkLocalSkipped, "");
}

}  // namespace
}  // namespace netrouse

namespace netrouse {
namespace {

// Dereferences each stream's probe, so it takes only lists made by listProbeSends. A raw frame has
// no port and shows as "raw:0".
std::vector<std::string> probeDescribed(const SendList& list) {
  std::vector<std::string> out;
  for (const auto& s : list.sends) {
    out.push_back(std::string(probeWayWord(s.probe->way)) + ":" + std::to_string(s.probe->port) + " " +
                  s.interfaceName + " > " + destinationText(s));
  }
  return out;
}

// One tagged packet per way and port; every tag lists the whole probe.
TEST(WakeSends, ProbeWays) {
  using V = std::vector<std::string>;
  WakeConfig local;
  local.ip = *parseTargetAddress("10.77.8.9");
  // An extra port joins 9 and 7 rather than replacing them: three ports for each of four ways,
  // plus one raw frame, make 13 streams.
  local.ports = {40000};
  local.ipv6 = true;
  local.raw = true;
  WakeConfig routed;
  routed.ip = *parseTargetAddress("203.0.113.7/24");
  routed.ipv6 = true;
  // Asks for neither IPv6 nor raw frames, so nothing counts as skipped although the target is
  // routed.
  WakeConfig routedNoPrefix;
  routedNoPrefix.ip = *parseTargetAddress("203.0.113.7");
  const struct {
    const char* what;
    WakeConfig config;
    V sends;
    bool skipped;
  } cases[] = {
      {"on a local subnet: all out of that card", local,
       V{"limited-broadcast:9 eth1 > 255.255.255.255", "limited-broadcast:7 eth1 > 255.255.255.255",
         "limited-broadcast:40000 eth1 > 255.255.255.255", "directed-broadcast:9 eth1 > 10.77.255.255",
         "directed-broadcast:7 eth1 > 10.77.255.255", "directed-broadcast:40000 eth1 > 10.77.255.255",
         "unicast:9 eth1 > 10.77.8.9", "unicast:7 eth1 > 10.77.8.9", "unicast:40000 eth1 > 10.77.8.9",
         "ipv6-multicast:9 eth1 > ff02::1", "ipv6-multicast:7 eth1 > ff02::1", "ipv6-multicast:40000 eth1 > ff02::1",
         "raw:0 eth1 > ff:ff:ff:ff:ff:ff"},
       false},
      {"routed: limited broadcast on every card, the rest by routing", routed,
       V{"limited-broadcast:9 eth0 > 255.255.255.255", "limited-broadcast:7 eth0 > 255.255.255.255",
         "limited-broadcast:9 eth1 > 255.255.255.255", "limited-broadcast:7 eth1 > 255.255.255.255",
         "unicast:9  > 203.0.113.7", "unicast:7  > 203.0.113.7", "directed-broadcast:9  > 203.0.113.255",
         "directed-broadcast:7  > 203.0.113.255"},
       true},
      {"routed without a prefix: no directed broadcast", routedNoPrefix,
       V{"limited-broadcast:9 eth0 > 255.255.255.255", "limited-broadcast:7 eth0 > 255.255.255.255",
         "limited-broadcast:9 eth1 > 255.255.255.255", "limited-broadcast:7 eth1 > 255.255.255.255",
         "unicast:9  > 203.0.113.7", "unicast:7  > 203.0.113.7"},
       false},
  };
  for (const auto& c : cases) {
    const auto list = listProbeSends(c.config, kNas, kMachine, "00000000000000aa", 1797000000000);
    ASSERT_TRUE(list) << c.what << ": " << list.error().text;
    EXPECT_EQ(probeDescribed(*list), c.sends) << c.what;
    EXPECT_EQ(!list->linkLocalSkipped.empty(), c.skipped) << c.what;
    EXPECT_EQ(list->probeId, "00000000000000aa");
    // Each copy's payload: its own tag, numbering the copy and naming the
    // probe's every stream once, then the packet.
    for (const auto& s : list->sends) {
      ASSERT_EQ(s.payloads.size(), static_cast<std::size_t>(kProbeCopies)) << c.what;
      for (int copy = 1; copy <= kProbeCopies; ++copy) {
        // Copies are numbered from 1 in the tag but indexed from 0 here.
        const auto& payload = s.payloads[copy - 1];
        const auto tag = decodeProbeTag(payload);
        ASSERT_TRUE(tag) << c.what;
        EXPECT_EQ(tag->stream, *s.probe) << c.what;
        EXPECT_EQ(tag->sentMs, 1797000000000);
        EXPECT_EQ(tag->copy, copy) << c.what;
        EXPECT_EQ(tag->copies, kProbeCopies) << c.what;
        std::vector<ProbeStream> plan;
        for (const auto& x : list->sends) {
          // Keeps the first of equal streams, in list order. The routed case sends the limited
          // broadcast out of both cards, so its eight sends name only six different streams, and
          // the tag must list six.
          if (std::find(plan.begin(), plan.end(), *x.probe) == plan.end()) plan.push_back(*x.probe);
        }
        EXPECT_EQ(tag->plan, plan) << c.what;
        // The tag comes before the packet, so the parser must still find the target's address
        // behind it.
        EXPECT_EQ(parseMagicPayload(payload).target, kNas) << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace netrouse
