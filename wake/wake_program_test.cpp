/*
 * Runs the whole program, from arguments to exit status, on a machine that exists only in memory.
 * Bench holds its state and what the run produced, and systemOf connects the seams to it. Time
 * moves only when the program pauses, so a wait of thirty seconds ends at once and the times in
 * the report are exact. The fake channel counts packets and the fake echo compares the clock with
 * the moment the target comes up. Tests then look at the status, the two output texts and the
 * counters.
 */
#include "wake/wake_program.h"

#include <gtest/gtest.h>

#include <map>

namespace netrouse {
namespace {

using std::chrono::milliseconds;

// The machine the program runs on: one card, a wire that logs packets, a
// clock moved by the pauses, and a target that answers echo once up.
struct Bench {
  std::int64_t nowMs = 0;
  // About twelve days in milliseconds: the target stays down unless a test sets an earlier time.
  std::int64_t targetUpAtMs = 1 << 30;
  // Affects sending only; opening a channel still succeeds.
  bool sendsFail = false;
  bool listFails = false;
  int opened = 0;
  int packets = 0;
  std::string out, err;
  std::string outFails;  // what a failed write to standard output says; "" none fails
  // Path to content. With the default entry "nas" resolves to a MAC address without further setup.
  std::map<std::string, std::string> files{{"/etc/ethers", "00:11:22:33:44:55 nas\n"}};
};

class BenchChannel : public PacketChannel {
 public:
  explicit BenchChannel(Bench& b) : b_(b) {}
  tl::expected<void, ChannelError> send(const std::vector<std::uint8_t>&) override {
    // Returns before the counter, so packets counts only sends that succeeded.
    if (b_.sendsFail) return tl::unexpected(ChannelError{ChannelError::Kind::Other, "Network is unreachable"});
    ++b_.packets;
    return {};
  }

 private:
  Bench& b_;
};

class BenchEcho : public EchoProbe {
 public:
  explicit BenchEcho(Bench& b) : b_(b) {}
  tl::expected<void, std::string> request() override {
    // Decided by the clock at the moment of the request. A target that comes up later is noticed
    // only by the next request, which sets the exact times expected below.
    pending_ = b_.nowMs >= b_.targetUpAtMs;
    return {};
  }
  // Reading the answer clears it, so one request is answered once at most.
  bool answered() override { return std::exchange(pending_, false); }

