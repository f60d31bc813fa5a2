#include "wake/plan.h"

#include <algorithm>

namespace netrouse {
namespace {

// The interface's IPv4 prefix entries, each as address and mask.
struct Prefix {
  IPv4 ip{};
  std::vector<std::uint8_t> mask;
};
std::vector<Prefix> prefixesOf(const WakeInterface& w) {
  std::vector<Prefix> out;
  for (const auto& e : w.addresses) {
    if (e.kind != AddressEntry::Kind::Prefixed) continue;
    if (auto v4 = ipv4Form(e.ip); v4 && e.mask.size() == 4) out.push_back({*v4, e.mask});
  }
  return out;
}

bool contains(const Prefix& p, const IPv4& ip) {
  for (std::size_t i = 0; i < 4; ++i) {
    if ((p.ip[i] & p.mask[i]) != (ip[i] & p.mask[i])) return false;
  }
  return true;
}

IPv4 directed(const TargetAddress& t) {
  IPv4 out = t.ip;
  const int prefix = *t.prefix;
  for (int bit = prefix; bit < 32; ++bit) out[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
  return out;
}

}  // namespace

std::string_view destinationKindWord(DestinationKind kind) {
  switch (kind) {
    case DestinationKind::SubnetBroadcast: return "subnet-broadcast";
    case DestinationKind::LimitedBroadcast: return "limited-broadcast";
    case DestinationKind::Unicast: return "unicast";
    case DestinationKind::DirectedBroadcast: return "directed-broadcast";
    case DestinationKind::Given: return "given";
    case DestinationKind::AllNodes: return "all-nodes";
    case DestinationKind::EthernetBroadcast: return "ethernet-broadcast";
  }
  return "";
}

tl::expected<TargetAddress, std::string> parseTargetAddress(std::string_view text) {
  TargetAddress t;
  const auto slash = text.find('/');
  const auto ip = parseIPv4Text(text.substr(0, slash));
  if (!ip) return tl::unexpected("不是 IPv4 地址: " + std::string(text.substr(0, slash)));
  // --ip is the target machine's own address: a broadcast or group address
  // would be sent as a "unicast" through a router that never delivers it.
  const std::string given(text.substr(0, slash));
  if (*ip == IPv4{255, 255, 255, 255}) {
    return tl::unexpected(given + " 是受限广播地址，不是目标机器的地址（要发往某个广播地址请用 --broadcast）");
  }
  if (((*ip)[0] & 0xF0) == 224) return tl::unexpected(given + " 是组播地址，不是目标机器的地址");
  if (*ip == IPv4{0, 0, 0, 0}) return tl::unexpected(given + " 不是任何机器的地址");
  t.ip = *ip;
  if (slash != std::string_view::npos) {
    const std::string_view p = text.substr(slash + 1);
    if (p.empty() || p.size() > 2 || p.find_first_not_of("0123456789") != std::string_view::npos) {
      return tl::unexpected("前缀长度无效: /" + std::string(p));
    }
    const int prefix = std::stoi(std::string(p));
    if (prefix < 1 || prefix > 30) return tl::unexpected("前缀长度须在 /1 到 /30 之间: /" + std::string(p));
    t.prefix = prefix;
  }
  return t;
}

bool broadcastCapable(const WakeInterface& w) {
  const unsigned f = w.ifc.flags;
  return (f & kFlagUp) && (f & kFlagBroadcast) && !(f & kFlagLoopback) && !(f & kFlagPointToPoint) &&
         !prefixesOf(w).empty();
}

tl::expected<std::vector<Destination>, PlanError> planDestinations(const PlanRequest& request,
                                                                   const std::vector<WakeInterface>& interfaces) {
  auto named = [](std::string text) { return tl::unexpected(PlanError{PlanError::Kind::NamedInterfaceUnusable, std::move(text)}); };
  // The interfaces in play: the named ones (each must exist and be up), or all.
  std::vector<const WakeInterface*> chosen;
  for (const auto& name : request.interfaces) {
    auto it = std::find_if(interfaces.begin(), interfaces.end(), [&](const WakeInterface& w) { return w.ifc.name == name; });
    if (it == interfaces.end()) return named("没有名为 " + name + " 的接口");
    if (!(it->ifc.flags & kFlagUp)) return named("接口 " + name + " 没有启用（down）");
    if (std::find(chosen.begin(), chosen.end(), &*it) == chosen.end()) chosen.push_back(&*it);
  }
  if (request.interfaces.empty()) {
    for (const auto& w : interfaces) chosen.push_back(&w);
  }
  std::vector<Destination> plan;
  auto add = [&](Destination d) {
    if (request.broadcast) {
      d.address = *request.broadcast;
      d.kind = DestinationKind::Given;
    }
    for (std::uint16_t port : request.ports) {
      d.port = port;
      // --broadcast makes a routed target's unicast and directed broadcast
      // one destination: it is sent once.
      const bool twice = std::any_of(plan.begin(), plan.end(), [&](const Destination& e) {
        return e.address == d.address && e.port == d.port && e.interfaceIndex == d.interfaceIndex;
      });
      if (!twice) plan.push_back(d);
    }
  };
  if (request.target) {
    const IPv4& ip = request.target->ip;
    // On one of these cards' subnets: that subnet's broadcast, out of it.
    auto onLink = [&](const WakeInterface& w) {
      if (!(w.ifc.flags & kFlagUp)) return false;
      for (const auto& p : prefixesOf(w)) {
        if (!contains(p, ip)) continue;
        IPv4 broadcast{};
        for (std::size_t i = 0; i < 4; ++i) broadcast[i] = static_cast<std::uint8_t>(p.ip[i] | ~p.mask[i]);
        add({w.ifc.name, w.ifc.index, p.ip, broadcast, 0, DestinationKind::SubnetBroadcast});
        return true;
      }
      return false;
    };
    // Elsewhere: a router must forward, out of `w` where one is known.
    auto routed = [&](const WakeInterface* w, std::optional<IPv4> source) {
      const std::string name = w ? w->ifc.name : "";
      const int index = w ? w->ifc.index : 0;
      if (w && !source && !prefixesOf(*w).empty()) source = prefixesOf(*w).front().ip;
      add({name, index, source, ip, 0, DestinationKind::Unicast});
      if (request.target->prefix) add({name, index, source, directed(*request.target), 0, DestinationKind::DirectedBroadcast});
      return plan;
    };
    const WakeInterface* routeCard = nullptr;
    if (request.route) {
      for (const auto* w : chosen) {
        if (w->ifc.index == request.route->interfaceIndex) routeCard = w;
      }
    }
    if (routeCard) {
      // The route's own card: on its subnet, or through its router.
      if (onLink(*routeCard)) return plan;
      return routed(routeCard, request.route->source);
    }
    // The route leaves by a card --interface left out (or none is known):
    // a chosen card on the target's subnet serves; else, where cards were
    // named, the packets are bound to the first of them.
    for (const auto* w : chosen) {
      if (onLink(*w)) return plan;
    }
    if (!request.interfaces.empty()) return routed(chosen.front(), std::nullopt);
    return routed(nullptr, std::nullopt);
  }
  for (const auto* w : chosen) {
    if (!broadcastCapable(*w)) {
      if (!request.interfaces.empty()) return named("接口 " + w->ifc.name + " 不能发送 IPv4 广播");
      continue;
    }
    add({w->ifc.name, w->ifc.index, prefixesOf(*w).front().ip, IPv4{255, 255, 255, 255}, 0, DestinationKind::LimitedBroadcast});
  }
  if (plan.empty()) {
    return tl::unexpected(PlanError{PlanError::Kind::NoUsableInterface,
                                    "没有可以发送广播的接口（启用、有 IPv4、不是回环或点对点链路）"});
  }
  return plan;
}

}  // namespace netrouse
