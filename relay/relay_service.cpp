/*
 * Decides what each request gets, and writes its audit line. handle routes it and serves the page
 * without a token; serveApi checks the address, the token and the token's rate, then lists, shows
 * or wakes. Looks and wakes block, so they go to spawn and come back through post to finishLook
 * and finishWake, which answer the requests waiting on them. The maps and counters have no lock:
 * everything but the spawned calls must run on one thread, and the service must outlive those
 * calls.
 */
#include "relay/relay_service.h"

#include "relay/relay_wake.h"

namespace netrouse {
namespace {

// The page loads nothing from anywhere else, runs no inline code, and may
// be framed by no one.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
// A wake that cannot start because as many as allowed are running: come
// back in a moment.
constexpr std::chrono::seconds kBusyRetry{5};

// The client's address without its port: the key of the failures counted
// against it ("192.0.2.9:5000" -> "192.0.2.9", "[::1]:5000" -> "[::1]").
std::string addressOf(const std::string& client) {
  // A client ending in "]" has no port, and its last colon is part of the address, so it is
  // returned whole.
  const std::size_t colon = client.rfind(':');
  return colon == std::string::npos || client.back() == ']' ? client : client.substr(0, colon);
}

RelayHttpResponse refusal(RelayRefusal r, std::string_view message) {
  RelayHttpResponse out;
  out.status = refusalStatus(r);
  out.body = refusalJSON(r, message);
  return out;
}

RelayHttpResponse retryLater(RelayRefusal r, std::string_view message, std::chrono::seconds after) {
  RelayHttpResponse out = refusal(r, message);
  out.headers.emplace_back("Retry-After", std::to_string(after.count()));
  return out;
}

}  // namespace

// One request from arrival to answer. It is shared, because a look or a wake answers it after
// handle has returned.
struct RelayService::Handling {
  RelayHttpRequest request;
  RelayRespond respond;
  AuditEntry audit;
  RelayClock::time_point start;
  std::shared_ptr<const RelaySettings> settings;  // what it began with, whatever a reload does
  // Points into the tokens of settings above, which this object must therefore hold; null until a
  // token has been accepted.
  const RelayToken* token = nullptr;
};

// A wake in progress, kept in wakes_ under the target's name. It has its own copy of the target
// because a reload may drop the settings it came from.
struct RelayService::WakeJob {
  RelayTarget target;
  RelayClock::time_point started;
  std::vector<std::shared_ptr<Handling>> waiting;  // the first, then those that joined
};

struct RelayService::LookJob {
  std::vector<std::function<void(const TargetLook&)>> waiting;
  // Empty while the look is queued or running, which is how look tells a job to join from a result
  // to reuse.
  std::optional<RelayClock::time_point> lookedAt;  // done: when
  TargetLook result;
  RelayTarget target;  // the look's own copy: the settings may change meanwhile
};

RelayService::RelayService(std::shared_ptr<const RelaySettings> settings, RelaySeams seams, RelayPage page)
    : settings_(std::move(settings)),
      seams_(std::move(seams)),
      page_(std::move(page)),
      tokenWindow_(settings_->config.limits.tokenRequestsPerMinute, 4096),
      failureWindow_(kFailuresPerMinute, 4096),
      interval_(std::chrono::seconds(settings_->config.limits.targetIntervalSeconds)) {}

void RelayService::reload(std::shared_ptr<const RelaySettings> settings) {
  // Requests in progress are not affected: each holds the settings it began with.
  settings_ = std::move(settings);
  tokenWindow_.setPerMinute(settings_->config.limits.tokenRequestsPerMinute);
  interval_.setInterval(std::chrono::seconds(settings_->config.limits.targetIntervalSeconds));
  // A look made under the old configuration may be of another address.
  for (auto it = looks_.begin(); it != looks_.end();) {
    // A look not yet done stays, since its waiters still need an answer. Its result may be of the
    // old address, and look compares addresses before using it again.
    it = it->second->lookedAt ? looks_.erase(it) : std::next(it);
  }
}

// Where requests with an answer end. To be called once for each: every call writes an audit line
// and then hands a response to the connection.
void RelayService::answer(Handling& h, RelayHttpResponse response, std::string result) {
  response.headers.emplace_back("Cache-Control", "no-store");
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  response.headers.emplace_back("Referrer-Policy", "no-referrer");
  h.audit.status = response.status;
  h.audit.result = std::move(result);
  h.audit.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(seams_.now() - h.start).count();
  if (h.token) h.audit.token = h.token->name;
  seams_.audit(auditLine(h.audit, seams_.wallClock()));
  h.respond(std::move(response));
}

void RelayService::refuse(const RelayHttpRequest& partial, RelayRefusal r, RelayRespond respond) {
  // On the stack, unlike in handle, because the answer is given before this returns.
  Handling h{partial, std::move(respond), {}, seams_.now(), settings_, nullptr};
  h.audit.client = partial.client;
  h.audit.method = partial.method;
  h.audit.path = partial.target;
  const char* message = r == RelayRefusal::HeadersTooLarge ? "请求行与请求头太长"
                        : r == RelayRefusal::BodyTooLarge  ? "请求的内容太长"
                                                           : "请求无效";
  answer(h, refusal(r, message), std::string(refusalWord(r)));
}

void RelayService::abandoned(const RelayHttpRequest& partial, std::string_view why) {
  AuditEntry e;
  e.client = partial.client;
  e.method = partial.method;
  e.path = partial.target;
  // No answer can be sent, so only the reason is recorded and the status is left unset.
  e.result = std::string(why);
  seams_.audit(auditLine(e, seams_.wallClock()));
}

void RelayService::handle(const RelayHttpRequest& request, RelayRespond respond) {
  auto h = std::make_shared<Handling>(Handling{request, std::move(respond), {}, seams_.now(), settings_, nullptr});
  h->audit.client = request.client;
  h->audit.method = request.method;
  h->audit.path = request.target;
  const RoutedRequest routed = routeRequest(request.method, request.target);
  // Before the method check, so an unknown path is not found whatever the method.
  if (routed.route == RelayRoute::Unknown) {
    answer(*h, refusal(RelayRefusal::NotFound, "没有这个地址"), "not-found");
    return;
  }
  if (!routed.methodFits) {
    auto out = refusal(RelayRefusal::MethodNotAllowed, std::string("这个地址只接受 ") + routed.allow);
    out.headers.emplace_back("Allow", routed.allow);
    answer(*h, std::move(out), "method-not-allowed");
    return;
  }
  if (!needsToken(routed.route)) {
    RelayHttpResponse out;
    out.headers.emplace_back("Content-Security-Policy", kPagePolicy);
    if (routed.route == RelayRoute::Page) {
      out.contentType = "text/html; charset=utf-8";
      out.body = page_.html;
    } else if (routed.route == RelayRoute::PageScript) {
      out.contentType = "text/javascript; charset=utf-8";
      out.body = page_.script;
    } else {
      out.contentType = "text/css; charset=utf-8";
      out.body = page_.style;
    }
    answer(*h, std::move(out), "page");
    return;
  }
  serveApi(h, routed);
}

void RelayService::serveApi(const std::shared_ptr<Handling>& h, const RoutedRequest& routed) {
  const auto now = h->start;
  const RelaySettings& s = *h->settings;
  const std::string address = addressOf(h->request.client);
  // Asked before the token is looked at: an address with too many failures is refused even with a
  // good token. This only asks; failures are added by note below.
  if (auto wait = failureWindow_.retryAfter(address, now)) {
    answer(*h, retryLater(RelayRefusal::RateLimited, "这个地址的错误令牌太多，请稍后再试", *wait), "rate-limited");
    return;
  }
  std::optional<std::string> presented;
  if (const auto header = bearerToken(h->request.authorization)) {
    presented = std::string(*header);
  } else if (h->request.authorization.empty() && routed.route == RelayRoute::Wake) {
    // Only a wake without an Authorization header may bring its token in the body. A header that
    // bearerToken does not accept leaves presented empty, even if the body has a token.
    presented = bodyToken(h->request.body);
  }
  h->token = presented ? tokenFor(s.tokens, *presented) : nullptr;
  if (!h->token) {
    // A missing token counts against the address just as a wrong one does.
    failureWindow_.note(address, now);
    auto out = refusal(RelayRefusal::Unauthorized,
                       presented ? "令牌不对" : "需要令牌：Authorization: Bearer 令牌");
    out.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"netrouse-relay\"");
    answer(*h, std::move(out), "unauthorized");
    return;
  }
  // Counted by the token's name, so clients sharing a token share its allowance, whatever their
  // addresses.
  if (auto wait = tokenWindow_.admit(h->token->name, now)) {
    answer(*h, retryLater(RelayRefusal::RateLimited, "这个令牌的请求太多，请稍后再试", *wait), "rate-limited");
    return;
  }
  if (routed.route == RelayRoute::ListTargets) {
    // Each target this token may wake, looked at all at once.
    struct Gather {
      std::vector<TargetLook> looks;
      std::size_t left = 0;
    };
    auto gather = std::make_shared<Gather>();
    for (const auto& t : s.config.targets) {
      if (mayWake(*h->token, t.name)) gather->looks.push_back(TargetLook{&t, TargetState::Unknown, std::nullopt, false});
    }
    // Set in full before the first look, because look may call back at once. With three targets,
    // one of them without an address, left goes from 3 to 2 inside the loop; counting up as looks
    // start could reach zero early and answer twice.
    gather->left = gather->looks.size();
    // With no looks there would be no callback, and the request would never be answered.
    if (gather->left == 0) {
      answer(*h, RelayHttpResponse{200, "application/json", targetListJSON({}), {}}, "listed");
      return;
    }
    for (std::size_t i = 0; i < gather->looks.size(); ++i) {
      look(*gather->looks[i].target, [this, h, gather, i](const TargetLook& seen) {
        // A shared result carries no target of its own, so each slot puts its pointer back. Slots
        // go by index, which keeps the configuration's order whichever look ends first.
        const RelayTarget* mine = gather->looks[i].target;  // h's settings hold it alive
        gather->looks[i] = seen;
        gather->looks[i].target = mine;
        if (--gather->left > 0) return;
        // Read when the last look is in, so the flags describe the moment of the answer.
        for (auto& l : gather->looks) l.waking = wakes_.count(l.target->name) > 0;
        answer(*h, RelayHttpResponse{200, "application/json", targetListJSON(gather->looks), {}}, "listed");
      });
    }
    return;
  }
  const RelayTarget* target = s.config.target(routed.target);
  // Set before the checks, so that a refusal's audit line names the target too.
  h->audit.target = routed.target;
  if (!target) {
    answer(*h, refusal(RelayRefusal::NotFound, "中继的配置中没有目标 " + routed.target), "not-found");
    return;
  }
  if (!mayWake(*h->token, target->name)) {
    answer(*h, refusal(RelayRefusal::Forbidden, "令牌 " + h->token->name + " 不能唤醒目标 " + target->name),
           "forbidden");
    return;
  }
  if (routed.route == RelayRoute::ShowTarget) {
    look(*target, [this, h, target](const TargetLook& seen) {
      TargetLook l = seen;
      l.target = target;
      l.waking = wakes_.count(target->name) > 0;
      answer(*h, RelayHttpResponse{200, "application/json", targetJSON(l) + "\n", {}}, "looked");
    });
    return;
  }
  wake(h, *target);
}

