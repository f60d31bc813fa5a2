/*
 * Turns the operator's request and a collected report into one record of the target. The request
 * is parsed first, because the source interface is chosen partly by the parsed address and a typed
 * MAC decides whether the neighbour entry may fill the record. Next come the interface, the
 * neighbour lookup and the broadcast address, all written into the same TargetInspection. Bad
 * input sets a flag or a text in it and the pass goes on.
 */
#include "collect/target.h"

#include <algorithm>

namespace netrouse {
namespace {

// Why a well-formed MAC is no card's address.
std::string notACard(const std::string& mac, const MACBytes& bytes) {
  // Tested before the multicast bit: ff is odd, so the broadcast address would otherwise be
  // described as multicast.
  if (mac == "ff:ff:ff:ff:ff:ff") return mac + " 是广播地址，不是某块网卡的 MAC。";
  if (bytes[0] & 1) return mac + " 是组播地址（第一个字节的最低位为 1），不是某块网卡的 MAC。";
  return mac + " 全为零，不是某块网卡的 MAC。";
}

// The operator's own words: MAC, IP and VLAN as given, parsed.
void parseRequest(TargetInspection& in, const TargetRequest& request) {
  TargetReport& t = in.report;
  t.ip = request.ip;
  t.requestedBroadcast = request.broadcast;
  t.vlanID = request.vlan;
  in.requestedBroadcast = parseIPv4Text(request.broadcast);

  if (!request.mac.empty()) {
    auto mac = normalizeMAC(request.mac);
    const auto bytes = mac ? macBytes(*mac) : std::nullopt;
    if (bytes && isCardMAC(*bytes)) {
      t.mac = *mac;
      t.macValid = true;
      t.macSource = "command line";
      in.mac = bytes;
    } else {
      t.mac = request.mac;  // kept as typed, so the neighbour table never replaces it
      in.macProblem = mac ? TargetInspection::MACProblem::NotACard : TargetInspection::MACProblem::Malformed;
      // notACard reads the bytes, so macBytes must accept whatever normalizeMAC returns.
      in.macError = mac ? notACard(*mac, *bytes) : mac.error();
    }
  }

  if (!request.ip.empty()) {
    in.address = parseIPv4Text(request.ip);
    t.ipValid = in.address.has_value();
    in.ipInvalid = !t.ipValid;
  }
}

// Where a magic packet would leave from: the interface, the neighbour
// entry, the subnet and the broadcast address.
void locate(TargetInspection& in, const Report& report, const TargetRequest& request,
            const NeighborLookup& lookup) {
  TargetReport& t = in.report;
  // --broadcast stands whether or not a source interface is found.
  if (in.requestedBroadcast) t.suggestedBroadcast = ipv4Text(*in.requestedBroadcast);
  const InterfaceReport* chosen = selectInterface(report, request.interfaceName, in.address);
  if (!chosen) {
    // With no interface the neighbour lookup is skipped too; the sorted names are left for whoever
    // reports the failure.
    in.knownInterfaces = report.enumeratedNames;
    std::sort(in.knownInterfaces.begin(), in.knownInterfaces.end());
    return;
  }
  in.interfaceFound = true;
  in.interfaceVLAN = chosen->vlan.id;
  t.selectedInterface = chosen->name;
  const std::vector<AddressReport> none;
  // An interface without an address list counts as one with an empty list. The named constant lets
  // the reference bind without copying either list.
  const auto& addresses = chosen->addresses ? *chosen->addresses : none;
  if (in.address) {
    Neighbor n = lookup(ipv4Text(*in.address));
    t.neighborMAC = n.mac;
    t.neighborState = n.state;
    t.neighborSource = n.source;
    if (t.mac.empty() && !t.neighborMAC.empty()) {
      t.mac = t.neighborMAC;
      t.macValid = true;
      t.macSource = "neighbor table";
      in.mac = macBytes(t.mac);
    }
    // Written only when both an address and an interface are known; otherwise the record keeps its
    // initial value.
    t.sameSubnet = false;
    for (const auto& a : addresses) {
      if (prefixContains(a.cidr, *in.address)) {
        t.sameSubnet = true;
        t.suggestedBroadcast = a.broadcast;
        break;
      }
    }
  }
  // Reached without a target address, without a matching prefix, or when the matching address has
  // no broadcast: the interface's first non-empty one serves.
  if (t.suggestedBroadcast.empty()) {
    for (const auto& a : addresses) {
      if (!a.broadcast.empty()) {
        t.suggestedBroadcast = a.broadcast;
        break;
      }
    }
  }
  // The subnet match may have replaced the operator's address with the interface's own, so it is
  // put back last.
  if (in.requestedBroadcast) t.suggestedBroadcast = ipv4Text(*in.requestedBroadcast);
}

}  // namespace

// The result points into the report and is valid only while its interface list stays unchanged. A
// name that matches nothing is no error: the search goes on by subnet, then by the fallback.
const InterfaceReport* selectInterface(const Report& report, std::string_view name,
                                       const std::optional<IPv4>& target) {
  if (!report.interfaces) return nullptr;
  const auto& list = *report.interfaces;
  if (!name.empty()) {
    for (const auto& i : list) {
      if (i.name == name) return &i;
    }
  }
  if (target) {
    for (const auto& i : list) {
      // A missing MAC does not rule an interface out here, unlike in the fallback below.
      if (!i.up || i.loopback || !i.addresses) continue;
      for (const auto& a : *i.addresses) {
        if (prefixContains(a.cidr, *target)) return &i;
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
  // Parsed only after locate, whose last write settles the text.
  in.suggestedBroadcast = parseIPv4Text(in.report.suggestedBroadcast);
  return in;
}

}  // namespace netrouse
