/*
 * Drives RelayService through whole requests without network, real clock or threads, and checks
 * the answers, the audit lines and how many wakes and looks were run. Each test builds a Bench,
 * whose seams record what the service asks for and reply from fields the test sets. A request goes
 * in through ask or whole; blocking work stays queued until runWork, so a test can send more
 * requests, reload or move the clock while a wake is still running. The clock moves only when a
 * test adds to now, which makes intervals and Retry-After values exact.
 */
#include "relay/relay_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace netrouse {
namespace {

using std::chrono::seconds;

// The phone token may wake nas alone and the admin token every target, so one request sent with
// each shows what permission changes.
const char* const kNasToken = "nrt_nas-only";
const char* const kAllToken = "nrt_everything";

// A service on a scripted machine: the clock is set by the test, the
// blocking work waits in a queue until the test runs it, and everything
// posted back runs at once.
struct Bench {
  // Starts at the clock's epoch and stands still unless a test adds to it, so requests in a row
  // fall at the same instant.
  RelayClock::time_point now{};
  std::vector<std::function<void()>> work;
  std::vector<std::string> audit;
  // The configuration of each wake that ran, in order. A wake that is refused, joined or still
  // queued adds nothing, so the size counts the wakes really made.
  std::vector<WakeConfig> wakes;
  int looks = 0;
  std::optional<Sighting> answer;  // what a look or a wake's wait sees
  bool sendNothing = false;
  // Declared last, so it is destroyed first, while the fields its seams write to still exist.
  std::unique_ptr<RelayService> service;

  // nas has an address, ports, a password and a TCP check; pc has only a name and a MAC, for the
  // cases where there is nothing to look at. The two parameters are the limits that some tests
  // tighten; the interval between wakes of one target is 30 seconds throughout.
  static std::shared_ptr<const RelaySettings> settings(int maxWaits = 16, int perMinute = 60) {
    RelaySettings s;
    s.config.limits.maxWaits = maxWaits;
    s.config.limits.tokenRequestsPerMinute = perMinute;
    s.config.limits.targetIntervalSeconds = 30;
    RelayTarget nas;
    nas.name = "nas";
    nas.mac = {2, 0, 0, 0, 0, 0x20};
    nas.ip = TargetAddress{{192, 0, 2, 20}, 24};
    nas.ports = {9, 7};
    nas.password = {1, 2, 3, 4};
    nas.checkTcp = {22};
    RelayTarget pc;
    pc.name = "pc";
    pc.mac = {2, 0, 0, 0, 0, 0x21};
    s.config.targets = {nas, pc};
    // Only digests are stored, as in the token file. The phone entry comes first, and the reload
    // test relies on that when it erases the first token.
    s.tokens = {{"phone", sha256(kNasToken), false, {"nas"}}, {"admin", sha256(kAllToken), true, {}}};
    return std::make_shared<const RelaySettings>(s);
  }

  // The seams capture this, so a Bench has to stay where it was built: a moved one would leave the
  // service calling into the old object.
  explicit Bench(std::shared_ptr<const RelaySettings> s = settings()) {
    RelaySeams seams;
    seams.wake = [this](const WakeConfig& config, const MACBytes&) -> tl::expected<WakeRun, WakeRefusal> {
      wakes.push_back(config);
      // Stands for a wake that failed before sending. The service is expected to turn it into a
      // 500 that carries this text as its error.
      if (sendNothing) return tl::unexpected(WakeRefusal{3, "没有可用的网卡"});
      WakeRun run;
      WakeSend send;
      send.target = {2, 0, 0, 0, 0, 0x20};
      // 102 bytes is the length of a magic packet without a password: 6 bytes of 0xFF and 16
      // copies of a 6-byte MAC. Only the length is lifelike here, the content is filler.
      send.payloads = {std::vector<std::uint8_t>(102, 0xFF)};
      run.streams = {WakeStream{send, SendTally{3, ""}}};
      run.count = 3;
      if (config.waitSeconds > 0) {
        // The address is read without a check, so a wake with a wait must be for a target that has
        // one, as nas does. With a wait of 0 the run names no watched address, and the tests
        // expect the result \"sent\".
        run.watched = config.ip->ip;
        run.waitSeconds = config.waitSeconds;
        run.seen = answer;
      }
      return run;
    };
    seams.answersNow = [this](const IPv4&, const std::vector<std::uint16_t>&) {
      // Counts looks that really ran, so a look answered from an earlier result leaves the number
      // unchanged.
      ++looks;
      return answer;
    };
    seams.now = [this] { return now; };
    seams.wallClock = [] { return TimePoint{1800000000, 0}; };
    // Until runWork takes it, the work counts as running for the service. That is how a test holds
    // a wake open while a second request arrives.
    seams.spawn = [this](std::function<void()> w) { work.push_back(std::move(w)); };
    seams.post = [](std::function<void()> w) { w(); };
    seams.audit = [this](std::string_view line) { audit.emplace_back(line); };
    service = std::make_unique<RelayService>(std::move(s), seams, RelayPage{"<html>", "js", "css"});
  }

