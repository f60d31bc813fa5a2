/*
 * Finds a target's MAC and state in a neighbour table that was already read. The caller passes the
 * source name, so the same lookup serves different systems, and a table error gives a record with
 * the source alone.
 */
#include "collect/neighbor_table.h"

#include <algorithm>

#include "util/address.h"

namespace netrouse {

std::string neighborStateWord(std::uint16_t state) {
  static const std::pair<std::uint16_t, const char*> kWords[] = {
      {kNudPermanent, "PERMANENT"}, {kNudNoARP, "NOARP"}, {kNudReachable, "REACHABLE"},
      {kNudStale, "STALE"},         {kNudDelay, "DELAY"}, {kNudProbe, "PROBE"},
      {kNudFailed, "FAILED"},       {kNudIncomplete, "INCOMPLETE"}};
  // Rows are tried in order, and zero or unlisted bits fall through to UNKNOWN.
  for (const auto& [bit, word] : kWords) {
    if (state & bit) return word;
  }
  return "UNKNOWN";
}

Neighbor neighborFromTable(const tl::expected<std::vector<NeighborEntry>, std::string>& table,
                           const std::vector<std::uint8_t>& address, const std::string& source) {
  Neighbor n;
  n.source = source;  // also when nothing was found or the table could not be read
  if (!table) return n;
  for (const auto& e : *table) {
    if (e.address != address) continue;
    MACBytes mac{};
    if (e.linkAddress.size() == 6) std::copy(e.linkAddress.begin(), e.linkAddress.end(), mac.begin());
    // A row needs six bytes and an acceptable MAC to end the search. Otherwise it can only lend
    // its state, which a later usable row overwrites.
    if (e.linkAddress.size() == 6 && isCardMAC(mac)) {
      n.mac = hardwareAddrText(e.linkAddress);
      n.state = neighborStateWord(e.state);
      return n;
    }
    if (n.state.empty()) n.state = neighborStateWord(e.state);  // unresolved: state only
  }
  return n;
}

}  // namespace netrouse
