#include "collect/target.h"

namespace netrouse {
namespace {

// The operator's own words: MAC, IP and VLAN as given, parsed.
void parseRequest(TargetInspection& in, const TargetRequest& request) {
  TargetReport& t = in.report;
  t.IP = request.IP;
  t.RequestedBroadcast = request.Broadcast;
  t.VLANID = request.VLAN;
  in.requestedBroadcast = parseIPv4Text(request.Broadcast);

  if (!request.MAC.empty()) {
    if (auto mac = normalizeMAC(request.MAC)) {
      t.MAC = *mac;
      t.MACValid = true;
      t.MACSource = "command line";
      in.mac = macBytes(*mac);
    } else {
      t.MAC = request.MAC;  // kept as typed, so the neighbour table never replaces it
      in.macError = mac.error();
    }
  }

  if (!request.IP.empty()) {
    in.address = parseIPv4Text(request.IP);
    t.IPValid = in.address.has_value();
    in.ipInvalid = !t.IPValid;
  }
}

// Where a magic packet would leave from: the interface, the neighbour
// entry, the subnet and the broadcast address.
void locate(TargetInspection& in, const Report& report, const TargetRequest& request,
            const NeighborLookup& lookup) {
  TargetReport& t = in.report;
  const InterfaceReport* chosen = selectInterface(report, request.Interface, in.address);
  if (!chosen) return;
  in.interfaceFound = true;
  in.interfaceVLAN = chosen->VLAN.ID;
  t.SelectedInterface = chosen->Name;
  const std::vector<AddressReport> none;
  const auto& addresses = chosen->Addresses ? *chosen->Addresses : none;
  if (in.address) {
    Neighbor n = lookup(ipv4Text(*in.address));
    t.NeighborMAC = n.MAC;
    t.NeighborState = n.State;
    t.NeighborSource = n.Source;
    if (t.MAC.empty() && !t.NeighborMAC.empty()) {
      t.MAC = t.NeighborMAC;
      t.MACValid = true;
      t.MACSource = "neighbor table";
      in.mac = macBytes(t.MAC);
    }
    t.SameSubnet = false;
    for (const auto& a : addresses) {
      if (prefixContains(a.CIDR, *in.address)) {
        t.SameSubnet = true;
        t.SuggestedBroadcast = a.Broadcast;
        break;
      }
    }
  }
  if (t.SuggestedBroadcast.empty()) {
    for (const auto& a : addresses) {
      if (!a.Broadcast.empty()) {
        t.SuggestedBroadcast = a.Broadcast;
        break;
      }
    }
  }
  if (in.requestedBroadcast) t.SuggestedBroadcast = ipv4Text(*in.requestedBroadcast);
}

}  // namespace

const InterfaceReport* selectInterface(const Report& report, std::string_view name,
                                       const std::optional<IPv4>& target) {
  if (!report.Interfaces) return nullptr;
  const auto& list = *report.Interfaces;
  if (!name.empty()) {
    for (const auto& i : list) {
      if (i.Name == name) return &i;
    }
  }
  if (target) {
    for (const auto& i : list) {
      if (!i.Up || i.Loopback || !i.Addresses) continue;
      for (const auto& a : *i.Addresses) {
        if (prefixContains(a.CIDR, *target)) return &i;
      }
    }
  }
  for (const auto& i : list) {
    if (i.isActive()) return &i;
  }
  return nullptr;
}

TargetInspection locateTarget(const Report& report, const TargetRequest& request,
                              const NeighborLookup& lookup) {
  TargetInspection in;
  parseRequest(in, request);
  locate(in, report, request, lookup);
  in.suggestedBroadcast = parseIPv4Text(in.report.SuggestedBroadcast);
  return in;
}

}  // namespace netrouse