  void runWork() {
    // The queue is emptied before anything runs, because running work may spawn more. A push into
    // the vector being walked would invalidate the loop; this way new work waits for the next
    // runWork.
    auto queued = std::move(work);
    work.clear();
    for (auto& w : queued) w();
  }

  // The answer, once there is one.
  std::shared_ptr<std::optional<RelayHttpResponse>> ask(const std::string& method, const std::string& path,
                                                        const std::string& token = "", const std::string& body = "",
                                                        const std::string& client = "192.0.2.9:5000") {
    // Shared with the callback, since the answer may come long after ask has returned. Empty means
    // not answered yet.
    auto out = std::make_shared<std::optional<RelayHttpResponse>>();
    // An empty token means no Authorization value at all, not \"Bearer \" with nothing after it.
    RelayHttpRequest r{method, path, token.empty() ? "" : "Bearer " + token, body, client};
    service->handle(r, [out](RelayHttpResponse response) { *out = std::move(response); });
    return out;
  }
  // Sends a request and drains the queue once, including work that earlier requests left there. An
  // answer that needed a second round would count as missing.
  RelayHttpResponse whole(const std::string& method, const std::string& path, const std::string& token = "",
                          const std::string& body = "", const std::string& client = "192.0.2.9:5000") {
    auto out = ask(method, path, token, body, client);
    runWork();
    // The fallback below has status 200, its default, so this check is what reveals a request that
    // was never answered.
    EXPECT_TRUE(out->has_value()) << method << " " << path;
    return out->value_or(RelayHttpResponse{});
  }
};

// Returns the first header with exactly this name, or \"\" when there is none, so an absent header
// and an empty one look alike.
std::string header(const RelayHttpResponse& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return "";
}

nlohmann::json json(const RelayHttpResponse& r) { return nlohmann::json::parse(r.body); }

TEST(RelayService, ThePageNeedsNoTokenAndRunsNothingFromElsewhere) {
  Bench b;
  const auto page = b.whole("GET", "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<html>");
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_NE(header(page, "Content-Security-Policy").find("default-src 'none'; script-src 'self'"), std::string::npos);
  EXPECT_EQ(header(page, "X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(b.whole("GET", "/relay.js").contentType, "text/javascript; charset=utf-8");
  EXPECT_EQ(b.whole("GET", "/nothing").status, 404);
  const auto post = b.whole("POST", "/");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(header(post, "Allow"), "GET");
}

// Nothing is sent for any refusal, and each says why in its own word.
TEST(RelayService, RefusalsSendNothing) {
  // One Bench serves all nine cases. At most two count as unknown tokens, far below the 30 that
  // block an address, so no case is turned away because of those before it.
  Bench b;
  const struct {
    const char* method;
    const char* path;
    const char* token;
    const char* body;
    int status;
    const char* word;
  } cases[] = {
      {"POST", "/v1/wake/nas", "", "", 401, "unauthorized"},
      {"POST", "/v1/wake/nas", "nrt_wrong", "", 401, "unauthorized"},
      {"POST", "/v1/wake/pc", kNasToken, "", 403, "forbidden"},
      {"GET", "/v1/targets/pc", kNasToken, "", 403, "forbidden"},
      {"POST", "/v1/wake/router", kAllToken, "", 404, "not-found"},
      {"POST", "/v1/wake/nas", kNasToken, R"({"mac":"02:00:00:00:00:21"})", 400, "bad-request"},
      {"POST", "/v1/wake/nas", kNasToken, "not json", 400, "bad-request"},
      {"GET", "/v1/wake/nas", kNasToken, "", 405, "method-not-allowed"},
      {"POST", "/v1/wake/nas?mac=02:00:00:00:00:21", kNasToken, "", 404, "not-found"},
  };
  for (const auto& c : cases) {
    const auto r = b.whole(c.method, c.path, c.token, c.body);
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(json(r)["error"], c.word) << r.body;
  }
  EXPECT_TRUE(b.wakes.empty());
  EXPECT_EQ(b.looks, 0);
  // Counted before the extra request below, which adds an audit line of its own.
  EXPECT_EQ(b.audit.size(), std::size(cases)) << "one audit line per request";
  EXPECT_EQ(header(b.whole("GET", "/v1/targets"), "WWW-Authenticate"), "Bearer realm=\"netrouse-relay\"");
}

TEST(RelayService, AWakeIsTheConfigurationsAndAnswersAsNetrouseWake) {
  Bench b;
  // Reported by the wake's wait: port 22 and 4200 ms have to come out again as tcp_port and
  // time_to_wake_ms.
  b.answer = Sighting{SeenBy::Tcp, 22, 4200};
  const auto r = b.whole("POST", "/v1/wake/nas", kNasToken, R"({"wait":90})");
  EXPECT_EQ(r.status, 200);
  ASSERT_EQ(b.wakes.size(), 1u);
  const WakeConfig& c = b.wakes[0];
  // The target goes to the wake as text, made from the configured bytes: 2, 0, 0, 0, 0, 0x20
  // becomes 02:00:00:00:00:20.
  EXPECT_EQ(c.targets, std::vector<std::string>{"02:00:00:00:00:20"});
  EXPECT_EQ(c.ports, (std::vector<std::uint16_t>{9, 7}));
  EXPECT_EQ(c.password, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(c.waitSeconds, 90);
  EXPECT_EQ(c.checkTcp, std::vector<std::uint16_t>{22});
  const auto doc = json(r);
  EXPECT_EQ(doc["target"], "nas");
  EXPECT_EQ(doc["address"], "192.0.2.20");
  EXPECT_EQ(doc["result"], "woke");
  EXPECT_EQ(doc["seen_by"], "tcp");
  EXPECT_EQ(doc["tcp_port"], 22);
  EXPECT_EQ(doc["time_to_wake_ms"], 4200);
  EXPECT_EQ(doc["wait_seconds"], 90);
  ASSERT_EQ(b.audit.size(), 1u);
  // The whole line can be compared because nothing in it varies: the wall clock is fixed at
  // 1800000000 seconds after the Unix epoch, and the other clock does not move between request and
  // answer, hence ms=0.
  EXPECT_EQ(b.audit[0],
            "netrouse-relay: 2027-01-15T08:00:00Z client=192.0.2.9:5000 token=phone request=POST:/v1/wake/nas "
            "target=nas status=200 result=woke ms=0\n");
}

TEST(RelayService, RequestsDuringAWakeJoinItAndTheIntervalHolds) {
  Bench b;
  const auto first = b.ask("POST", "/v1/wake/nas", kNasToken, R"({"wait":0})");
  // Another token and another client, so joining depends on the target alone. Each requester still
  // gets an audit line under its own token name.
  const auto second = b.ask("POST", "/v1/wake/nas", kAllToken, R"({"wait":0})", "192.0.2.10:6000");
  EXPECT_FALSE(first->has_value());
  EXPECT_FALSE(second->has_value());
  EXPECT_EQ(b.service->workRunning(), 1u);
  b.runWork();
  ASSERT_TRUE(first->has_value() && second->has_value());
  EXPECT_EQ(b.wakes.size(), 1u) << "one wake for both";
  EXPECT_EQ((*first)->body, (*second)->body);
  EXPECT_EQ(json(**first)["result"], "sent");
  EXPECT_NE(b.audit[1].find("token=admin"), std::string::npos);
  EXPECT_NE(b.audit[1].find(" joined=yes"), std::string::npos);
  EXPECT_EQ(b.service->workRunning(), 0u);

  // The interval is 30 seconds, so after 10 the answer must say to retry in 20. Adding those 20
  // reaches exactly 30, which is already enough for a second wake.
  b.now += seconds(10);
  const auto soon = b.whole("POST", "/v1/wake/nas", kNasToken);
  EXPECT_EQ(soon.status, 429);
  EXPECT_EQ(header(soon, "Retry-After"), "20");
  EXPECT_EQ(b.wakes.size(), 1u);
  b.now += seconds(20);
  EXPECT_EQ(b.whole("POST", "/v1/wake/nas", kNasToken, R"({"wait":0})").status, 200);
  EXPECT_EQ(b.wakes.size(), 2u);
}

TEST(RelayService, AWakeThatSentNothingIsAnErrorAndDoesNotCountAsWoken) {
  Bench b;
  b.sendNothing = true;
  const auto r = b.whole("POST", "/v1/wake/nas", kNasToken);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(json(r)["result"], "not-sent");
  EXPECT_EQ(json(r)["error"], "没有可用的网卡");
  b.sendNothing = false;
  // The clock has not moved since the failure, so a failed wake that started the interval would
  // make this a 429.
  EXPECT_EQ(b.whole("POST", "/v1/wake/nas", kNasToken, R"({"wait":0})").status, 200) << "no interval after nothing";
}

TEST(RelayService, LimitsOfWakesAtOnceAndOfEachToken) {
  Bench busy(Bench::settings(1));
  // Left queued on purpose: it fills the single place that settings(1) allows, so the wake of pc
  // finds none free.
  const auto running = busy.ask("POST", "/v1/wake/nas", kAllToken, R"({"wait":0})");
  RelayHttpRequest r{"POST", "/v1/wake/pc", std::string("Bearer ") + kAllToken, "", "192.0.2.9:1"};
  std::optional<RelayHttpResponse> refused;
  // Calls handle directly, because whole would run the queued wake too. The refusal must arrive
  // before handle returns.
  busy.service->handle(r, [&](RelayHttpResponse out) { refused = out; });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(header(*refused, "Retry-After"), "5");
  busy.runWork();
  EXPECT_TRUE(running->has_value());

  Bench rate(Bench::settings(16, 2));
  EXPECT_EQ(rate.whole("GET", "/v1/targets/pc", kAllToken).status, 200);
  EXPECT_EQ(rate.whole("GET", "/v1/targets/pc", kAllToken).status, 200);
  const auto third = rate.whole("GET", "/v1/targets/pc", kAllToken);
  EXPECT_EQ(third.status, 429);
  // Both counted requests were made at this same instant, so a full minute must pass before one of
  // them leaves the window.
  EXPECT_EQ(header(third, "Retry-After"), "60");
  EXPECT_EQ(rate.whole("GET", "/v1/targets/nas", kNasToken).status, 200) << "another token";
}

TEST(RelayService, WrongTokensFromOneAddressAreCutOff) {
  Bench b;
  // Each from a port of its own, as each connection is.
  for (int i = 0; i < kFailuresPerMinute; ++i) {
    EXPECT_EQ(b.whole("GET", "/v1/targets", "nrt_guess", "", "192.0.2.9:" + std::to_string(5000 + i)).status, 401);
  }
  // The 31st request from this address. The 30 before it came from ports 5000 to 5029, so a count
  // that included the port would never have reached the limit.
  EXPECT_EQ(b.whole("GET", "/v1/targets", "nrt_guess", "", "192.0.2.9:6001").status, 429);
  EXPECT_EQ(b.whole("GET", "/v1/targets", kAllToken, "", "192.0.2.9:6002").status, 429)
      << "even a right token from there, for now";
  EXPECT_EQ(b.whole("GET", "/v1/targets", kAllToken, "", "192.0.2.77:1").status, 200) << "another address";
  for (int i = 0; i < kFailuresPerMinute; ++i) b.whole("GET", "/v1/targets", "nrt_guess", "", "[2001:db8::1]:" + std::to_string(i));
  EXPECT_EQ(b.whole("GET", "/v1/targets", kAllToken, "", "[2001:db8::1]:9").status, 429) << "IPv6 likewise";
  b.now += seconds(61);
  EXPECT_EQ(b.whole("GET", "/v1/targets", kAllToken).status, 200);
}

TEST(RelayService, TargetsTheTokenMayWakeWithWhetherTheyAnswer) {
  Bench b;
  b.answer = Sighting{SeenBy::Icmp, 0, 0};
  const auto all = json(b.whole("GET", "/v1/targets", kAllToken));
  ASSERT_EQ(all["targets"].size(), 2u);
  EXPECT_EQ(all["targets"][0]["name"], "nas");
  EXPECT_EQ(all["targets"][0]["state"], "answers");
  EXPECT_EQ(all["targets"][0]["seen_by"], "icmp");
  EXPECT_EQ(all["targets"][0]["checks"], (nlohmann::json{"icmp", "tcp:22"}));
  EXPECT_EQ(all["targets"][1]["name"], "pc");
  EXPECT_EQ(all["targets"][1]["state"], "unknown") << "no address to look at";
  EXPECT_FALSE(all["targets"][1].contains("address"));
  EXPECT_EQ(b.looks, 1);
  const auto mine = json(b.whole("GET", "/v1/targets", kNasToken));
  ASSERT_EQ(mine["targets"].size(), 1u) << "only what this token may wake";
  EXPECT_EQ(b.looks, 1) << "a fresh look is reused";
  // Exactly the 5 seconds a look stays fresh, so at that age it is already stale and the next
  // request looks again.
  b.now += kLookFresh;
  b.answer.reset();
  EXPECT_EQ(json(b.whole("GET", "/v1/targets/nas", kNasToken))["state"], "no-answer");
  EXPECT_EQ(b.looks, 2);
}

TEST(RelayService, AReloadRevokesForNewRequestsOnly) {
  Bench b;
  const auto running = b.ask("POST", "/v1/wake/nas", kNasToken, R"({"wait":0})");
  RelaySettings next = *Bench::settings();
  next.tokens.erase(next.tokens.begin());  // phone revoked
  b.service->reload(std::make_shared<const RelaySettings>(next));
  // This call also drains the queue, so the wake begun above finishes here, after the reload that
  // removed its token.
  EXPECT_EQ(b.whole("GET", "/v1/targets", kNasToken).status, 401);
  b.runWork();
  ASSERT_TRUE(running->has_value());
  EXPECT_EQ((*running)->status, 200) << "the wake it started ends with its answer";
}

}  // namespace
}  // namespace netrouse

namespace netrouse {
namespace {

// The token may come in a wake's body (the Windows client sends it there,
// once it has seen the relay's key); only there, and never beside a header.
TEST(RelayService, ATokenInAWakesBody) {
  Bench b;
  const std::string body = std::string(R"({"token":")") + kNasToken + R"(","wait":0})";
  EXPECT_EQ(b.whole("POST", "/v1/wake/nas", "", body).status, 200);
  EXPECT_EQ(b.wakes.size(), 1u);
  EXPECT_NE(b.audit.back().find("token=phone"), std::string::npos);
  EXPECT_EQ(b.whole("GET", "/v1/targets", "", body).status, 401) << "a GET has no body to carry it";
  // The clock stands still after the first wake, so a request let through here would meet the
  // interval and get 429. The 401 shows that the token was refused first.
  EXPECT_EQ(b.whole("POST", "/v1/wake/nas", "nrt_wrong", body).status, 401) << "the header, when there is one, decides";
  EXPECT_EQ(b.whole("POST", "/v1/wake/nas", "", R"({"token":7})").status, 401);
  EXPECT_EQ(b.wakes.size(), 1u);
}

}  // namespace
}  // namespace netrouse
