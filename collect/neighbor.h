// One neighbour-table entry: the MAC an IPv4 address resolves to and the
// entry's state word.
#pragma once

#include <string>
#include <string_view>

#include "probe/runner.h"

namespace netrouse {

struct Neighbor {
  std::string MAC, State, Source;
};

// `arp -a <ipv4>` on Windows; never fails.
Neighbor detectNeighbor(const std::string& ipv4, const CommandRunner& run);
// The reading of `arp -a` output, apart from running it.
Neighbor neighborFromOutput(std::string_view output);

}  // namespace netrouse
