#include "report/next_steps.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

using S = CheckStatus;
using V = CheckSeverity;

Check check(const char* id, S status, V severity, const char* action = "") {
  return {.id = id, .status = status, .severity = severity, .title = std::string("T:") + id, .action = action};
}

std::vector<std::string> titles(const std::vector<NextStep>& steps) {
  std::vector<std::string> out;
  for (const auto& s : steps) out.push_back(s.title);
  return out;
}

// The order of fixing: the command line, the card, its settings and the
// system's, the firmware, the path; by severity within each; else as
// listed.
TEST(NextSteps, FailuresInTheOrderToFixThem) {
  using T = std::vector<std::string>;
  const struct {
    const char* what;
    std::vector<Check> checks;
    T fix;
  } cases[] = {
      {"a mistyped MAC before everything the report lists first",
       {check("bios-setting-erp", S::Fail, V::Critical), check("wake-eth0-current", S::Fail, V::Critical),
        check("target-mac", S::Fail, V::Critical)},
       T{"T:target-mac", "T:wake-eth0-current", "T:bios-setting-erp"}},
      {"no usable card before its settings",
       {check("wake-eth0-support", S::Fail, V::Critical), check("active-interface", S::Fail, V::Critical)},
       T{"T:active-interface", "T:wake-eth0-support"}},
      {"the system's settings before the firmware, the path last",
       {check("send-wol", S::Fail, V::Critical), check("bios-wol", S::Fail, V::Warning),
        check("fast-startup", S::Fail, V::Warning)},
       T{"T:fast-startup", "T:bios-wol", "T:send-wol"}},
      {"severity within a stage, then the report's order",
       {check("wake-a-ipv4", S::Fail, V::Warning), check("wake-a-current", S::Fail, V::Critical),
        check("tlp-wol", S::Fail, V::Warning)},
       T{"T:wake-a-current", "T:wake-a-ipv4", "T:tlp-wol"}},
      {"an invalid broadcast is the command line, a VLAN mismatch the path",
       {check("target-vlan", S::Fail, V::Critical), check("broadcast", S::Fail, V::Critical)},
       T{"T:broadcast", "T:target-vlan"}},
  };
  for (const auto& c : cases) {
    Report r;
    r.checks = c.checks;
    EXPECT_EQ(titles(planNextSteps(r).fix), c.fix) << c.what;
  }
}

// Warnings in the same order; manual checks in the report's; passes
// counted; info checks nowhere; an action's first line only.
TEST(NextSteps, WarningsManualAndPasses) {
  Report r;
  r.checks = {check("switch-broadcast", S::Manual, V::Manual, "确认 ACL\n第二行"),
              check("target-subnet", S::Warn, V::Warning, "用 relay"),
              check("bios-wol", S::Manual, V::Manual),
              check("wake-eth0-support", S::Warn, V::Warning, "换网卡\n文件的一行"),
              check("secure-boot", S::Info, V::Info),
              check("active-interface", S::Pass, V::Info)};
  const NextSteps steps = planNextSteps(r);
  EXPECT_TRUE(steps.fix.empty());
  EXPECT_EQ(titles(steps.warn), (std::vector<std::string>{"T:wake-eth0-support", "T:target-subnet"}));
  EXPECT_EQ(steps.warn[0].action, "换网卡");
  EXPECT_EQ(titles(steps.manual), (std::vector<std::string>{"T:switch-broadcast", "T:bios-wol"}));
  EXPECT_EQ(steps.manual[0].action, "确认 ACL");
  EXPECT_EQ(steps.passed, 1);
}

// The path is settled on the target: the listener against the probe, with
// the target's address and MAC where the report has them; a sent packet is
// still to be seen arriving.
TEST(NextSteps, CompanionsSettleThePath) {
  Report r;
  r.checks = {check("switch-broadcast", S::Manual, V::Manual), check("bios-wol", S::Manual, V::Manual),
              check("send-wol", S::Pass, V::Info)};
  // No target: the run is about this machine, the one to be woken.
  InterfaceReport eth;
  eth.name = "eth0";
  eth.up = true;
  eth.hardwareAddr = "02:00:00:00:50:05";
  eth.addresses = std::vector<AddressReport>{{"fe80::1", "fe80::1/64", "", ""},
                                             {"192.168.50.5", "192.168.50.5/24", "192.168.50.0/24", ""}};
  r.interfaces = std::vector<InterfaceReport>{eth};
  NextSteps steps = planNextSteps(r);
  ASSERT_EQ(steps.manual.size(), 3u);
  EXPECT_EQ(steps.manual[0].settle,
            "在这台机器上运行 netrouse-listen --probe，再在发送魔术包的电脑上运行 netrouse-wake --probe --ip "
            "192.168.50.5/24 02:00:00:00:50:05：探测结果说明哪种发送方式能到达这里");
  r.interfaces.reset();
  EXPECT_NE(planNextSteps(r).manual[0].settle.find("--ip 本机IP/前缀长度 本机MAC："), std::string::npos);
  EXPECT_EQ(steps.manual[1].settle, "") << "only a person sees the BIOS menu";
  EXPECT_EQ(steps.manual[2].title, "魔术包是否到达、目标是否醒来");

  TargetReport t;
  t.ip = "192.168.1.20";
  t.ipValid = true;
  t.mac = "00:11:22:33:44:55";
  t.macValid = true;
  r.target = t;
  steps = planNextSteps(r);
  EXPECT_EQ(steps.manual[0].settle,
            "在目标上运行 netrouse-listen --probe，再在本机运行 netrouse-wake --probe --ip 192.168.1.20/前缀长度 "
            "00:11:22:33:44:55：探测结果说明哪种发送方式能到达");
  EXPECT_EQ(steps.manual[2].settle,
            "在目标上运行 netrouse-listen 看魔术包是否到达；或在本机运行 netrouse-wake --ip 192.168.1.20 --wait 120 "
            "00:11:22:33:44:55，看目标是否开机");
}

}  // namespace
}  // namespace netrouse
