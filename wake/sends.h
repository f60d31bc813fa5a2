// Every packet stream of a wake run: each target's magic packet to each
// destination, and (asked for) to IPv6's all-nodes group and as a bare
// Ethernet frame on the interfaces the plan chose. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "sys/packet_channel.h"
#include "util/address.h"
#include "util/probe_tag.h"
#include "wake/options.h"
#include "wake/plan.h"

namespace netrouse {

// The EtherType of Wake-on-LAN frames.
inline constexpr std::uint16_t kWakeEtherType = 0x0842;

struct WakeSend {
  MACBytes target{};
  std::string interfaceName;  // "" where routing decides
  DestinationKind kind = DestinationKind::LimitedBroadcast;
  ChannelSpec spec;  // where it goes, as bytes: address, port or EtherType, source
  // The payload of each round, the last one for every later round: the
  // magic packet with the SecureOn password; --probe numbers each copy in
  // its tag.
  std::vector<std::vector<std::uint8_t>> payloads;
  std::optional<ProbeStream> probe;  // --probe: the way and port its tag names
};

// The payload of round `round` (from 0).
const std::vector<std::uint8_t>& roundPayload(const WakeSend& send, int round);
// The words of its addresses, made from its bytes: "192.168.1.5" ("" where
// routing decides), and "192.168.1.255", "ff02::1" or "ff:ff:ff:ff:ff:ff".
std::string sourceText(const WakeSend& send);
std::string destinationText(const WakeSend& send);

// --probe sends each stream this often, this far apart: one lost packet
// does not make a way look dropped.
inline constexpr int kProbeCopies = 3;
inline constexpr std::int64_t kProbeSpacingMs = 300;

struct SendList {
  std::vector<WakeSend> sends;
  std::string probeId;  // --probe: the id every tag carries
  // Why --ipv6 or --raw added nothing: the target is reached only
  // through a router, and both stay on the local link. Empty otherwise.
  std::string linkLocalSkipped;
};

// The IPv4 plan, then IPv6 and raw frames on each interface the plan named
// (in the plan's order), for each target in turn; `route` is the system's
// route to --ip where it could say. Fails as the plan fails.
tl::expected<SendList, PlanError> listSends(const WakeConfig& config, const std::vector<MACBytes>& targets,
                                            const std::vector<WakeInterface>& interfaces,
                                            const std::optional<RouteChoice>& route = std::nullopt);

// --probe: one tagged packet per way of sending and port (9, 7, then
// --ports): the limited broadcast, the directed broadcast of the target's
// prefix and the unicast to its address, out of the card on its subnet
// (routed where no card is on it: then the limited broadcast goes out of
// every usable card, and the directed broadcast needs the prefix); with
// --ipv6 ff02::1 and with --raw a frame, on that card only.
tl::expected<SendList, PlanError> listProbeSends(const WakeConfig& config, const MACBytes& target,
                                                 const std::vector<WakeInterface>& interfaces, const std::string& id,
                                                 std::int64_t sentMs,
                                                 const std::optional<RouteChoice>& route = std::nullopt);

}  // namespace netrouse