void RelayService::wake(const std::shared_ptr<Handling>& h, const RelayTarget& target) {
  const RelaySettings& s = *h->settings;
  const auto ask = parseWakeAsk(h->request.body, target, s.config.limits);
  // Checked even for a request that will only join, so a bad body is refused whether or not a wake
  // is running.
  if (!ask) {
    answer(*h, refusal(RelayRefusal::BadRequest, ask.error()), "bad-request");
    return;
  }
  // One wake per target at a time: a request meanwhile gets its answer.
  if (auto running = wakes_.find(target.name); running != wakes_.end()) {
    // Joining starts nothing new, so it comes before the limits below. The running wake keeps its
    // own options, and this request gets that wake's answer.
    h->audit.joined = true;
    running->second->waiting.push_back(h);
    return;
  }
  // With maxWaits at 4 and four targets being woken, a fifth target is refused, while a request
  // for one of the four has joined above.
  if (wakes_.size() >= static_cast<std::size_t>(s.config.limits.maxWaits)) {
    answer(*h, retryLater(RelayRefusal::Busy, "中继正在唤醒的目标已达上限，请稍后再试", kBusyRetry), "busy");
    return;
  }
  if (auto wait = interval_.retryAfter(target.name, h->start)) {
    answer(*h,
           retryLater(RelayRefusal::RateLimited,
                      "目标 " + target.name + " 刚被唤醒过：每 " + std::to_string(s.config.limits.targetIntervalSeconds) +
                          " 秒最多一次",
                      *wait),
           "rate-limited");
    return;
  }
  auto job = std::make_shared<WakeJob>();
  job->target = target;
  job->started = h->start;
  job->waiting.push_back(h);
  // Entered before the thread starts, so later requests find it and finishWake can look it up.
  wakes_[target.name] = job;
  const WakeConfig config = wakeConfigFor(target, *ask);
  // The thread gets copies, since target belongs to settings that may go. It touches no map; the
  // result is posted back for that.
  seams_.spawn([this, config, name = target.name, mac = target.mac] {
    auto run = seams_.wake(config, mac);
    seams_.post([this, name, run = std::move(run)] { finishWake(name, run); });
  });
}

