// --wait: after the packets, watch for the target coming up in every way
// at once (its neighbour entry turning reachable, ICMP echo, TCP ports)
// until one sees it or the time runs out. The system is reached only
// through the seams, so the loop is tested on a scripted machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "sys/echo_probe.h"
#include "sys/neighbor_table.h"
#include "sys/tcp_probe.h"
#include "util/address.h"
#include "wake/wake_result.h"

namespace netrouse {

using WatchClock = std::chrono::steady_clock;

struct WatchSeams {
  std::function<tl::expected<std::vector<NeighborEntry>, std::string>()> neighbors;
  std::function<tl::expected<std::unique_ptr<EchoProbe>, std::string>(const IPv4&)> openEcho;
  std::function<tl::expected<std::unique_ptr<TcpProbe>, std::string>(const IPv4&, std::uint16_t)> startTcp;
  std::function<WatchClock::time_point()> now;
  // Waits a moment; false when the run is interrupted.
  std::function<bool(std::chrono::milliseconds)> pause;
  // A line of progress (elapsed seconds, the ways tried), each replacing
  // the last; "" clears it. Null for none.
  std::function<void(const std::string&)> progress;
};

struct WatchOutcome {
  std::optional<Sighting> seen;
  std::vector<std::string> notes;  // ways that could not be used, and why
  bool interrupted = false;
};

// How often each way is tried: a request or a connection per second, the
// sockets and the neighbour table looked at between them.
inline constexpr std::chrono::milliseconds kWatchTick{10};
inline constexpr std::chrono::milliseconds kProbeEvery{1000};
inline constexpr std::chrono::milliseconds kNeighborEvery{20};
inline constexpr std::chrono::milliseconds kTcpAttemptLife{3000};

// Watches from now until `deadline`; a sighting's time counts from
// `firstPacket`. The neighbour entry counts only when it turns reachable
// after it was seen otherwise (absent, incomplete, stale...): one already
// reachable may be left from before the target slept.
// `neighborCounts` false leaves the neighbour table out (the check before
// sending: a card with ARP offload answers ARP for a sleeping machine).
WatchOutcome watchForWake(const IPv4& target, const std::vector<std::uint16_t>& tcpPorts,
                          WatchClock::time_point firstPacket, WatchClock::time_point deadline,
                          const WatchSeams& seams, bool neighborCounts = true);

// Before the first packet: a target that answers within this is already
// awake, and no later answer can be said to be the packet's doing.
inline constexpr std::chrono::milliseconds kAwakeCheck{1200};

}  // namespace netrouse
