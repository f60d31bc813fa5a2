#include "collect/interface.h"

#include "collect/gateway.h"
#include "collect/vlan.h"
#include "collect/wake.h"

namespace netrouse {
namespace {

// Leading one bits of the mask, or nothing when the ones are not followed
// only by zeros.
std::optional<int> prefixLength(const std::vector<std::uint8_t>& mask) {
  int ones = 0;
  std::size_t i = 0;
  while (i < mask.size() && mask[i] == 0xFF) {
    ones += 8;
    ++i;
  }
  if (i < mask.size()) {
    std::uint8_t b = mask[i];
    while (b & 0x80) {
      ++ones;
      b = static_cast<std::uint8_t>(b << 1);
    }
    if (b != 0) return std::nullopt;
    for (++i; i < mask.size(); ++i) {
      if (mask[i] != 0) return std::nullopt;
    }
  }
  return ones;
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

std::string entryText(const AddressEntry& e) {
  std::string text = ipText(e.IP);
  if (e.kind != AddressEntry::Kind::Prefixed) return text;
  if (auto ones = prefixLength(e.Mask)) return text + "/" + std::to_string(*ones);
  static const char kHex[] = "0123456789abcdef";
  text += '/';
  for (std::uint8_t b : e.Mask) {
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return text;
}

std::optional<IPv4> ipv4Broadcast(const IPBytes& ip, const std::vector<std::uint8_t>& mask) {
  auto v4 = ipv4Form(ip);
  if (!v4 || mask.size() != 4) return std::nullopt;
  IPv4 out;
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>((*v4)[i] | static_cast<std::uint8_t>(~mask[i]));
  }
  return out;
}

std::vector<AddressReport> addressReports(const std::vector<AddressEntry>& entries) {
  std::vector<AddressReport> list;
  for (const auto& e : entries) {
    if (e.kind == AddressEntry::Kind::Other) continue;
    AddressReport a;
    a.Address = ipText(e.IP);
    a.CIDR = entryText(e);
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

std::vector<AddressReport> ipv4Addresses(const InterfaceReport& ifc) {
  std::vector<AddressReport> out;
  if (!ifc.Addresses) return out;
  for (const auto& a : *ifc.Addresses) {
    auto ip = parseIP(a.Address);
    if (ip && ipv4Form(*ip)) out.push_back(a);
  }
  return out;
}

WakeReport loopbackWake() {
  WakeReport w;
  w.Source = "loopback";
  w.Details = {"回环接口不具备物理网卡 WoL 能力。"};
  return w;
}

InterfaceReport collectInterface(const NetInterface& ifc, const Sources& sources) {
  InterfaceReport r;
  r.HardwareAddr = hardwareAddrText(ifc.HardwareAddr);
  r.Flags = flagNames(ifc.Flags);
  r.Addresses = collectAddresses(ifc, sources);
  r.VLAN = detectVLAN(ifc.Name, sources.run);
  r.Wake = (ifc.Flags & kFlagLoopback) ? loopbackWake() : detectWake(ifc.Name, sources.run);
  r.Gateway = detectGateway(ifc.Name, sources.run);
  r.Name = ifc.Name;
  r.MTU = ifc.MTU;
  r.Up = (ifc.Flags & kFlagUp) != 0;
  r.Loopback = (ifc.Flags & kFlagLoopback) != 0;
  return r;
}

}  // namespace netrouse
