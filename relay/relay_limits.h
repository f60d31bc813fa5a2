// The relay's limits over time, apart from the clock so that tests set it:
// how many requests a key (a token, a client address) may make in any
// minute, and how often a target is woken.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <string>

namespace netrouse {

using RelayClock = std::chrono::steady_clock;

// At most `perMinute` requests per key in any sixty seconds. The keys
// kept are bounded too (the least recently seen goes first): a flood of
// client addresses cannot fill the memory.
class RequestWindow {
 public:
  RequestWindow(int perMinute, std::size_t keys) : perMinute_(perMinute), keys_(keys) {}
  // Nothing: admitted, and counted. Otherwise the seconds until the next
  // request would be (at least 1).
  std::optional<std::chrono::seconds> admit(const std::string& key, RelayClock::time_point now);
  // The same question without counting; note() counts one.
  std::optional<std::chrono::seconds> retryAfter(const std::string& key, RelayClock::time_point now);
  void note(const std::string& key, RelayClock::time_point now);
  void setPerMinute(int perMinute) { perMinute_ = perMinute; }
  std::size_t keysKept() const { return times_.size(); }

 private:
  struct Times {
    std::deque<RelayClock::time_point> admitted;
    std::list<std::string>::iterator age;
  };
  std::deque<RelayClock::time_point>& timesOf(const std::string& key, RelayClock::time_point now);
  int perMinute_;
  std::size_t keys_;
  std::map<std::string, Times> times_;
  std::list<std::string> byAge_;  // least recently seen first
};

// A target is woken at most once per interval, counted from when its
// packets went out.
class WakeInterval {
 public:
  explicit WakeInterval(std::chrono::seconds interval) : interval_(interval) {}
  // Nothing: it may be woken now; else the seconds until it may.
  std::optional<std::chrono::seconds> retryAfter(const std::string& target, RelayClock::time_point now) const;
  void woken(const std::string& target, RelayClock::time_point at) { lastWoken_[target] = at; }
  void setInterval(std::chrono::seconds interval) { interval_ = interval; }

 private:
  std::chrono::seconds interval_;
  std::map<std::string, RelayClock::time_point> lastWoken_;  // the configured targets' names only
};

}  // namespace netrouse
