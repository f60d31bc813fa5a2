#include "collect/interface.h"

#include "util/address.h"

namespace netrouse {
namespace {

// Loopback interfaces have no wake evidence to collect.
WakeReport loopbackWake() {
  WakeReport w;
  w.Source = "loopback";
  w.Details = {"回环接口不具备物理网卡 WoL 能力。"};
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
    a.Address = ipText(e.IP);
    a.CIDR = prefixText(e.IP, e.kind == AddressEntry::Kind::Prefixed
                                  ? std::optional<std::vector<std::uint8_t>>(e.Mask)
                                  : std::nullopt);
    auto v4 = ipv4Form(e.IP);
    auto ones = prefixLength(e.Mask);
    if (e.kind == AddressEntry::Kind::Prefixed && v4 && ones && e.Mask.size() == 4) {
      IPv4 network;
      for (std::size_t i = 0; i < 4; ++i) network[i] = (*v4)[i] & e.Mask[i];
      a.Network = ipv4Text(network) + "/" + std::to_string(*ones);
      a.Broadcast = ipv4Text(*ipv4Broadcast(e.IP, e.Mask));
    }
    list.push_back(std::move(a));
  }
  return list;
}

std::optional<std::vector<AddressReport>> collectAddresses(const NetInterface& ifc,
                                                           const Sources& sources) {
  auto entries = sources.interfaceAddresses(ifc);
  if (!entries) return std::nullopt;
  return addressReports(*entries);
}

InterfaceReport collectInterface(const NetInterface& ifc, const Sources& sources,
                                 const SystemEvidence& evidence) {
  InterfaceReport r;
  r.HardwareAddr = hardwareAddrText(ifc.HardwareAddr);
  r.Flags = flagNames(ifc.Flags);
  r.Addresses = collectAddresses(ifc, sources);
  r.VLAN = evidence.detectVLAN(ifc);
  r.Wake = (ifc.Flags & kFlagLoopback) ? loopbackWake() : evidence.detectWake(ifc);
  r.Gateway = evidence.detectGateway(ifc);
  r.Name = ifc.Name;
  r.MTU = ifc.MTU;
  r.Up = (ifc.Flags & kFlagUp) != 0;
  r.Loopback = (ifc.Flags & kFlagLoopback) != 0;
  return r;
}

}  // namespace netrouse
