// One wake from its configuration to what came of it: the route the system
// would take, the streams of the plan, the check before sending where the
// run waits (already awake), the rounds, and the wait for an answer. What
// netrouse-wake and the relay both do, so that both say "woke" on the same
// proof.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "wake/wake_program.h"
#include "wake/wake_report.h"

namespace netrouse {

// Why nothing could even be tried, and which exit status says so.
struct WakeRefusal {
  int status = WakeExit::NothingSent;
  std::string text;
};

// Whether the target answers now (ICMP or a TCP port, briefly: the check
// before sending; the neighbour table does not count).
std::optional<Sighting> answersNow(const IPv4& ip, const std::vector<std::uint16_t>& checkTcp, const WatchSeams& seams,
                                   bool* interrupted = nullptr);

// `beforeWait`: called with what was sent once the packets are out and the
// wait is about to begin (netrouse-wake shows it then); false stops the
// run there (the report could not be written).
tl::expected<WakeRun, WakeRefusal> performWake(const WakeConfig& config, const std::vector<MACBytes>& targets,
                                               const WakeSystem& system,
                                               const std::function<bool(const WakeRun&)>& beforeWait = nullptr);

}  // namespace netrouse
