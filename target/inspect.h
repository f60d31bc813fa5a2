// Target inspection: validates the operator's description of the machine
// to wake, picks the source interface, reads the neighbour table and adds
// the target's checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/config.h"
#include "collect/ip_address.h"
#include "probe/runner.h"
#include "report/report.h"

namespace netrouse {

// Never fails: every problem becomes a check of the returned record.
TargetReport inspectTarget(const Report& report, const Config& config, const CommandRunner& run);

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

// Whether an address text with prefix length ("10.1.2.3/24") contains the
// IPv4 address; false when the text is not such a prefix.
bool prefixContains(std::string_view cidr, const IPv4& address);

// The IPv4 form of an IP text, IPv4-mapped IPv6 included.
std::optional<IPv4> parseIPv4Text(std::string_view text);

}  // namespace netrouse
