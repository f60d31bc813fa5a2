/*
 * Builds the relay's JSON documents and maps its enums to status numbers and words. The answers to
 * a wake, sent or not, start from the same target members, so both open with the target's name.
 * Whole answers end with a line feed; a single target's object does not, because the list embeds
 * it between commas. Nothing is kept between calls.
 */
#include "relay/relay_answer.h"

#include "render/json_line.h"

namespace netrouse {
namespace {

// A target without an ip gets no address member at all, rather than an empty one.
JsonLine targetMembers(const RelayTarget& target) {
  JsonLine doc;
  doc.text("target", target.name);
  if (target.ip) doc.text("address", ipv4Text(target.ip->ip));
  return doc;
}

// icmp leads the list whatever the target's settings, and the configured ports follow in their
// order: 22 and 443 give icmp, tcp:22, tcp:443.
void addCheck(JsonLine& doc, const RelayTarget& target) {
  std::vector<std::string> checks{"icmp"};
  for (auto port : target.checkTcp) checks.push_back("tcp:" + std::to_string(port));
  doc.texts("checks", checks);
}

}  // namespace

int refusalStatus(RelayRefusal refusal) {
  switch (refusal) {
    case RelayRefusal::BadRequest: return 400;
    case RelayRefusal::Unauthorized: return 401;
    case RelayRefusal::Forbidden: return 403;
    case RelayRefusal::NotFound: return 404;
    case RelayRefusal::MethodNotAllowed: return 405;
    case RelayRefusal::BodyTooLarge: return 413;
    case RelayRefusal::HeadersTooLarge: return 431;
    case RelayRefusal::RateLimited: return 429;
    case RelayRefusal::Busy: return 503;
    case RelayRefusal::NotSent: return 500;
  }
  // The switch names each enumerator and has no default, so a compiler can warn when a new one
  // lacks a status; only a value outside the enumerators gets here.
  return 500;
}

std::string_view refusalWord(RelayRefusal refusal) {
  switch (refusal) {
    case RelayRefusal::BadRequest: return "bad-request";
    case RelayRefusal::Unauthorized: return "unauthorized";
    case RelayRefusal::Forbidden: return "forbidden";
    case RelayRefusal::NotFound: return "not-found";
    case RelayRefusal::MethodNotAllowed: return "method-not-allowed";
    case RelayRefusal::BodyTooLarge: return "body-too-large";
    case RelayRefusal::HeadersTooLarge: return "headers-too-large";
    case RelayRefusal::RateLimited: return "rate-limited";
    case RelayRefusal::Busy: return "busy";
    case RelayRefusal::NotSent: return "not-sent";
  }
  return "";
}

std::string refusalJSON(RelayRefusal refusal, std::string_view message) {
  JsonLine doc;
  doc.text("error", refusalWord(refusal)).text("message", message);
  return doc.str() + "\n";
}

std::string wakeAnswerJSON(const RelayTarget& target, const WakeRun& run) {
  JsonLine doc = targetMembers(target);
  doc.integer("rounds", run.count).integer("interval_ms", run.intervalMs);
  // A run with a wait of 0 has no wait_seconds member.
  if (run.waitSeconds > 0) doc.integer("wait_seconds", run.waitSeconds);
  addWakeMembers(doc, run);
  return doc.str() + "\n";
}

std::string notSentJSON(const RelayTarget& target, std::string_view why) {
  JsonLine doc = targetMembers(target);
  // As netrouse-wake --json says it for a run that sent nothing.
  doc.raw("sent", "[]").text("result", wakeResultWord(WakeResult::NotSent)).text("error", why);
  return doc.str() + "\n";
}

std::string_view targetStateWord(TargetState state) {
  switch (state) {
    case TargetState::Answers: return "answers";
    case TargetState::NoAnswer: return "no-answer";
    case TargetState::Unknown: return "unknown";
  }
  return "";
}

// look.target must be set, as it is null by default and is dereferenced here. Members that do not
// apply are left out: seen_by without a sighting, waking when no wake runs.
std::string targetJSON(const TargetLook& look) {
  JsonLine doc;
  doc.text("name", look.target->name);
  if (look.target->ip) doc.text("address", ipv4Text(look.target->ip->ip));
  addCheck(doc, *look.target);
  doc.text("state", targetStateWord(look.state));
  if (look.seen) {
    doc.text("seen_by", seenByWord(look.seen->by));
    if (look.seen->by == SeenBy::Tcp) doc.integer("tcp_port", look.seen->port);
  }
  if (look.waking) doc.boolean("waking", true);
  return doc.str();
}

std::string targetListJSON(const std::vector<TargetLook>& looks) {
  std::string list = "[";
  // The elements are already JSON, so the array is joined by hand and handed to raw(). No looks
  // give an empty array.
  for (std::size_t i = 0; i < looks.size(); ++i) list += (i ? "," : "") + targetJSON(looks[i]);
  JsonLine doc;
  doc.raw("targets", list + "]");
  return doc.str() + "\n";
}

}  // namespace netrouse
