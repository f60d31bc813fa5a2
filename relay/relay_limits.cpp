/*
 * Keeps a sliding minute of admitted times per key, and the time each target was last woken. The
 * caller passes in the time, so no clock is read here. admit() is retryAfter() followed by note(),
 * and both go through timesOf(), which drops expired times and marks the key as just seen.
 */
#include "relay/relay_limits.h"

namespace netrouse {
namespace {

constexpr std::chrono::seconds kWindow{60};

// Rounds up so that a client who waits this long does not come back early: 29.9 s becomes 30 s,
// and never less than 1 s.
std::chrono::seconds wholeSecondsUntil(RelayClock::time_point then, RelayClock::time_point now) {
  const auto left = std::chrono::ceil<std::chrono::seconds>(then - now);
  return std::max(left, std::chrono::seconds(1));
}

}  // namespace

std::deque<RelayClock::time_point>& RequestWindow::timesOf(const std::string& key, RelayClock::time_point now) {
  auto found = times_.find(key);
  if (found == times_.end()) {
    // Evicting a key forgets its counted times. A mere retryAfter() for a new key can cause it
    // too.
    if (times_.size() >= keys_ && !byAge_.empty()) {
      times_.erase(byAge_.front());
      byAge_.pop_front();
    }
    byAge_.push_back(key);
    found = times_.emplace(key, Times{{}, std::prev(byAge_.end())}).first;
  } else {
    // splice moves the node without invalidating the stored iterator, so times_ and byAge_ stay in
    // step.
    byAge_.splice(byAge_.end(), byAge_, found->second.age);
  }
  auto& admitted = found->second.admitted;
  while (!admitted.empty() && admitted.front() <= now - kWindow) admitted.pop_front();
  return admitted;
}

std::optional<std::chrono::seconds> RequestWindow::retryAfter(const std::string& key, RelayClock::time_point now) {
  auto& admitted = timesOf(key, now);
  if (static_cast<int>(admitted.size()) >= perMinute_) return wholeSecondsUntil(admitted.front() + kWindow, now);
  return std::nullopt;
}

void RequestWindow::note(const std::string& key, RelayClock::time_point now) {
  auto& admitted = timesOf(key, now);
  admitted.push_back(now);
  // A window of a lowered limit (a reload) keeps no more than it counts.
  while (static_cast<int>(admitted.size()) > perMinute_) admitted.pop_front();
}

std::optional<std::chrono::seconds> RequestWindow::admit(const std::string& key, RelayClock::time_point now) {
  if (auto wait = retryAfter(key, now)) return wait;
  note(key, now);
  return std::nullopt;
}

std::optional<std::chrono::seconds> WakeInterval::retryAfter(const std::string& target,
                                                              RelayClock::time_point now) const {
  const auto found = lastWoken_.find(target);
  if (found == lastWoken_.end() || now >= found->second + interval_) return std::nullopt;
  return wholeSecondsUntil(found->second + interval_, now);
}

}  // namespace netrouse
