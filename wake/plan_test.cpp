/*
 * Runs planDestinations on an invented machine, without sockets or system queries, and compares
 * each plan as lines of text. card() and machine() make the interfaces, request() makes the input,
 * and described() turns the resulting destinations into strings. The lines are compared in order,
 * so the order of cards, ports and kinds is tested as well. Interface indexes follow from list
 * positions, and the expected strings and the routes both depend on them.
 */
#include "wake/plan.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// An empty `ip` adds no address entry, which is how a card without IPv4 is made. The index is left
// for machine() to set.
WakeInterface card(const char* name, unsigned flags, std::vector<std::uint8_t> ip, std::vector<std::uint8_t> mask) {
  WakeInterface w;
  w.ifc.name = name;
  w.ifc.flags = flags;
  if (!ip.empty()) w.addresses.push_back({AddressEntry::Kind::Prefixed, ip, mask});
  return w;
}

// The two flags broadcastCapable() requires; a card also needs an IPv4 prefix and must be neither
// loopback nor point-to-point.
const unsigned kUpBroadcast = kFlagUp | kFlagBroadcast;

// Only eth0 and eth1 pass broadcastCapable(): lo and wg0 carry an excluded flag and lack the
// broadcast one, eth2 is not up, and eth3 has no prefix.
std::vector<WakeInterface> machine() {
  std::vector<WakeInterface> cards{card("lo", kFlagUp | kFlagLoopback, {127, 0, 0, 1}, {255, 0, 0, 0}),
          card("eth0", kUpBroadcast, {192, 168, 50, 5}, {255, 255, 255, 0}),
          card("eth1", kUpBroadcast, {10, 77, 0, 5}, {255, 255, 0, 0}),
          card("wg0", kFlagUp | kFlagPointToPoint, {10, 9, 0, 2}, {255, 255, 255, 255}),
          card("eth2", kFlagBroadcast, {172, 16, 0, 5}, {255, 255, 255, 0}),  // down
          card("eth3", kUpBroadcast, {}, {})};                                // no IPv4
  // Numbering starts at 1 because a plan uses index 0 for "routing decides". eth0 is therefore 2
  // and eth1 is 3; inserting a card before them would shift the expected strings and the routes.
  for (std::size_t i = 0; i < cards.size(); ++i) cards[i].ifc.index = static_cast<int>(i) + 1;
  return cards;
}

// Each line reads name#index source > address:port kind. Without an interface both name and index
// are left out, and a missing source becomes a dash, so a destination left to routing begins with
// a space.
std::vector<std::string> described(const std::vector<Destination>& plan) {
  std::vector<std::string> out;
  for (const auto& d : plan) {
    // Appended, not `"#" + string`: GCC 12 warns wrongly on the latter.
    const std::string index = d.interfaceName.empty() ? "" : std::string("#").append(std::to_string(d.interfaceIndex));
    out.push_back(d.interfaceName + index + " " + (d.source ? ipText(IPBytes(d.source->begin(), d.source->end())) : "-") +
                  " > " + ipText(IPBytes(d.address.begin(), d.address.end())) + ":" + std::to_string(d.port) + " " +
                  std::string(destinationKindWord(d.kind)));
  }
  return out;
}

// A null `ip` stands for no --ip; any other text must parse, since the result is dereferenced at
// once. Broadcast and route are set by the tests that need them.
PlanRequest request(const char* ip, std::vector<std::string> interfaces = {}, std::vector<std::uint16_t> ports = {9}) {
  PlanRequest r;
  if (ip) r.target = *parseTargetAddress(ip);
  r.interfaces = std::move(interfaces);
  r.ports = std::move(ports);
  return r;
}

TEST(WakePlan, TheWayThatReachesTheTarget) {
  using V = std::vector<std::string>;
  const struct {
    const char* what;
    PlanRequest request;
    V plan;
  } cases[] = {
      {"no --ip: every usable card, each from its own address", request(nullptr),
       V{"eth0#2 192.168.50.5 > 255.255.255.255:9 limited-broadcast", "eth1#3 10.77.0.5 > 255.255.255.255:9 limited-broadcast"}},
      {"--ip on a local subnet: that card, that subnet's broadcast", request("10.77.3.4"),
       V{"eth1#3 10.77.0.5 > 10.77.255.255:9 subnet-broadcast"}},
      {"--ip elsewhere: a unicast that routing carries", request("203.0.113.7"), V{" - > 203.0.113.7:9 unicast"}},
      {"--ip elsewhere with a prefix: and a directed broadcast", request("203.0.113.7/24"),
       V{" - > 203.0.113.7:9 unicast", " - > 203.0.113.255:9 directed-broadcast"}},
      {"--interface keeps only those; each port", request(nullptr, {"eth0"}, {9, 7}),
       V{"eth0#2 192.168.50.5 > 255.255.255.255:9 limited-broadcast", "eth0#2 192.168.50.5 > 255.255.255.255:7 limited-broadcast"}},
  };
  for (const auto& c : cases) {
    const auto plan = planDestinations(c.request, machine());
    ASSERT_TRUE(plan) << c.what << ": " << plan.error().text;
    EXPECT_EQ(described(*plan), c.plan) << c.what;
  }
  PlanRequest given = request(nullptr, {"eth1"});
  // Only the address and the kind are replaced; card and source still come from choosing eth1.
  given.broadcast = IPv4{10, 77, 255, 255};
  EXPECT_EQ(described(*planDestinations(given, machine())), V{"eth1#3 10.77.0.5 > 10.77.255.255:9 given"});
  // A routed target's unicast and directed broadcast both become the given
  // address: one destination, sent once per round.
  PlanRequest routed = request("203.0.113.7/24");
  routed.broadcast = IPv4{203, 0, 113, 255};
  EXPECT_EQ(described(*planDestinations(routed, machine())), V{" - > 203.0.113.255:9 given"});
}

