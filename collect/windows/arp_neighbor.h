// The neighbour-table entry of an IPv4 address from `arp -a`.
#pragma once

#include <string>
#include <string_view>

#include "collect/neighbor.h"
#include "collect/windows/tool_runner.h"

namespace netrouse {

// `arp -a <ipv4>` on Windows; never fails.
Neighbor detectNeighbor(const std::string& ipv4, const CommandRunner& run);
// The reading of `arp -a` output, apart from running it.
Neighbor neighborFromOutput(std::string_view output);

}  // namespace netrouse
