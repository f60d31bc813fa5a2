// What this machine knows of the target: the operator's description
// parsed, the source interface, the neighbour entry, the subnet and the
// broadcast address. It only collects; checks/target_checks.h judges.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/neighbor.h"
#include "collect/target_request.h"
#include "report/report.h"
#include "util/address.h"

namespace netrouse {

// The target's record and, beside it, the values it was judged on in
// parsed form, so that nothing downstream parses the record's texts again.
struct TargetInspection {
  TargetReport report;                      // its checks are added by the rules
  std::optional<MACBytes> mac;              // the record's mac when macValid
  std::optional<IPv4> address;              // the target's address when ipValid
  std::optional<IPv4> requestedBroadcast;   // --broadcast, when it is an IPv4 address
  std::optional<IPv4> suggestedBroadcast;   // the record's suggestedBroadcast
  // What is wrong with the given MAC, and why; nothing when it is a card's.
  enum class MACProblem { None, Malformed, NotACard };
  MACProblem macProblem = MACProblem::None;
  std::string macError;
  bool ipInvalid = false;                   // an IP was given that is not IPv4
  bool interfaceFound = false;              // a source interface was selected
  std::vector<std::string> knownInterfaces;  // when none was: every interface the system listed
  std::optional<std::int64_t> interfaceVLAN;  // that interface's VLAN ID, when known
};

// The system's neighbour-table lookup for a dotted IPv4 text.
using NeighborLookup = std::function<Neighbor(const std::string& ipv4)>;

// Never fails: whatever is missing or invalid stays in the record for the
// rules to judge.
TargetInspection locateTarget(const Report& report, const TargetRequest& request,
                              const NeighborLookup& lookup);

// By exact name, then an up non-loopback interface whose prefix holds the
// target, then the first up non-loopback interface with a MAC.
const InterfaceReport* selectInterface(const Report& report, std::string_view name,
                                       const std::optional<IPv4>& target);

}  // namespace netrouse