 private:
  Bench& b_;
  bool pending_ = false;
};

// The seams keep a reference to the Bench, so it must outlive the returned system. The route,
// probeId and wallClockMs seams stay unset: runWake tests route before calling it and calls the
// other two only for --probe, so a probe test would have to supply them.
WakeSystem systemOf(Bench& b, bool windows = false) {
  WakeSystem s;
  s.windows = windows;
  // An empty path is how the program learns that there is no standard ethers file.
  s.systemEthers = windows ? "" : "/etc/ethers";
  s.readFile = [&b](const std::string& path, std::size_t) -> tl::expected<std::string, ReadError> {
    auto it = b.files.find(path);
    // Missing, not just any error: the program words a missing default file differently from other
    // read failures.
    if (it == b.files.end()) return tl::unexpected(ReadError{ReadProblem::Missing, ""});
    return it->second;
  };
  s.interfaces = [&b]() -> tl::expected<std::vector<WakeInterface>, std::string> {
    if (b.listFails) return tl::unexpected(std::string("Address family not supported"));
    WakeInterface eth0;
    // A single card, so each target costs one packet per round and port.
    eth0.ifc = {2, 1500, "eth0", {2, 0, 0, 0, 0, 1}, kFlagUp | kFlagBroadcast | kFlagMulticast};
    eth0.addresses = {{AddressEntry::Kind::Prefixed, {192, 168, 50, 5}, {255, 255, 255, 0}}};
    return std::vector<WakeInterface>{eth0};
  };
  s.open = [&b](const ChannelSpec&) -> tl::expected<std::unique_ptr<PacketChannel>, ChannelError> {
    ++b.opened;
    return std::make_unique<BenchChannel>(b);
  };
  s.watch.now = [&b] { return WatchClock::time_point(milliseconds(b.nowMs)); };
  s.watch.pause = [&b](milliseconds ms) {
    // The only place where the clock advances. It moves by the full pause and returns at once.
    b.nowMs += ms.count();
    return true;
  };
  // With no neighbours and TCP probes that fail to start, the echo is the only way to see the
  // target awake.
  s.watch.neighbors = [] { return std::vector<NeighborEntry>{}; };
  s.watch.openEcho = [&b](const IPv4&) -> tl::expected<std::unique_ptr<EchoProbe>, std::string> {
    return std::make_unique<BenchEcho>(b);
  };
  s.watch.startTcp = [](const IPv4&, std::uint16_t) -> tl::expected<std::unique_ptr<TcpProbe>, std::string> {
    return tl::unexpected(std::string("unused"));
  };
  s.out = [&b](std::string_view t) {
    // The text is recorded even when the write is reported as failed.
    b.out += t;
    return b.outFails;
  };
  s.err = [&b](std::string_view t) { b.err += t; };
  return s;
}

TEST(WakeProgram, StatusesAndTheirLines) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool windows;
    bool sendsFail;
    bool listFails;
    int status;
    // Rounds times targets: the default of three rounds gives 3 for one target, and two rounds for
    // two targets give 4.
    int packets;
    const char* err;  // the first line of standard error
  } cases[] = {
      {"sent", {"00:11:22:33:44:55"}, false, false, false, 0, 3, ""},
      {"by ethers name", {"--count", "1", "nas"}, false, false, false, 0, 1, ""},
      {"two targets", {"--count", "2", "nas", "02:00:00:00:00:07"}, false, false, false, 0, 4, ""},
      {"dry run sends nothing", {"--dry-run", "nas"}, false, false, false, 0, 0, ""},
      {"bad MAC", {"00:11:22:33:44"}, false, false, false, 2, 0,
       "netrouse-wake: 目标 \"00:11:22:33:44\" 既不是 MAC 地址，也不在 ethers 文件中"},
      {"name not in ethers", {"web"}, false, false, false, 2, 0,
       "netrouse-wake: 目标 \"web\" 既不是 MAC 地址，也不在 ethers 文件中"},
      // No /etc/ethers: the target is the mistake, not the file.
      {"a name and no /etc/ethers", {"nas-without-ethers"}, false, false, false, 2, 0,
       "netrouse-wake: 目标 \"nas-without-ethers\" 不是 MAC 地址，也没有 /etc/ethers 可以按名称查找"},
      {"ethers file missing", {"--ethers", "/nowhere", "nas"}, false, false, false, 2, 0,
       "netrouse-wake: 无法读取 ethers 文件 \"/nowhere\"：文件不存在"},
      {"a name on Windows needs --ethers", {"nas"}, true, false, false, 2, 0,
       "netrouse-wake: Windows 没有标准的 ethers 文件：按名称指定目标时请用 --ethers 给出文件"},
      {"--ethers on Windows", {"--ethers", "/etc/ethers", "nas"}, true, false, false, 0, 3, ""},
      {"unknown interface", {"--interface", "eth9", "nas"}, false, false, false, 2, 0,
       "netrouse-wake: 没有名为 eth9 的接口"},
      {"interfaces unreadable", {"nas"}, false, false, true, 3, 0,
       "netrouse-wake: 无法列出网络接口：Address family not supported"},
      {"every send fails", {"nas"}, false, true, false, 3, 0, ""},
  };
  for (const auto& c : cases) {
    Bench b;
    b.sendsFail = c.sendsFail;
    b.listFails = c.listFails;
    // The table has no column for files, so this case is picked out by its argument.
    if (c.args.size() == 1 && c.args[0] == "nas-without-ethers") {
      b.files.clear();  // no /etc/ethers on this machine
    }
    // Standard error is printed on a mismatch, since it usually names the reason.
    EXPECT_EQ(runWake(c.args, systemOf(b, c.windows)), c.status) << c.what << "\n" << b.err;
    EXPECT_EQ(b.packets, c.packets) << c.what;
    // With no newline find gives npos and substr takes the whole text, so an empty error output
    // compares equal to "". When every send fails it is empty too: that status comes from the
    // report, not from an early end.
    EXPECT_EQ(b.err.substr(0, b.err.find('\n')), c.err) << c.what;
    if (c.status == 2 || c.status == 3) {
      EXPECT_EQ(b.out.find("结果: 已发出"), std::string::npos) << c.what;
    }
  }
}

