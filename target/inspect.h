// Target inspection: validates the operator's description of the machine
// to wake, picks the source interface, reads the neighbour table and adds
// the target's checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "collect/address.h"
#include "probe/runner.h"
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

// Never fails: every problem becomes a check of the returned record.
TargetInspection inspectTarget(const Report& report, const TargetRequest& request,
                               const CommandRunner& run);

// By exact name, then an up non-loopback interface whose prefix holds the
// target, then the first up non-loopback interface with a MAC.
const InterfaceReport* selectInterface(const Report& report, std::string_view name,
                                       const std::optional<IPv4>& target);

struct Neighbor {
  std::string MAC, State, Source;
};
Neighbor detectNeighbor(const std::string& ipv4, const CommandRunner& run);
// The reading of `arp -a` output, apart from running it.
Neighbor neighborFromOutput(std::string_view output);

}  // namespace netrouse