// The system's route decides between overlapping prefixes (a /16 and a
// /24 on two cards), and --interface binds routed packets to its card.
TEST(WakePlan, TheCardTheSystemRoutesBy) {
  using V = std::vector<std::string>;
  std::vector<WakeInterface> cards = machine();
  // eth0 also holds 10.77.0.0/16 (listed first); eth1 the /24 the kernel prefers.
  cards[1].addresses.push_back({AddressEntry::Kind::Prefixed, {10, 77, 200, 5}, {255, 255, 0, 0}});
  cards[2].addresses = {{AddressEntry::Kind::Prefixed, {10, 77, 0, 5}, {255, 255, 255, 0}}};
  // The planner reads the index and the source but not the gateway: whether the target is on the
  // card's subnet is decided from the card's prefixes.
  auto via = [](int index, std::optional<IPv4> gateway = std::nullopt, std::optional<IPv4> source = std::nullopt) {
    RouteChoice r;
    r.interfaceIndex = index;
    r.gateway = gateway;
    r.source = source;
    return r;
  };
  const struct {
    const char* what;
    PlanRequest request;
    std::optional<RouteChoice> route;
    V plan;
  } cases[] = {
      {"no route known: the first card whose prefix holds it", request("10.77.0.9"), std::nullopt,
       V{"eth0#2 10.77.200.5 > 10.77.255.255:9 subnet-broadcast"}},
      {"the route's card, on its subnet", request("10.77.0.9"), via(3),
       V{"eth1#3 10.77.0.5 > 10.77.0.255:9 subnet-broadcast"}},
      {"--interface names the other card, on the target's subnet too", request("10.77.0.9", {"eth0"}), via(3),
       V{"eth0#2 10.77.200.5 > 10.77.255.255:9 subnet-broadcast"}},
      {"routed: out of the route's card, from its source", request("203.0.113.7/24"),
       via(2, IPv4{192, 168, 50, 1}, IPv4{192, 168, 50, 5}),
       V{"eth0#2 192.168.50.5 > 203.0.113.7:9 unicast", "eth0#2 192.168.50.5 > 203.0.113.255:9 directed-broadcast"}},
      {"routed, the route leaves by a card --interface left out: bound to the named one",
       request("203.0.113.7", {"eth1"}), via(2, IPv4{192, 168, 50, 1}), V{"eth1#3 10.77.0.5 > 203.0.113.7:9 unicast"}},
  };
  for (const auto& c : cases) {
    PlanRequest r = c.request;
    r.route = c.route;
    const auto plan = planDestinations(r, cards);
    ASSERT_TRUE(plan) << c.what << ": " << plan.error().text;
    EXPECT_EQ(described(*plan), c.plan) << c.what;
  }
}

TEST(WakePlan, Refusals) {
  // wg0 is up and passes the first checks, so it is refused only when the broadcasts are planned,
  // and only because it was named. In the last row lo and wg0 are skipped silently, the plan stays
  // empty, and the error is of the other kind.
  const struct {
    PlanRequest request;
    std::vector<WakeInterface> interfaces;
    PlanError::Kind kind;
    const char* error;
  } cases[] = {
      {request(nullptr, {"eth9"}), machine(), PlanError::Kind::NamedInterfaceUnusable, "没有名为 eth9 的接口"},
      {request(nullptr, {"eth2"}), machine(), PlanError::Kind::NamedInterfaceUnusable, "接口 eth2 没有启用（down）"},
      {request(nullptr, {"wg0"}), machine(), PlanError::Kind::NamedInterfaceUnusable, "接口 wg0 不能发送 IPv4 广播"},
      {request(nullptr), {machine()[0], machine()[3]}, PlanError::Kind::NoUsableInterface,
       "没有可以发送广播的接口（启用、有 IPv4、不是回环或点对点链路）"},
  };
  for (const auto& c : cases) {
    const auto plan = planDestinations(c.request, c.interfaces);
    ASSERT_FALSE(plan) << c.error;
    EXPECT_EQ(plan.error().kind, c.kind) << c.error;
    EXPECT_EQ(plan.error().text, c.error);
  }
  for (const char* bad : {"10.1.2", "10.1.2.3/0", "10.1.2.3/31", "10.1.2.3/x", "10.1.2.3/", "::1",
                          "255.255.255.255", "224.0.0.1", "239.255.255.250/24", "0.0.0.0"}) {
    EXPECT_FALSE(parseTargetAddress(bad)) << bad;
  }
}

}  // namespace
}  // namespace netrouse