void RelayService::finishWake(const std::string& name, const tl::expected<WakeRun, WakeRefusal>& run) {
  const auto found = wakes_.find(name);
  if (found == wakes_.end()) return;
  const std::shared_ptr<WakeJob> job = found->second;
  // Removed before the answers go out, so the target no longer counts as waking. The local pointer
  // keeps the job and its waiters alive.
  wakes_.erase(found);
  RelayHttpResponse out;
  std::string result;
  if (!run) {
    out.status = refusalStatus(RelayRefusal::NotSent);
    out.body = notSentJSON(job->target, run.error().text);
    result = std::string(wakeResultWord(WakeResult::NotSent));
  } else {
    // Any result but NotSent is a 200: the request was carried out, and the body says what came of
    // it.
    const WakeResult r = wakeResult(*run);
    out.status = r == WakeResult::NotSent ? refusalStatus(RelayRefusal::NotSent) : 200;
    out.body = wakeAnswerJSON(job->target, *run);
    result = std::string(wakeResultWord(r));
    // Only a wake that was sent starts the interval, so a failed one can be tried again at once.
    // It is noted from the job's start, not its end.
    if (r != WakeResult::NotSent) interval_.woken(name, job->started);
  }
  // Each waiter gets its own copy of the response and its own audit line.
  for (const auto& h : job->waiting) answer(*h, out, result);
}

