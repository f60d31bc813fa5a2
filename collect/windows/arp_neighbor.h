// The neighbour-table entry of an IPv4 address: the system's table, and
// `arp -a` where the table cannot be read.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "collect/neighbor.h"
#include "collect/windows/tool_runner.h"
#include "sys/neighbor_table.h"

namespace netrouse {

using NeighborQuery = std::function<tl::expected<std::vector<NeighborEntry>, std::string>()>;

// GetIpNetTable2's entry, its state in the words the report uses; `arp`
// (whose state words are localised) only when the table cannot be read.
Neighbor windowsNeighbor(const std::string& ipv4, const NeighborQuery& table, const CommandRunner& run);

// `arp -a <ipv4>` on Windows; never fails.
Neighbor detectNeighbor(const std::string& ipv4, const CommandRunner& run);
// The reading of `arp -a` output, apart from running it.
Neighbor neighborFromOutput(std::string_view output);

}  // namespace netrouse
