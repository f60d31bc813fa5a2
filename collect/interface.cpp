/*
 * Turns one enumerated interface into its report record by combining its plain fields, the address
 * list from Sources and the lookups of SystemEvidence. collectInterface drives the rest: addresses
 * first, then VLAN, wake and gateway, with each result stored straight in the record. A failed
 * address or gateway query does not stop the pass; it leaves an absent list or the error in the
 * record.
 */
#include "collect/interface.h"

#include "util/address.h"

namespace netrouse {
namespace {

// Loopback interfaces have no wake evidence to collect.
WakeReport loopbackWake() {
  WakeReport w;
  w.source = "loopback";
  w.details = {"回环接口不具备物理网卡 WoL 能力。"};
  return w;
}

}  // namespace

std::vector<std::string> flagNames(unsigned flags) {
  static const std::pair<unsigned, const char*> kNames[] = {
      {kFlagUp, "up"},
      {kFlagBroadcast, "broadcast"},
      {kFlagLoopback, "loopback"},
      {kFlagPointToPoint, "point-to-point"},
      {kFlagMulticast, "multicast"},
  };
  std::vector<std::string> names;
  for (const auto& [bit, name] : kNames) {
    if (flags & bit) names.emplace_back(name);
  }
  return names;
}

std::vector<AddressReport> addressReports(const std::vector<AddressEntry>& entries) {
  std::vector<AddressReport> list;
  for (const auto& e : entries) {
    if (e.kind == AddressEntry::Kind::Other) continue;
    AddressReport a;
    a.address = ipText(e.ip);
    a.cidr = prefixText(e.ip, e.kind == AddressEntry::Kind::Prefixed
                                  ? std::optional<std::vector<std::uint8_t>>(e.mask)
                                  : std::nullopt);
    auto v4 = ipv4Form(e.ip);
    auto ones = prefixLength(e.mask);
    if (e.kind == AddressEntry::Kind::Prefixed && v4 && ones && e.mask.size() == 4) {
      IPv4 network;
      for (std::size_t i = 0; i < 4; ++i) network[i] = (*v4)[i] & e.mask[i];
      a.network = ipv4Text(network) + "/" + std::to_string(*ones);
      a.broadcast = ipv4Text(*ipv4Broadcast(e.ip, e.mask));
    }
    list.push_back(std::move(a));
  }
  return list;
}

std::optional<std::vector<AddressReport>> collectAddresses(const NetInterface& ifc,
                                                           const Sources& sources) {
  auto entries = sources.interfaceAddresses(ifc);
  // An interface with no addresses still yields a present, empty list; only a failed query is
  // absent.
  if (!entries) return std::nullopt;
  return addressReports(*entries);
}

InterfaceReport collectInterface(const NetInterface& ifc, const Sources& sources,
                                 const SystemEvidence& evidence) {
  InterfaceReport r;
  r.hardwareAddr = hardwareAddrText(ifc.hardwareAddr);
  r.flags = flagNames(ifc.flags);
  r.addresses = collectAddresses(ifc, sources);
  r.vlan = evidence.detectVLAN(ifc);
  r.wake = (ifc.flags & kFlagLoopback) ? loopbackWake() : evidence.detectWake(ifc);
  if (auto gateway = evidence.detectGateway(ifc)) {
    r.gateway = std::move(*gateway);
  } else {
    r.gatewayUnread = std::move(gateway.error());
  }
  r.name = ifc.name;
  r.mtu = ifc.mtu;
  r.up = (ifc.flags & kFlagUp) != 0;
  r.loopback = (ifc.flags & kFlagLoopback) != 0;
  return r;
}

}  // namespace netrouse
