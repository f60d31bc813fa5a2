/*
 * Builds the list of packets to send from a plan of destinations, either for an ordinary wake or
 * for a probe. Both builders first turn the destinations into shapes without payload, add the IPv6
 * multicast and raw Ethernet ones where a local interface is known, and then fill in target and
 * payloads. An ordinary send has one payload, repeated in every round; a probe has one per copy,
 * each with its own tag. roundPayload picks the one for a round.
 */
#include "wake/sends.h"

#include <algorithm>

#include "util/magic_packet.h"
#include "util/port_list.h"

namespace netrouse {
namespace {

// Said when --ipv6 or --raw find no local link to the target.
constexpr const char* kLinkLocalSkipped =
    "目标不在本机任何网卡的子网上，只能经路由器到达；IPv6 组播与以太网帧只在本地链路上传播，未发送";

WakeSend udp4Send(const Destination& d) {
  WakeSend s;
  s.interfaceName = d.interfaceName;
  s.kind = d.kind;
  s.spec.kind = ChannelSpec::Kind::Udp4;
  s.spec.interfaceIndex = d.interfaceIndex;
  s.spec.source = d.source;
  // The address array has room for IPv6; the four bytes go to its front, where destinationText
  // reads them.
  std::copy(d.address.begin(), d.address.end(), s.spec.address.begin());
  s.spec.port = d.port;
  return s;
}

// ff02::1: every node on the link.
constexpr std::array<std::uint8_t, 16> kAllNodes{0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

WakeSend allNodesSend(const std::string& name, int index, std::uint16_t port) {
  WakeSend s;
  s.interfaceName = name;
  s.kind = DestinationKind::AllNodes;
  s.spec.kind = ChannelSpec::Kind::Udp6;
  s.spec.interfaceIndex = index;
  s.spec.address = kAllNodes;
  s.spec.port = port;
  return s;
}

WakeSend ethernetSend(const std::string& name, int index) {
  WakeSend s;
  s.interfaceName = name;
  s.kind = DestinationKind::EthernetBroadcast;
  s.spec.kind = ChannelSpec::Kind::Ethernet;
  s.spec.interfaceIndex = index;
  s.spec.etherType = kWakeEtherType;
  return s;
}

std::vector<std::uint8_t> payloadFor(const MACBytes& target, const std::vector<std::uint8_t>& password) {
  std::vector<std::uint8_t> p = magicPacket(target);
  // The password follows the magic packet; an empty one adds nothing.
  p.insert(p.end(), password.begin(), password.end());
  return p;
}

}  // namespace

const std::vector<std::uint8_t>& roundPayload(const WakeSend& send, int round) {
  // Rounds past the end repeat the last payload: with three payloads, round 4 takes index 2. The
  // list must not be empty, and at() throws if it is.
  return send.payloads.at(std::min<std::size_t>(static_cast<std::size_t>(round), send.payloads.size() - 1));
}

std::string sourceText(const WakeSend& send) { return send.spec.source ? ipv4Text(*send.spec.source) : ""; }

std::string destinationText(const WakeSend& send) {
  switch (send.spec.kind) {
    case ChannelSpec::Kind::Udp4: return ipv4Text({send.spec.address[0], send.spec.address[1], send.spec.address[2], send.spec.address[3]});
    case ChannelSpec::Kind::Udp6: return ipText(IPBytes(send.spec.address.begin(), send.spec.address.end()));
    // The channel sends its frames to the broadcast address only.
    case ChannelSpec::Kind::Ethernet: return "ff:ff:ff:ff:ff:ff";
  }
  return "";
}

tl::expected<SendList, PlanError> listSends(const WakeConfig& config, const std::vector<MACBytes>& targets,
                                            const std::vector<WakeInterface>& interfaces,
                                            const std::optional<RouteChoice>& route) {
  const PlanRequest request{config.ip, config.interfaces, config.broadcast, config.ports, route};
  auto plan = planDestinations(request, interfaces);
  if (!plan) return tl::unexpected(plan.error());

  // The interfaces the plan sends out of, once each, in its order.
  std::vector<std::pair<std::string, int>> links;
  for (const auto& d : *plan) {
    // A destination left to routing names no card, so nothing link-local can be sent for it.
    if (d.interfaceName.empty()) continue;
    const std::pair<std::string, int> link{d.interfaceName, d.interfaceIndex};
    // The plan has one destination per port, so a card with two ports would otherwise come up
    // twice and send its link-local packets twice.
    if (std::find(links.begin(), links.end(), link) == links.end()) links.push_back(link);
  }
  std::vector<WakeSend> shapes;
  for (const auto& d : *plan) shapes.push_back(udp4Send(d));
  for (const auto& [name, index] : links) {
    if (config.ipv6) {
      for (std::uint16_t port : config.ports) shapes.push_back(allNodesSend(name, index, port));
    }
    if (config.raw) shapes.push_back(ethernetSend(name, index));
  }

  SendList out;
  if ((config.ipv6 || config.raw) && links.empty()) {
    out.linkLocalSkipped = kLinkLocalSkipped;
  }
  // Each target gets every shape: two targets and three shapes make six sends.
  for (const auto& mac : targets) {
    const std::vector<std::uint8_t> payload = payloadFor(mac, config.password);
    for (WakeSend s : shapes) {
      s.target = mac;
      s.payloads = {payload};
      out.sends.push_back(std::move(s));
    }
  }
  return out;
}

tl::expected<SendList, PlanError> listProbeSends(const WakeConfig& config, const MACBytes& target,
                                                 const std::vector<WakeInterface>& interfaces, const std::string& id,
                                                 std::int64_t sentMs, const std::optional<RouteChoice>& route) {
  const std::vector<std::uint16_t> ports = portsWith({9, 7}, config.ports);
  // The caller has to have set config.ip before asking for a probe.
  const TargetAddress& ip = *config.ip;
  // Port 0 is a placeholder that yields each way once; the real ports are put in below. No
  // --broadcast is passed on, so the kind of the first destination tells whether the target is on
  // a local subnet.
  auto onLink = planDestinations({ip, config.interfaces, std::nullopt, {0}, route}, interfaces);
  if (!onLink) return tl::unexpected(onLink.error());
  const bool local = onLink->front().kind == DestinationKind::SubnetBroadcast;

  // Each way as the plan's destinations, before ports.
  struct Way {
    ProbeWay way;
    Destination destination;
  };
  std::vector<Way> ways;
  SendList out;
  if (local) {
    const Destination& card = onLink->front();
    // The card's address is already its subnet's broadcast, so the directed copy changes only its
    // kind, while the other two replace the address.
    Destination limited = card, directed = card, unicast = card;
    limited.address = IPv4{255, 255, 255, 255};
    limited.kind = DestinationKind::LimitedBroadcast;
    directed.kind = DestinationKind::DirectedBroadcast;
    unicast.address = ip.ip;
    unicast.kind = DestinationKind::Unicast;
    ways = {{ProbeWay::LimitedBroadcast, limited}, {ProbeWay::DirectedBroadcast, directed},
            {ProbeWay::Unicast, unicast}};
  } else {
    // If no interface can broadcast, this plan's error is dropped and the probe goes on with the
    // routed ways alone.
    if (auto everywhere = planDestinations({std::nullopt, config.interfaces, std::nullopt, {0}, std::nullopt}, interfaces)) {
      for (const auto& d : *everywhere) ways.push_back({ProbeWay::LimitedBroadcast, d});
    }
    for (const auto& d : *onLink) {
      ways.push_back({d.kind == DestinationKind::DirectedBroadcast ? ProbeWay::DirectedBroadcast : ProbeWay::Unicast, d});
    }
  }

  std::vector<WakeSend> shapes;
  for (const auto& w : ways) {
    for (auto port : ports) {
      Destination d = w.destination;
      d.port = port;
      WakeSend s = udp4Send(d);
      s.probe = ProbeStream{w.way, port};
      shapes.push_back(s);
    }
  }
  if (local) {
    const Destination& card = onLink->front();
    if (config.ipv6) {
      for (auto port : ports) {
        WakeSend s = allNodesSend(card.interfaceName, card.interfaceIndex, port);
        s.probe = ProbeStream{ProbeWay::Ipv6Multicast, port};
        shapes.push_back(s);
      }
    }
    if (config.raw) {
      WakeSend s = ethernetSend(card.interfaceName, card.interfaceIndex);
      s.probe = ProbeStream{ProbeWay::Raw, 0};
      shapes.push_back(s);
    }
  } else if (config.ipv6 || config.raw) {
    out.linkLocalSkipped = kLinkLocalSkipped;
  }

  // The plan in every tag: each way and port once (the limited broadcast
  // leaves by several cards as one way).
  std::vector<ProbeStream> plan;
  // Two cards and two ports make four limited-broadcast shapes but two plan entries.
  for (const auto& s : shapes) {
    if (std::find(plan.begin(), plan.end(), *s.probe) == plan.end()) plan.push_back(*s.probe);
  }
  out.probeId = id;
  const std::vector<std::uint8_t> packet = payloadFor(target, config.password);
  // Every tag carries the whole plan, so the plan has to be complete before this loop.
  for (WakeSend s : shapes) {
    s.target = target;
    for (int copy = 1; copy <= kProbeCopies; ++copy) {
      const std::string tag = encodeProbeTag({id, *s.probe, sentMs, plan, copy, kProbeCopies});
      std::vector<std::uint8_t> payload(tag.begin(), tag.end());
      payload.insert(payload.end(), packet.begin(), packet.end());
      // Copy 1 lands at index 0, so round 0 sends it, round 1 sends copy 2, and so on. The tag
      // comes before the magic packet in the payload.
      s.payloads.push_back(std::move(payload));
    }
    out.sends.push_back(std::move(s));
  }
  return out;
}

}  // namespace netrouse
