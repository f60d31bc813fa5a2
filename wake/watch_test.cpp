#include "wake/watch.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace netrouse {
namespace {

using std::chrono::milliseconds;

const IPv4 kTarget{10, 0, 0, 9};

// A machine that comes up at `upAtMs`: from then its neighbour entry turns
// reachable once an echo request or a connection asks for its address, it answers echo requests sent after it, and its
// TCP port 22 refuses (an answer) while 80 stays silent.
struct Machine {
  std::int64_t nowMs = 0;
  std::int64_t upAtMs = 1 << 30;
  bool echoDenied = false;
  bool tableBroken = false;
  bool reachableFromStart = false;  // an entry left from before it slept
  std::int64_t lastProbeMs = -1;
  bool up() const { return nowMs >= upAtMs; }
};

class ScriptedEcho : public EchoProbe {
 public:
  explicit ScriptedEcho(Machine& m) : m_(m) {}
  tl::expected<void, std::string> request() override {
    m_.lastProbeMs = m_.nowMs;
    if (m_.up()) pending_ = true;
    return {};
  }
  bool answered() override { return std::exchange(pending_, false); }

 private:
  Machine& m_;
  bool pending_ = false;
};

class ScriptedTcp : public TcpProbe {
 public:
  ScriptedTcp(Machine& m, std::uint16_t port) : m_(m), port_(port), startedMs_(m.nowMs) { m.lastProbeMs = m.nowMs; }
  State poll() override {
    if (port_ == 22 && m_.nowMs >= m_.upAtMs && startedMs_ >= m_.upAtMs) return State::Answered;
    // Port 23: a router on the way refuses it with an ICMP error.
    if (port_ == 23 && m_.nowMs - startedMs_ > 50) return State::RefusedByOther;
    return m_.nowMs - startedMs_ > 500 ? State::Silent : State::Pending;
  }
  std::string refusedBy() const override { return "10.0.0.1"; }