// Every way a --json run ends gives its one document.
TEST(WakeProgram, EveryEndOfAJsonRunIsADocument) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool listFails;
    int status;
    const char* error;  // as JSON writes it
  } cases[] = {
      {"a name not in ethers", {"--json", "web"}, false, 2, "目标 \\\"web\\\" 既不是 MAC 地址，也不在 ethers 文件中"},
      {"interfaces unreadable", {"--json", "nas"}, true, 3, "无法列出网络接口：Address family not supported"},
  };
  for (const auto& c : cases) {
    Bench b;
    b.listFails = c.listFails;
    EXPECT_EQ(runWake(c.args, systemOf(b)), c.status) << c.what;
    // Compares the whole output, so a second document or stray text would fail as well.
    EXPECT_EQ(b.out, std::string(R"({"sent":[],"result":"not-sent","error":")") + c.error + "\"}\n") << c.what;
  }
}

TEST(WakeProgram, AFailedWriteIsNoSuccess) {
  Bench b;
  b.outFails = "Broken pipe";
  EXPECT_EQ(runWake({"--count", "1", "nas"}, systemOf(b)), 4);
  // Exact equality also shows that the lost report is the only complaint.
  EXPECT_EQ(b.err, "netrouse-wake: 报告没有完整写出：Broken pipe\n");
  EXPECT_EQ(b.packets, 1);  // sent all the same: only the report was lost
}

