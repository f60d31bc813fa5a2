// What the relay answers, as JSON (the schema is
// schema/netrouse-relay-answer.schema.json): a wake's result with the same
// members as netrouse-wake --json and the target's name first, a target's
// state, or a refusal with its word and the reason in words.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "relay/relay_config.h"
#include "wake/wake_report.h"

namespace netrouse {

enum class RelayRefusal {
  BadRequest,        // 400
  Unauthorized,      // 401: no token, or not one of the relay's
  Forbidden,         // 403: this token may not wake this target
  NotFound,          // 404
  MethodNotAllowed,  // 405
  BodyTooLarge,      // 413
  HeadersTooLarge,   // 431
  RateLimited,       // 429, with Retry-After
  Busy,              // 503, with Retry-After: as many wakes as allowed run already
  NotSent,           // 500: the wake could not send one packet
};
int refusalStatus(RelayRefusal refusal);
std::string_view refusalWord(RelayRefusal refusal);  // "unauthorized", ...

std::string refusalJSON(RelayRefusal refusal, std::string_view message);

// A wake that ran: {"target":NAME,"address":...,"rounds":N,"interval_ms":M,
// "wait_seconds":W, then netrouse-wake's members}.
std::string wakeAnswerJSON(const RelayTarget& target, const WakeRun& run);
// A wake that could not send: the members of netrouse-wake's document for
// that case, with the target.
std::string notSentJSON(const RelayTarget& target, std::string_view why);

// Whether a target answers now.
enum class TargetState { Answers, NoAnswer, Unknown };  // Unknown: no ip to check
std::string_view targetStateWord(TargetState state);       // "answers", "no-answer", "unknown"

struct TargetLook {
  const RelayTarget* target = nullptr;
  TargetState state = TargetState::Unknown;
  std::optional<Sighting> seen;  // Answers: what saw it
  bool waking = false;           // a wake of it runs now
};
std::string targetJSON(const TargetLook& look);
std::string targetListJSON(const std::vector<TargetLook>& looks);

}  // namespace netrouse
