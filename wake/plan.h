// Where netrouse-wake sends: the way that reaches the target, decided from
// the machine's interfaces and what the admin gave. Pure: tests give the
// interfaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "sys/netif.h"
#include "sys/route_lookup.h"
#include "util/address.h"

namespace netrouse {

struct WakeInterface {
  NetInterface ifc;
  std::vector<AddressEntry> addresses;
};

// The target's address as given to --ip: "10.1.2.3" or "10.1.2.3/24".
struct TargetAddress {
  IPv4 ip{};
  std::optional<int> prefix;
  bool operator==(const TargetAddress&) const = default;
};
tl::expected<TargetAddress, std::string> parseTargetAddress(std::string_view text);

struct PlanRequest {
  std::optional<TargetAddress> target;  // --ip
  std::vector<std::string> interfaces;  // --interface; empty: every usable one
  std::optional<IPv4> broadcast;        // --broadcast: this address instead
  std::vector<std::uint16_t> ports;     // --ports
  std::optional<RouteChoice> route;     // the system's route to --ip, where it could say
};

// How a packet is addressed: the IPv4 ways the plan picks, then IPv6's
// all-nodes group and the bare Ethernet broadcast frame (--ipv6, --raw).
enum class DestinationKind {
  SubnetBroadcast,
  LimitedBroadcast,
  Unicast,
  DirectedBroadcast,
  Given,
  AllNodes,
  EthernetBroadcast,
};
std::string_view destinationKindWord(DestinationKind kind);  // "subnet-broadcast", ...

struct Destination {
  std::string interfaceName;    // the interface it leaves by; "" where routing decides
  int interfaceIndex = 0;       // its index; 0 where routing decides
  std::optional<IPv4> source;   // the address it is sent from; nothing where routing decides
  IPv4 address{};
  std::uint16_t port = 0;
  DestinationKind kind = DestinationKind::LimitedBroadcast;
};

// Usable for a broadcast: up, with IPv4, able to broadcast, neither the
// loopback nor a point-to-point link (a VPN or a cellular link would
// swallow the packet).
bool broadcastCapable(const WakeInterface& w);

// With --ip: the card the system's route to it leaves by (overlapping
// prefixes decided as the kernel decides them); where that card's prefix
// holds the address, to that prefix's broadcast; else a unicast to the
// address and, given a prefix, a directed broadcast to that subnet (a
// router must forward it), out of that card from the route's source.
// --interface keeps only those cards: one of them whose prefix holds the
// address serves, else the routed packets are bound to the first named
// card, never sent out of another. Without a route (none known), the first
// card whose prefix holds the address, else routing decides. Without --ip:
// the limited broadcast on every usable interface, each from its own. An
// unknown or down named interface is an error; --broadcast replaces the
// destination address. Each destination once per port.
struct PlanError {
  // The admin named an interface that cannot serve (bad input), or the
  // machine has none that can (nothing can be sent).
  enum class Kind { NamedInterfaceUnusable, NoUsableInterface };
  Kind kind = Kind::NamedInterfaceUnusable;
  std::string text;
};
tl::expected<std::vector<Destination>, PlanError> planDestinations(const PlanRequest& request,
                                                                   const std::vector<WakeInterface>& interfaces);

}  // namespace netrouse