TEST(WakeProgram, DryRunOpensNoSocket) {
  Bench b;
  // IPv6 adds a second stream, yet neither may open a channel.
  EXPECT_EQ(runWake({"--dry-run", "--ipv6", "nas"}, systemOf(b)), 0);
  EXPECT_EQ(b.opened, 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(b.out.rfind("试运行", 0), 0u) << b.out;
}

TEST(WakeProgram, WaitsForTheAnswer) {
  Bench b;
  // Between two requests: the one at 4400 ms still finds the target down, so the answer comes a
  // second later.
  b.targetUpAtMs = 4500;
  EXPECT_EQ(runWake({"--ip", "192.168.50.9", "--wait", "30", "--json", "nas"}, systemOf(b)), 0);
  // The check before sending until 1200 ms; rounds at 1200, 1300, 1400 ms;
  // the watch from 1400 ms probes each second: the request at 5400 ms is
  // the first after the target came up, 4200 ms after the first packet.
  EXPECT_NE(b.out.find(R"("result":"woke","seen_by":"icmp","time_to_wake_ms":4200})"), std::string::npos) << b.out;

  Bench never;
  WakeSystem watched = systemOf(never);
  std::string shownBeforeTheWait;
  // Keeps the output as it stood at the first progress call that finds any. The check before
  // sending runs with progress switched off, so that call belongs to the long wait.
  watched.watch.progress = [&](const std::string&) {
    if (shownBeforeTheWait.empty()) shownBeforeTheWait = never.out;
  };
  // Run without --json, since a JSON run prints its one document only at the end.
  EXPECT_EQ(runWake({"--ip", "192.168.50.9", "--wait", "5", "nas"}, watched), 1);
  // What was sent is on the screen before the wait begins.
  EXPECT_NE(shownBeforeTheWait.find("已发送 3/3 个"), std::string::npos) << shownBeforeTheWait;
  EXPECT_EQ(shownBeforeTheWait.find("结果"), std::string::npos) << shownBeforeTheWait;
  EXPECT_NE(never.out.find("结果: 5 秒内目标 192.168.50.9 没有应答。\n下一步:\n"), std::string::npos) << never.out;
  // The last round goes out at 1400 ms and the wait is 5000 ms. The upper bound leaves one tick
  // for the step that crosses the deadline.
  EXPECT_GE(never.nowMs, 6400);
  EXPECT_LE(never.nowMs, 6400 + kWatchTick.count());
}

// A target that answers before the first packet is already awake: the
// packets still go, but nothing says they woke it.
// A target named without --ip takes its address from the hosts file.
TEST(WakeProgram, WaitTakesTheAddressFromTheHostsFile) {
  Bench b;
  b.targetUpAtMs = 4500;
  b.files["/etc/hosts"] = "192.168.50.9 nas\n";
  WakeSystem s = systemOf(b);
  // Left empty by systemOf, so a test that needs the hosts file has to name it.
  s.hostsFile = "/etc/hosts";
  EXPECT_EQ(runWake({"--wait", "30", "--json", "nas"}, s), 0);
  // The address is found before the streams are planned, so the plan can use the target's subnet
  // broadcast.
  EXPECT_NE(b.out.find(R"("destination":"192.168.50.255")"), std::string::npos) << b.out;  // its subnet
  EXPECT_NE(b.out.find(R"("result":"woke")"), std::string::npos) << b.out;
  Bench missing;
  WakeSystem m = systemOf(missing);
  // Named but absent from the files: an unreadable hosts file ends like one without the name,
  // before any packet.
  m.hostsFile = "/etc/hosts";
  EXPECT_EQ(runWake({"--wait", "30", "nas"}, m), 2);
  EXPECT_EQ(missing.err, "netrouse-wake: --wait 需要目标的 IPv4 地址：\"nas\" 不在 /etc/hosts 中，请用 --ip 给出\n");
  EXPECT_EQ(missing.packets, 0);
}

TEST(WakeProgram, AlreadyAwakeIsNotWoke) {
  Bench b;
  // Up from the start, so the very first request, made before sending, is answered.
  b.targetUpAtMs = 0;
  EXPECT_EQ(runWake({"--ip", "192.168.50.9", "--wait", "30", "--json", "nas"}, systemOf(b)), 5);
  // All three rounds are still sent, each of 6 + 16 * 6 = 102 bytes without a password.
  EXPECT_NE(b.out.find(R"("count":3,"bytes":102}],"result":"already-awake","seen_by":"icmp"})"), std::string::npos)
      << b.out;
  // The check and the rounds end by 1400 ms at the latest, so a clock past 1500 would mean the 30
  // seconds were waited out.
  EXPECT_LE(b.nowMs, 1500);  // no wait after the packets
  Bench text;
  text.targetUpAtMs = 0;
  EXPECT_EQ(runWake({"--ip", "192.168.50.9", "--wait", "30", "nas"}, systemOf(text)), 5);
  EXPECT_NE(text.out.find("结果: 目标 192.168.50.9 在发送魔术包之前就已应答（ICMP 回显有应答）：它已经开机，无法证明魔术包能唤醒它。"),
            std::string::npos)
      << text.out;
}

TEST(WakeProgram, HelpAndRawOnWindows) {
  Bench b;
  EXPECT_EQ(runWake({"--help"}, systemOf(b)), 0);
  EXPECT_NE(b.err.find("--wait"), std::string::npos);
  // Help goes to standard error and must leave standard output empty.
  EXPECT_EQ(b.out, "");
  Bench w;
  // A name without --ethers would also end with 2 on Windows, so the message is what shows that
  // the option itself was refused, already while parsing.
  EXPECT_EQ(runWake({"--raw", "nas"}, systemOf(w, true)), 2);
  EXPECT_NE(w.err.find("Windows 上不能用 -raw"), std::string::npos) << w.err;
}

}  // namespace
}  // namespace netrouse