 private:
  Machine& m_;
  std::uint16_t port_;
  std::int64_t startedMs_;
};

WatchSeams seamsFor(Machine& m, bool withEcho = true) {
  WatchSeams s;
  s.now = [&m] { return WatchClock::time_point(milliseconds(m.nowMs)); };
  s.pause = [&m](milliseconds ms) {
    m.nowMs += ms.count();
    return true;
  };
  s.neighbors = [&m]() -> tl::expected<std::vector<NeighborEntry>, std::string> {
    if (m.tableBroken) return tl::unexpected(std::string("Permission denied"));
    const bool reachable = m.reachableFromStart || (m.up() && m.lastProbeMs >= m.upAtMs);
    if (!reachable) return std::vector<NeighborEntry>{{2, {10, 0, 0, 9}, {}, kNudIncomplete}};
    return std::vector<NeighborEntry>{{2, {10, 0, 0, 9}, {2, 0, 0, 0, 0, 9}, kNudReachable}};
  };
  s.openEcho = [&m, withEcho](const IPv4&) -> tl::expected<std::unique_ptr<EchoProbe>, std::string> {
    if (!withEcho || m.echoDenied) return tl::unexpected(std::string("Operation not permitted"));
    return std::make_unique<ScriptedEcho>(m);
  };
  s.startTcp = [&m](const IPv4&, std::uint16_t port) -> tl::expected<std::unique_ptr<TcpProbe>, std::string> {
    return std::make_unique<ScriptedTcp>(m, port);
  };
  return s;
}

WatchOutcome watch(const WatchSeams& s, std::vector<std::uint16_t> ports, std::int64_t waitMs) {
  const auto start = s.now();
  return watchForWake(kTarget, ports, start, start + milliseconds(waitMs), s);
}

TEST(WakeWatch, WhatSeesTheTargetFirst) {
  const struct {
    const char* what;
    std::int64_t upAtMs;
    bool echo;
    bool table;
    std::vector<std::uint16_t> ports;
    std::optional<SeenBy> seen;
    std::int64_t atMs;  // the sighting's time since the first packet
  } cases[] = {
      // The echo request after it came up is answered; the neighbour entry,
      // looked at every 20 ms, turns reachable later in the same tick.
      {"echo", 2500, true, true, {}, SeenBy::Icmp, 3000},
      {"no echo, a silent port: the neighbour entry", 2500, false, true, {80}, SeenBy::Neighbor, 3000},
      {"no echo, no table: a refused port", 2500, false, false, {22}, SeenBy::Tcp, 3000},
      {"a silent port is no answer", 2500, false, false, {80}, std::nullopt, 0},
      {"a router's refusal is no answer", 2500, false, false, {23}, std::nullopt, 0},
      {"never up", 1 << 30, true, true, {22}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    Machine m;
    m.upAtMs = c.upAtMs;
    m.tableBroken = !c.table;
    const WatchOutcome out = watch(seamsFor(m, c.echo), c.ports, 10000);
    ASSERT_EQ(out.seen.has_value(), c.seen.has_value()) << c.what;
    if (c.seen) {
      EXPECT_EQ(out.seen->by, *c.seen) << c.what;
      EXPECT_EQ(out.seen->sinceFirstMs, c.atMs) << c.what;
      if (*c.seen == SeenBy::Tcp) {
        EXPECT_EQ(out.seen->port, 22) << c.what;
      }
    } else {
      EXPECT_GE(m.nowMs, 10000) << c.what << ": watched the whole time";
      EXPECT_LE(m.nowMs, 10000 + kWatchTick.count()) << c.what << ": and no longer";
    }
  }
}

// A refusal another host sent is named, once, and proves nothing.
TEST(WakeWatch, ARefusalFromElsewhereIsNamed) {
  Machine m;
  m.tableBroken = true;
  const WatchOutcome out = watch(seamsFor(m, false), {23}, 3000);
  EXPECT_FALSE(out.seen);
  EXPECT_EQ(std::count(out.notes.begin(), out.notes.end(),
                       "TCP 23 的连接被 10.0.0.1 以 ICMP 错误拒绝，不是目标自己的应答，不算开机"),
            1);
}

// Before sending, the neighbour table does not count: ARP offload answers
// for a sleeping machine.
TEST(WakeWatch, TheCheckBeforeSendingLeavesTheNeighbourTableOut) {
  Machine m;
  m.upAtMs = 0;
  WatchSeams s = seamsFor(m, false);
  const auto start = s.now();
  EXPECT_FALSE(watchForWake(kTarget, {}, start, start + kAwakeCheck, s, false).seen);
  Machine n;
  n.upAtMs = 0;
  EXPECT_TRUE(watchForWake(kTarget, {22}, start, start + kAwakeCheck, seamsFor(n, false), false).seen);
}

// An entry reachable from before the target slept proves nothing.
TEST(WakeWatch, AnAlreadyReachableEntryIsNoSighting) {
  Machine m;
  m.reachableFromStart = true;
  const WatchOutcome out = watch(seamsFor(m, false), {}, 3000);
  EXPECT_FALSE(out.seen);
  EXPECT_EQ(out.notes, (std::vector<std::string>{"ICMP 回显不可用: Operation not permitted"}));
}

TEST(WakeWatch, NotesAndProgress) {
  Machine m;
  m.tableBroken = true;
  WatchSeams s = seamsFor(m);
  std::vector<std::string> lines;
  s.progress = [&](const std::string& line) { lines.push_back(line); };
  const WatchOutcome out = watch(s, {22}, 2500);
  EXPECT_EQ(out.notes, (std::vector<std::string>{"邻居表读不出: Permission denied"}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "等待目标开机 1/2 秒：ICMP 回显、TCP 22");
  EXPECT_EQ(lines[1], "等待目标开机 2/2 秒：ICMP 回显、TCP 22");
  EXPECT_EQ(lines[2], "等待目标开机 2/2 秒：ICMP 回显、TCP 22");
}

TEST(WakeWatch, InterruptEndsTheWait) {
  Machine m;
  WatchSeams s = seamsFor(m);
  s.pause = [&m](milliseconds ms) {
    m.nowMs += ms.count();
    return m.nowMs < 500;
  };
  const WatchOutcome out = watch(s, {}, 10000);
  EXPECT_TRUE(out.interrupted);
  EXPECT_FALSE(out.seen);
}

}  // namespace
}  // namespace netrouse
