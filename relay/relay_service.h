// The relay's answers to whole requests, apart from the network: the
// route, the token, the limits, the wakes (one per target at a time, the
// requests that come meanwhile joining it) and the looks at whether the
// targets answer. Everything runs on the service's one thread; the
// blocking work (a wake, a look) runs on threads of its own through the
// seams and hands its result back to that thread.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "relay/relay_answer.h"
#include "relay/relay_audit.h"
#include "relay/relay_config.h"
#include "relay/relay_limits.h"
#include "relay/relay_page.h"
#include "relay/relay_request.h"
#include "relay/relay_tokens.h"
#include "wake/wake_run.h"

namespace netrouse {

struct RelayHttpRequest {
  std::string method;
  std::string target;         // the request target, as sent
  std::string authorization;  // the header's value; "" when absent
  std::string body;
  std::string client;         // address:port
};

struct RelayHttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // beyond those every answer has
};
using RelayRespond = std::function<void(RelayHttpResponse)>;

struct RelaySeams {
  // A whole wake, blocking (on a thread of its own).
  std::function<tl::expected<WakeRun, WakeRefusal>(const WakeConfig&, const MACBytes&)> wake;
  // Whether the target answers now, blocking for a moment at most.
  std::function<std::optional<Sighting>(const IPv4&, const std::vector<std::uint16_t>&)> answersNow;
  std::function<RelayClock::time_point()> now;
  std::function<TimePoint()> wallClock;
  // Runs the work on another thread.
  std::function<void(std::function<void()>)> spawn;
  // Runs the work on the service's thread (from any thread).
  std::function<void(std::function<void()>)> post;
  std::function<void(std::string_view)> audit;
};

// What a reload replaces: the configuration and the tokens, together.
struct RelaySettings {
  RelayConfig config;
  std::vector<RelayToken> tokens;
};

class RelayService {
 public:
  RelayService(std::shared_ptr<const RelaySettings> settings, RelaySeams seams, RelayPage page);
  void handle(const RelayHttpRequest& request, RelayRespond respond);
  // A request the transport refused before it was whole (too large, too
  // slow): answered and audited like any other.
  void refuse(const RelayHttpRequest& partial, RelayRefusal refusal, RelayRespond respond);
  // A request that never came whole (the client went away, or was cut
  // off at a timeout, which closes the connection): audited, not answered.
  void abandoned(const RelayHttpRequest& partial, std::string_view why);
  // From now on: requests in progress keep what they started with.
  void reload(std::shared_ptr<const RelaySettings> settings);
  std::shared_ptr<const RelaySettings> settings() const { return settings_; }
  // Wakes and looks not yet handed back: the service may end at zero.
  std::size_t workRunning() const { return wakes_.size() + looksRunning_; }

 private:
  struct WakeJob;
  struct LookJob;
  struct Handling;
  void answer(Handling& h, RelayHttpResponse response, std::string result);
  void serveApi(const std::shared_ptr<Handling>& h, const RoutedRequest& routed);
  void wake(const std::shared_ptr<Handling>& h, const RelayTarget& target);
  void finishWake(const std::string& name, const tl::expected<WakeRun, WakeRefusal>& run);
  void look(const RelayTarget& target, std::function<void(const TargetLook&)> done);
  void startLook(const RelayTarget& target);
  void finishLook(const std::string& name, std::optional<Sighting> seen);

  std::shared_ptr<const RelaySettings> settings_;
  RelaySeams seams_;
  RelayPage page_;
  RequestWindow tokenWindow_;
  RequestWindow failureWindow_;  // per client address: unknown tokens
  WakeInterval interval_;
  std::map<std::string, std::shared_ptr<WakeJob>> wakes_;
  std::map<std::string, std::shared_ptr<LookJob>> looks_;
  std::vector<RelayTarget> lookQueue_;
  std::size_t looksRunning_ = 0;
};

// An unknown token from one address this many times in a minute, and
// that address is answered 429 until the minute is over.
inline constexpr int kFailuresPerMinute = 30;
// What a look says stays true this long: a page that refreshes, or many
// clients listing, do not each knock on every target.
inline constexpr std::chrono::seconds kLookFresh{5};
inline constexpr std::size_t kLooksAtOnce = 32;

}  // namespace netrouse
