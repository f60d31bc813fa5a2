// What a wake run tells: each stream with what went out, the result, and
// with --wait what saw the target come up. Text for a person, one JSON
// document for a script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/json_line.h"
#include "wake/send_rounds.h"
#include "wake/sends.h"
#include "wake/wake_result.h"

namespace netrouse {

struct WakeRun {
  std::vector<WakeStream> streams;  // a dry run's tallies stay empty
  std::string probeId;              // --probe: the id every tag carries
  std::string linkLocalSkipped;     // why --ipv6 or --raw added nothing; "" otherwise
  int count = 0;                    // packets per stream asked for
  std::int64_t intervalMs = 0;
  bool dryRun = false;
  std::optional<IPv4> watched;      // --wait's target address; nothing without --wait
  std::int64_t waitSeconds = 0;
  std::optional<Sighting> seen;     // what saw it, when it answered
  std::optional<Sighting> before;   // it answered before the first packet: already awake
  std::vector<std::string> notes;   // ways of watching that could not be used
  bool interrupted = false;         // the wait was cut short
};

// Sent: at least one packet went out (and no --wait); NotSent: none did
// (a dry run included); with --wait, AlreadyAwake where it answered
// before the first packet, else Woke or NoAnswer.
WakeResult wakeResult(const WakeRun& run);
// WakeExit's status for what the run came to; a dry run is Sent.
int wakeExitStatus(const WakeRun& run);

// The text: what was sent, then what came of it (--wait shows the first
// before it waits).
std::string wakeText(const WakeRun& run);
std::string wakeSentText(const WakeRun& run);
std::string wakeResultText(const WakeRun& run);
std::string wakeJSON(const WakeRun& run);  // one line, ending in a line feed
// The document's members, after any the caller put first (the relay puts
// the target's name there).
void addWakeMembers(JsonLine& doc, const WakeRun& run);

}  // namespace netrouse