// Calls done once, either before returning (no address, or a fresh result) or later from
// finishLook, so callers must be ready for both.
void RelayService::look(const RelayTarget& target, std::function<void(const TargetLook&)> done) {
  if (!target.ip) {
    done(TargetLook{&target, TargetState::Unknown, std::nullopt, false});
    return;
  }
  // Makes an empty entry for a name not seen before; the code below fills it through this
  // reference.
  auto& job = looks_[target.name];
  if (job && job->lookedAt && seams_.now() - *job->lookedAt < kLookFresh && job->target.ip == target.ip) {
    done(job->result);
    return;
  }
  if (job && !job->lookedAt) {
    job->waiting.push_back(std::move(done));
    return;
  }
  // Replaces a result that is too old or of another address. The job is stored before the look
  // starts, so requests from now on join it, queued or running.
  job = std::make_shared<LookJob>();
  job->target = target;
  job->waiting.push_back(std::move(done));
  if (looksRunning_ < kLooksAtOnce) {
    startLook(target);
  } else {
    lookQueue_.push_back(target);
  }
}

// target.ip must be set: look has turned away targets without one before they get here or into the
// queue.
void RelayService::startLook(const RelayTarget& target) {
  ++looksRunning_;
  seams_.spawn([this, name = target.name, ip = target.ip->ip, ports = target.checkTcp] {
    auto seen = seams_.answersNow(ip, ports);
    seams_.post([this, name, seen] { finishLook(name, seen); });
  });
}

void RelayService::finishLook(const std::string& name, std::optional<Sighting> seen) {
  // Frees the place before the next look takes it, so the number running stays within
  // kLooksAtOnce. It comes before the lookup below, so the queue moves on even if this job is
  // gone.
  --looksRunning_;
  if (!lookQueue_.empty()) {
    // A copy, since erasing the front would leave a reference dangling.
    const RelayTarget next = lookQueue_.front();
    lookQueue_.erase(lookQueue_.begin());
    startLook(next);
  }
  const auto found = looks_.find(name);
  if (found == looks_.end()) return;
  const std::shared_ptr<LookJob> job = found->second;
  job->lookedAt = seams_.now();
  // Without a target, because the waiters may hold different settings; each adds the pointer from
  // its own.
  job->result = TargetLook{nullptr, seen ? TargetState::Answers : TargetState::NoAnswer, seen, false};
  // Moved out before the calls, so the list is not being walked if a callback comes back into
  // look.
  auto waiting = std::move(job->waiting);
  job->waiting.clear();
  for (auto& done : waiting) done(job->result);
}

}  // namespace netrouse
