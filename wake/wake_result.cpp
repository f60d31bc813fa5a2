/*
 * Decides a run's result from four facts and gives the fixed words that the JSON report prints for
 * results and sightings. The functions keep no state.
 */
#include "wake/wake_result.h"

namespace netrouse {

std::string_view wakeResultWord(WakeResult result) {
  switch (result) {
    case WakeResult::Sent: return "sent";
    case WakeResult::Woke: return "woke";
    case WakeResult::AlreadyAwake: return "already-awake";
    case WakeResult::NoAnswer: return "no-answer";
    case WakeResult::NotSent: return "not-sent";
  }
  return "";
}

std::string_view seenByWord(SeenBy by) {
  switch (by) {
    case SeenBy::Neighbor: return "neighbor";
    case SeenBy::Icmp: return "icmp";
    case SeenBy::Tcp: return "tcp";
  }
  return "";
}

WakeResult decideWakeResult(bool sentAny, bool watched, bool answeredBefore, bool answeredAfter) {
  // The order of the tests is the precedence: with nothing sent, even an answer gives NotSent, and
  // without a watch both answer flags are ignored.
  if (!sentAny) return WakeResult::NotSent;
  if (!watched) return WakeResult::Sent;
  // An answer before the first packet proves nothing about the packet.
  if (answeredBefore) return WakeResult::AlreadyAwake;
  return answeredAfter ? WakeResult::Woke : WakeResult::NoAnswer;
}

}  // namespace netrouse
