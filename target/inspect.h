// Target inspection: validates the operator's description of the machine
// to wake, picks the source interface, reads the neighbour table and adds
// the target's checks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "collect/address.h"
#include "collect/neighbor.h"
#include "report/report.h"
#include "target/request.h"

namespace netrouse {

// The target's record and, beside it, the values it was judged on in
// parsed form, so that nothing downstream parses the record's texts again.
struct TargetInspection {
  TargetReport report;
  std::optional<MACBytes> mac;              // the record's MAC when MACValid
  std::optional<IPv4> address;              // the target's address when IPValid
  std::optional<IPv4> requestedBroadcast;   // --broadcast, when it is an IPv4 address
  std::optional<IPv4> suggestedBroadcast;   // the record's SuggestedBroadcast
};

// The system's neighbour-table lookup for a dotted IPv4 text.
using NeighborLookup = std::function<Neighbor(const std::string& ipv4)>;

// Never fails: every problem becomes a check of the returned record.
TargetInspection inspectTarget(const Report& report, const TargetRequest& request,
                               const NeighborLookup& lookup);

// By exact name, then an up non-loopback interface whose prefix holds the
// target, then the first up non-loopback interface with a MAC.
const InterfaceReport* selectInterface(const Report& report, std::string_view name,
                                       const std::optional<IPv4>& target);

}  // namespace netrouse
