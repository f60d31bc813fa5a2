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
#include "wake/options.h"
#include "wake/plan.h"

namespace netrouse {

// The EtherType of Wake-on-LAN frames.
inline constexpr std::uint16_t kWakeEtherType = 0x0842;

struct WakeSend {
  MACBytes target{};
  std::string interfaceName;  // "" where routing decides
  std::string source;         // the address it leaves from as text; "" where routing decides
  std::string destination;    // "192.168.1.255", "ff02::1", "ff:ff:ff:ff:ff:ff"
  DestinationKind kind = DestinationKind::LimitedBroadcast;
  ChannelSpec spec;                   // port or EtherType in it
  std::vector<std::uint8_t> payload;  // the magic packet, with the SecureOn password
};

struct SendList {
  std::vector<WakeSend> sends;
  // Why --ipv6 or --raw added nothing: the target is reached only
  // through a router, and both stay on the local link. Empty otherwise.
  std::string linkLocalSkipped;
};

// The IPv4 plan, then IPv6 and raw frames on each interface the plan named
// (in the plan's order), for each target in turn. Fails as the plan fails.
tl::expected<SendList, PlanError> listSends(const WakeConfig& config, const std::vector<MACBytes>& targets,
                                            const std::vector<WakeInterface>& interfaces);

}  // namespace netrouse
