// What "woke" means, in one place: the ways --wait sees the target, what
// a sighting holds, and the result a run comes to — only an answer that
// follows a check that got none counts as woke.
#pragma once

#include <cstdint>
#include <string_view>

namespace netrouse {

enum class WakeResult { Sent, Woke, AlreadyAwake, NoAnswer, NotSent };
// "sent", "woke", "already-awake", "no-answer", "not-sent"
std::string_view wakeResultWord(WakeResult result);

// The ways --wait watches for the target; the first to see it wins.
enum class SeenBy { Neighbor, Icmp, Tcp };
std::string_view seenByWord(SeenBy by);  // "neighbor", "icmp", "tcp"

struct Sighting {
  SeenBy by = SeenBy::Icmp;
  std::uint16_t port = 0;        // Tcp: the port that answered
  std::int64_t sinceFirstMs = 0;  // from the first packet to the answer
};

// The result from what happened: whether any packet went out, whether the
// target was watched, and whether it answered before the first packet or
// only after.
WakeResult decideWakeResult(bool sentAny, bool watched, bool answeredBefore, bool answeredAfter);

// netrouse-wake's exit statuses (its usage and the README's table).
struct WakeExit {
  static constexpr int Sent = 0;              // sent; with --wait the target answered after it
  static constexpr int NoAnswer = 1;          // --wait: no answer in time
  static constexpr int UsageError = 2;        // the command line, or a target that names no card
  static constexpr int NothingSent = 3;       // not one packet went out
  static constexpr int ReportNotWritten = 4;  // standard output did not take the report whole
  static constexpr int AlreadyAwake = 5;      // it answered before the first packet: no proof of waking
  static constexpr int RelayUnknown = 6;      // --via: the request went out, its answer did not come whole
};

}  // namespace netrouse
