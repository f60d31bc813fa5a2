/*
 * Runs collectReport and runDiagnosis against a Windows machine made of lambdas: interface list,
 * addresses, clock, host name, tool runner and packet sender are all scripted. A test takes a
 * Scripted, replaces the seams it cares about, then calls collect() for the bare report or
 * machine() for a full run. The seams are copied when the machine is built, so a change made later
 * does not reach it. Full runs write into strings, and the tests compare exit status, text or
 * parsed JSON, and the number of packets handed to the sender.
 */
#include "app/run.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/windows_machine.h"
#include "collect/collect_report.h"
#include "render/json_writer.h"
#include "tests/support/printers.h"
#include "tests/support/scripted_runner.h"

namespace netrouse {
namespace {

// A Windows machine with scripted interfaces and no tool at all; tests
// change its seams before they build the machine.
struct Scripted {
  Sources sources;
  // Answers each command with no output and an error text, so a test that sets no runner sees a
  // machine on which the tools fail.
  CommandRunner run = [](const std::string& name, const std::vector<std::string>&, const CommandOptions&) {
    return CommandResult{"", "找不到命令 " + name};
  };
  // Stays unset unless a test sets it: inspectTarget hands the sender on only when the request
  // asks for a send.
  DatagramSender send;
  // Passes copies, so one Scripted can build several machines. Lambdas that capture by reference
  // still share the test's counters.
  Machine machine() const { return windowsMachine(sources, run, send); }
  // Holds the machine in a local, so that sources and evidence come from the same build and live
  // through the call. An empty name filters nothing.
  Report collect(std::string_view only = "") const {
    const Machine m = machine();
    return collectReport(only, m.sources, *m.evidence);
  }
};

Scripted scriptedMachine(std::vector<NetInterface> interfaces) {
  Scripted m;
  Sources& s = m.sources;
  s.hostName = [] { return std::optional<std::string>("pc-01"); };
  // 2025-03-01T08:15:30Z, fixed so that two runs of the same machine give equal reports.
  s.now = [] { return UtcTime(std::chrono::seconds(1740816930)); };
  // Captured by value: the parameter is gone by the time the lambda runs.
  s.listInterfaces = [interfaces] {
    return tl::expected<std::vector<NetInterface>, std::string>(interfaces);
  };
  // A list that is present but has no entries, so the interfaces carry no address unless a test
  // replaces this.
  s.interfaceAddresses = [](const NetInterface&) {
    return std::optional<std::vector<AddressEntry>>(std::vector<AddressEntry>{});
  };
  return m;
}

// The enumeration returns an error instead of an empty list. In a full run this ends in a failed
// check, which the strict tests below rely on.
Scripted failingEnumeration() {
  Scripted m = scriptedMachine({});
  m.sources.listInterfaces = []() -> tl::expected<std::vector<NetInterface>, std::string> {
    return tl::unexpected(std::string("route ip+net: getadaptersaddresses: access denied"));
  };
  return m;
}

// Gives an empty result both for a missing list and for a list without entries, so tests that care
// about the difference look at r.interfaces itself.
std::vector<std::string> names(const Report& r) {
  std::vector<std::string> out;
  if (r.interfaces) {
    for (const auto& i : *r.interfaces) out.push_back(i.name);
  }
  return out;
}

// The order is by bytes: capitals come before small letters, so "ethernet" goes last, and
// "Ethernet" stands before the longer "Ethernet 2". The interface numbers 3, 1, 2, 4 play no part
// in it.
TEST(CollectReport, HostIdentityAndSortedInterfaces) {
  Scripted s = scriptedMachine({{3, 1500, "Wi-Fi", {}, 0},
                               {1, 1500, "ethernet", {}, 0},
                               {2, 1500, "Ethernet 2", {}, 0},
                               {4, 1500, "Ethernet", {}, 0}});
  Report r = s.collect();
  EXPECT_EQ(r.host.hostname, "pc-01");
  EXPECT_EQ(r.generatedAt.unixSeconds, 1740816930);
  EXPECT_FALSE(r.host.os.empty());
  EXPECT_FALSE(r.host.arch.empty());
  EXPECT_EQ(names(r), (std::vector<std::string>{"Ethernet", "Ethernet 2", "Wi-Fi", "ethernet"}));
}

TEST(CollectReport, ClockBefore1970) {
  // A Windows clock set before 1970 (FILETIME counts from 1601) gives that
  // time, not one wrapped beyond the year 9999.
  constexpr std::uint64_t k1970 = 11644473600ull * 10000000ull;
  // FILETIME counts 100 ns ticks, 10,000,000 to a second. 5,000,000 ticks before 1970 are half a
  // second, which must come out as 23:59:59.5 of the day before and not be rounded towards 1970.
  // Zero is the start of the FILETIME count itself.
  const struct {
    std::uint64_t fileTime;
    const char* text;
  } cases[] = {
      {k1970 - 5000000, "1969-12-31T23:59:59.5Z"},
      {0, "1601-01-01T00:00:00Z"},
      {k1970 + 17408169301234567ull, "2025-03-01T08:15:30.1234567Z"},
  };
  for (const auto& c : cases) {
    Scripted s = scriptedMachine({});
    s.sources.now = [&] { return fromFileTime(c.fileTime); };
    EXPECT_EQ(formatRFC3339(s.collect().generatedAt), c.text);
  }
}

TEST(CollectReport, InterfaceFilterIsExact) {
  Scripted s = scriptedMachine({{1, 1500, "Ethernet", {}, 0}, {2, 1500, "Wi-Fi", {}, 0}});
  int queried = 0;
  // Counts the address queries, to show that the filter works before an interface is looked into
  // and not on the finished list.
  s.sources.interfaceAddresses = [&](const NetInterface&) {
    ++queried;
    return std::optional<std::vector<AddressEntry>>(std::vector<AddressEntry>{});
  };
  EXPECT_EQ(names(s.collect("Wi-Fi")), std::vector<std::string>{"Wi-Fi"});
  EXPECT_EQ(queried, 1);  // nothing is run for a skipped interface
  // Another case, a trailing blank and a mere prefix all miss. Without a match the list is absent,
  // not empty.
  for (const char* other : {"wi-fi", "Wi-Fi ", "Wi"}) {
    EXPECT_FALSE(s.collect(other).interfaces) << other;
  }
}

// The kernel text and the edition come from the inventory's system
// section, in the one PowerShell start of the run.
TEST(CollectReport, InventoryFillsHostAndKernel) {
  // The kernel text is Version, with " (build N)" added only when Build has a value: 10.0.22631
  // with build 22631 gives both, an empty or absent Build gives the version alone. Output that is
  // empty or no JSON leaves all three fields empty.
  const struct {
    CommandResult result;
    std::string kernel, edition, build;
  } cases[] = {
      {{R"({"Section":"system","Edition":"Microsoft Windows 11 Pro","Version":"10.0.22631","Build":"22631"})",
        std::nullopt},
       "10.0.22631 (build 22631)", "Microsoft Windows 11 Pro", "22631"},
      {{R"({"Section":"system","Edition":"E","Version":"10.0.22631","Build":""})", std::nullopt},
       "10.0.22631", "E", ""},
      // A run that failed after the section still counts for what it sent.
      {{R"({"Section":"system","Edition":"E","Version":"10.0.19045"})", "x: exit status 1"}, "10.0.19045", "E", ""},
      {{"", std::nullopt}, "", "", ""},
      {{"partial", "partial: exit status 1"}, "", "", ""},
  };
  for (const auto& c : cases) {
    Scripted s = scriptedMachine({});
    std::vector<std::string> seen;
    s.run = [&](const std::string& name, const std::vector<std::string>&, const CommandOptions&) {
      seen.push_back(name);
      // The same canned answer goes to bcdedit too; only the order of the program names is checked
      // for that call.
      return c.result;
    };
    Report r = s.collect();
    EXPECT_EQ(r.host.kernel, c.kernel) << c.result.output;
    EXPECT_EQ(r.host.edition, c.edition) << c.result.output;
    EXPECT_EQ(r.host.build, c.build) << c.result.output;
    // The inventory, and bcdedit for the boot mode (no GetFirmwareType here).
    EXPECT_EQ(seen, (std::vector<std::string>{"powershell.exe", "bcdedit"}));
  }
}

// A host name that cannot be read becomes an empty string, and the rest of the report is still
// collected.
TEST(CollectReport, HostNameErrorLeavesItEmpty) {
  Scripted s = scriptedMachine({});
  s.sources.hostName = [] { return std::optional<std::string>(); };
  Report r = s.collect();
  EXPECT_EQ(r.host.hostname, "");
  EXPECT_FALSE(r.interfaces);  // the machine lists none
}

// The error text reaches the report unchanged. No check exists yet at this point, because judging
// starts only with addLocalChecks in runDiagnosis.
TEST(CollectReport, EnumerationFailureEndsThePass) {
  Report r = failingEnumeration().collect();
  EXPECT_FALSE(r.interfaces);
  EXPECT_FALSE(r.firmware.notes);
  EXPECT_EQ(r.interfaceListError, "route ip+net: getadaptersaddresses: access denied");
  EXPECT_TRUE(r.checks.empty());  // collecting judges nothing
}

// The sinks hold a pointer to this object, so it must outlive the Output and stay where it is. The
// out sink returns "", which runDiagnosis takes as "written in full", so later pieces are written
// too.
struct Captured {
  std::string out, err;
  Output sinks() {
    return {[this](std::string_view s) {
              out += s;
              return std::string();
            },
            [this](std::string_view s) { err += s; }};
  }
};

// A report that could not be written whole (a full disk, a closed pipe)
// is status 4 with the reason on standard error, --strict or not.
TEST(RunDiagnosis, AFailedWriteIsNoSuccess) {
  for (bool json : {false, true}) {
    Config c;
    c.json = json;
    // This machine would give status 1 under strict, so a 4 shows that the failed write is decided
    // before the checks are looked at.
    c.strict = true;
    std::string err;
    int writes = 0;
    const Output full{[&](std::string_view) {
                        ++writes;
                        return std::string("No space left on device");
                      },
                      [&](std::string_view t) { err += t; }};
    EXPECT_EQ(runDiagnosis(c, failingEnumeration().machine(), full), 4) << json;
    EXPECT_EQ(err, "netrouse: 报告没有完整写出：No space left on device\n");
    EXPECT_EQ(writes, 1);  // nothing more is written after the first failure
  }
}

TEST(RunDiagnosis, StrictStatusFollowsTheChecks) {
  for (bool json : {false, true}) {
    Config c;
    c.json = json;
    Captured cap;
    EXPECT_EQ(runDiagnosis(c, failingEnumeration().machine(), cap.sinks()), 0);
    c.strict = true;
    Captured strict;
    EXPECT_EQ(runDiagnosis(c, failingEnumeration().machine(), strict.sinks()), 1);
    // Comparing the two outputs works only because the clock is fixed; strict may change the
    // status, not the text.
    EXPECT_EQ(strict.out, cap.out);  // the whole report is written first
    EXPECT_NE(strict.out.find(json ? "\"interfaces\"" : "[FAIL] 无法读取系统网卡"),
              std::string::npos);
    EXPECT_EQ(strict.err, "");
    Captured clean;  // warnings and manual checks only
    // strict is still on here, so the 0 shows that warnings and manual checks do not count as
    // failures.
    EXPECT_EQ(runDiagnosis(c, scriptedMachine({{1, 1500, "eth0", {0, 1, 2, 3, 4, 5}, kFlagUp}}).machine(),
                           clean.sinks()),
              0);
  }
}

// Three runs share one config that grows step by step: no target option, then a MAC with a send,
// then the same send with the MAC taken away. The sender's counter runs across all three.
TEST(RunDiagnosis, TargetStep) {
  Scripted s = scriptedMachine({{1, 1500, "eth0", {0, 1, 2, 3, 4, 5}, kFlagUp | kFlagBroadcast}});
  s.sources.interfaceAddresses = [](const NetInterface&) {
    return std::optional<std::vector<AddressEntry>>(std::vector<AddressEntry>{
        {AddressEntry::Kind::Prefixed, {192, 168, 1, 5}, {255, 255, 255, 0}}});
  };
  int sent = 0;
  s.send = [&](const std::array<std::uint8_t, 4>&, const std::array<std::uint8_t, 4>&, std::uint16_t,
               const std::vector<std::uint8_t>&) {
    ++sent;
    // A default-built expected<void> holds success, so the send counts as done.
    return tl::expected<void, DatagramError>();
  };
  Captured none;
  Config c;
  c.json = true;
  c.port = 7;
  c.interfaceName = "eth0";
  runDiagnosis(c, s.machine(), none.sinks());
  EXPECT_EQ(none.out.find("\"target\""), std::string::npos);  // --port and --interface alone

  c.targetMAC = "00:11:22:33:44:55";
  c.sendWOL = true;
  c.strict = true;
  Captured sent1;
  EXPECT_EQ(runDiagnosis(c, s.machine(), sent1.sinks()), 0);
  EXPECT_EQ(sent, 1);
  auto doc = nlohmann::json::parse(sent1.out);
  const auto& checks = doc["checks"];
  const auto& target = doc["target"]["checks"];
  // Keeps the unsigned index below from wrapping. With 10 checks, 3 of them the target's, the loop
  // compares positions 6, 7 and 8, and the send check is at 9.
  ASSERT_GE(checks.size(), target.size() + 1);
  // The target's checks stand again at the end, then the send check.
  for (std::size_t i = 0; i < target.size(); ++i) {
    EXPECT_EQ(checks[checks.size() - 1 - target.size() + i], target[i]);
  }
  EXPECT_EQ(checks.back()["id"], "send-wol");
  EXPECT_EQ(doc["target"]["send_status"], statusWord(CheckStatus::Pass));

  // A refused send is a failed check, so --strict sees it.
  c.targetMAC = "";
  Captured refused;
  // The send is still asked for, so the target step runs, but without a MAC the sender is not
  // called: the counter stays at 1.
  EXPECT_EQ(runDiagnosis(c, s.machine(), refused.sinks()), 1);
  EXPECT_EQ(sent, 1);
  doc = nlohmann::json::parse(refused.out);
  EXPECT_EQ(doc["target"]["send_message"], "目标 MAC 无效，未发送。");
  EXPECT_EQ(doc["checks"].back()["id"], "send-wol");
  EXPECT_EQ(doc["checks"].back()["status"], "fail");
}

TEST(RunDiagnosis, ExplicitBroadcastNeedsNoInterface) {
  // Only a loopback: no source interface, and none is needed.
  Scripted s = scriptedMachine({{1, 65536, "lo", {}, kFlagUp | kFlagLoopback}});
  int sent = 0;
  s.send = [&](const std::array<std::uint8_t, 4>&, const std::array<std::uint8_t, 4>&, std::uint16_t,
               const std::vector<std::uint8_t>&) {
    ++sent;
    return tl::expected<void, DatagramError>();
  };
  Config c;
  c.targetMAC = "00:11:22:33:44:55";
  c.broadcast = "127.255.255.255";
  c.sendWOL = true;
  Captured out;
  EXPECT_EQ(runDiagnosis(c, s.machine(), out.sinks()), 0);
  EXPECT_EQ(sent, 1);
  // The port is not set in this config, so the expected 9 is the default. The leading line feed
  // makes sure the heading starts a line of its own.
  EXPECT_NE(out.out.find("\n"
                         "目标:\n"
                         "  MAC=00:11:22:33:44:55 (command line)  IP=未提供  VLAN=未提供\n"
                         "  接口=未选定  邻居 MAC=未检测到 状态=未知  广播=127.255.255.255\n"
                         "  发送=PASS: 已向 127.255.255.255:9 发送 1 个 magic packet（目标 00:11:22:33:44:55）。\n"),
            std::string::npos)
      << out.out;
  // One string over both lines also pins their order: the send check follows directly on the
  // target's MAC check.
  EXPECT_NE(out.out.find("\n"
                         "  [PASS] 目标 MAC 可用于生成魔术包: 00:11:22:33:44:55（command line）\n"
                         "  [PASS] WoL 魔术包已发送: 已向 127.255.255.255:9 发送 1 个 magic packet（目标 "
                         "00:11:22:33:44:55）。\n"),
            std::string::npos)
      << out.out;
  // Nothing contradicts the send: no missing interface, no broadcast to add.
  EXPECT_EQ(out.out.find("没有找到用于目标地址的本机接口"), std::string::npos) << out.out;
  EXPECT_EQ(out.out.find("无法推导目标广播地址"), std::string::npos) << out.out;
}

TEST(RunDiagnosis, SilentPowerShellLeavesNoCheckWithoutEvidence) {
  Scripted s = scriptedMachine({{2, 1500, "eth0", {0, 1, 2, 3, 4, 5}, kFlagUp | kFlagBroadcast}});
  // The tool succeeds and prints nothing, unlike the default runner, which reports an error.
  s.run = [](const std::string&, const std::vector<std::string>&, const CommandOptions&) { return CommandResult{"", std::nullopt}; };
  Config c;
  c.json = true;
  Captured out;
  EXPECT_EQ(runDiagnosis(c, s.machine(), out.sinks()), 0);
  const auto doc = nlohmann::json::parse(out.out);
  for (const auto& check : doc["checks"]) {
    // The default "" makes a check without an evidence key fail the same way as one with an empty
    // text.
    EXPECT_FALSE(check.value("evidence", "").empty()) << check.dump();
  }
  EXPECT_EQ(doc["windows"]["notes"], nlohmann::json::array({"Windows PowerShell 没有返回任何内容。"}));
  EXPECT_EQ(doc["interfaces"][0]["wake"]["details"],
            nlohmann::json::array({"无法读取 Windows 网卡电源管理属性；请在设备管理器中核对 Wake on Magic Packet。"}));
}

TEST(RunDiagnosis, JsonFailureWritesNothingToStandardOutput) {
  Scripted s = failingEnumeration();
  // A four-digit year cannot hold this time, so the JSON document cannot be built. The status is 2
  // although strict is on and the enumeration failed, because encoding comes before the strict
  // test.
  s.sources.now = [] { return UtcTime(std::chrono::seconds(253402300800)); };  // year 10000
  Config c;
  c.json = true;
  c.strict = true;
  Captured cap;
  EXPECT_EQ(runDiagnosis(c, s.machine(), cap.sinks()), 2);
  EXPECT_EQ(cap.out, "");
  // rfind with position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(cap.err.rfind("生成 JSON 失败: ", 0), 0u);
  EXPECT_EQ(cap.err.back(), '\n');
}

TEST(RunDiagnosis, JsonDocumentEndsWithOneLineFeed) {
  Config c;
  c.json = true;
  Captured cap;
  EXPECT_EQ(runDiagnosis(c, scriptedMachine({}).machine(), cap.sinks()), 0);
  EXPECT_EQ(cap.out.front(), '{');
  // The line feed is added by runDiagnosis after the encoder's text; one from the encoder as well
  // would make the last two bytes "\n\n".
  EXPECT_EQ(cap.out.substr(cap.out.size() - 2), "}\n");
}

}  // namespace
}  // namespace netrouse
