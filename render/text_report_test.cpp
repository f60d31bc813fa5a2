/*
 * Pins the wording and layout of the text report. Hand-filled Report values go through
 * formatReport; two tests compare the whole text, so a changed space, label or blank line fails,
 * and others search for the one passage that matters. printReport is checked only against
 * formatReport, so both must yield the same text.
 */
#include "render/text_report.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(TextReport, MinimalReportWithoutInterfaces) {
  Report r;
  // The host name of two spaces is printed as it is, hence the four spaces before the bar, while
  // the empty kernel version becomes 未知.
  r.host = {"  ", "windows", "amd64", "", "", "", std::nullopt};
  r.firmware.wolSetting = "";
  // A windows host without Windows details gets neither the Windows line nor the power section;
  // the cards, the conclusions and the next steps keep their place even when empty.
  const char kExpected[] =
      "Netrouse - 远程开机诊断\n"
      "主机:    | 系统: windows/amd64 | 内核: 未知\n"
      "\n"
      "网卡: 没有匹配到接口\n"
      "\n"
      "固件: vendor=未知 version=未知 date=未知 boot=未知 source=未知\n"
      "\n"
      "诊断结论:\n"
      "\n"
      "下一步: 没有要修正的问题。\n"
      "\n"
      "统计: FAIL=0 WARN=0 MANUAL=0 PASS=0\n";
  EXPECT_EQ(formatReport(r), kExpected);
}

// A run without administrator rights says so under the host line; an
// elevated run or one that could not tell says nothing.
TEST(TextReport, NotElevatedSaidAtTheTop) {
  Report r;
  r.host = {"pc", "windows", "amd64", "", "", "", false};
  // The search string spans the line feed, which pins the notice directly under the host line.
  EXPECT_NE(formatReport(r).find("内核: 未知\n注意: 未以管理员身份运行；"), std::string::npos);
  for (const std::optional<bool> elevated : {std::optional<bool>(), std::optional<bool>(true)}) {
    r.host.elevated = elevated;
    EXPECT_EQ(formatReport(r).find("管理员"), std::string::npos);
  }
}

TEST(TextReport, FullReport) {
  Report r;
  r.host = {"pc", "windows", "amd64", "10.0.22631", "", "22631", std::nullopt};
  // Blanks alone count as missing here and print as 未知版本; the same holds for the MAC address
  // below, which prints as 无.
  r.windows.version = "  ";
  r.windows.fastStartup = "enabled";
  r.windows.wakeProgrammable = {"Intel(R) Ethernet", "Realtek"};
  r.windows.wakeArmed = {"Intel(R) Ethernet"};
  InterfaceReport a;
  a.name = "Ethernet 2";
  a.hardwareAddr = " \t";
  a.mtu = -1;
  a.addresses = std::vector<AddressReport>{{"10.0.0.5", "10.0.0.5/8", "10.0.0.0/8", "10.255.255.255"},
                                           {"fe80::1", "fe80::1/64", "", ""}};
  a.vlan.id = 20;
  a.vlan.detected = true;
  a.vlan.source = "Get-NetAdapterVlan";
  a.wake.support = WakeSupport::Yes;
  a.wake.current = WakeState::Enabled;
  a.wake.details = {"d1", "d2"};
  InterfaceReport b;
  b.name = "Wi-Fi";
  b.flags = {"up", "multicast"};
  b.gateway = "192.168.1.1";
  // An empty note leaves no empty brackets: the line is VLAN=未知.
  b.vlan.note = "";
  r.interfaces = std::vector<InterfaceReport>{a, b};
  r.firmware.wolSetting = "not-readable";
  r.firmware.vendor = "LENOVO";
  // The empty second field prints as 未知, and the sixth, n, does not appear in the line.
  r.firmware.settings = {{"WakeOnLAN", "", "unknown", "Lenovo_BiosSetting", "vendor-wmi", "n", "", ""}};
  r.firmware.notes = std::vector<std::string>{"note"};
  TargetReport t;
  // A VLAN of 0 is a set value and prints as 0, not as missing.
  t.vlanID = 0;
  t.sendStatus = CheckStatus::Fail;
  t.sendMessage = "目标 MAC 无效，未发送。";
  r.target = t;
  using S = CheckStatus;
  using V = CheckSeverity;
  // T6 has the severity Info but the status Fail and still counts as a failure, hence FAIL=2. T2
  // with status Info is in no total and no next step, though its advice is printed.
  r.checks = {{.id = "a", .status = S::Pass, .severity = V::Info, .title = "T1"},
              {.id = "b", .status = S::Info, .severity = V::Info, .title = "T2", .evidence = "E2", .action = "A2"},
              {.id = "c", .status = S::Fail, .severity = V::Critical, .title = "T3", .evidence = "E3"},
              {.id = "d", .status = S::Manual, .severity = V::Manual, .title = "T4", .evidence = "E4"},
              {.id = "e", .status = S::Warn, .severity = V::Warning, .title = "T5", .evidence = "E5"},
              {.id = "f", .status = S::Fail, .severity = V::Info, .title = "T6", .evidence = "E6"}};
  // The numbers run on from the failures into the warnings, 1, 2, then 3, while the manual check
  // gets a box. T1 has no evidence, so its line ends in a colon and a space.
  const char kExpected[] =
      "Netrouse - 远程开机诊断\n"
      "主机: pc | 系统: windows/amd64 | 内核: 10.0.22631\n"
      "Windows: 未知版本 version=未知 build=22631\n"
      "\n"
      "网卡与地址:\n"
      "  - Ethernet 2 [] MAC=无 MTU=-1\n"
      "      IP=10.0.0.5  网段=10.0.0.0/8  广播=10.255.255.255\n"
      "      IP=fe80::1  网段=未知  广播=未知\n"
      "      网关=未检测到\n"
      "      VLAN=20 [Get-NetAdapterVlan]\n"
      "      WoL support=yes current=enabled source=未知\n"
      "      说明: d1\n"
      "      说明: d2\n"
      "  - Wi-Fi [up,multicast] MAC=无 MTU=0\n"
      "      网关=192.168.1.1\n"
      "      VLAN=未知\n"
      "      WoL support=unknown current=unknown source=未知\n"
      "\n"
      "固件: vendor=LENOVO version=未知 date=未知 boot=未知 source=未知\n"
      "  BIOS 设置: WakeOnLAN=未知 status=unknown source=Lenovo_BiosSetting confidence=vendor-wmi\n"
      "  固件说明: note\n"
      "Windows 电源: 快速启动=enabled SecureBoot=未知\n"
      "  powercfg 可编程唤醒设备: Intel(R) Ethernet | Realtek\n"
      "  powercfg 当前 armed 设备: Intel(R) Ethernet\n"
      "\n"
      "目标:\n"
      "  MAC=未知  IP=未提供  VLAN=0\n"
      "  接口=未选定  邻居 MAC=未检测到 状态=未知  广播=未知\n"
      "  发送=FAIL: 目标 MAC 无效，未发送。\n"
      "\n"
      "诊断结论:\n"
      "  [PASS] T1: \n"
      "  [INFO] T2: E2\n"
      "       建议: A2\n"
      "  [FAIL] T3: E3\n"
      "  [MANUAL] T4: E4\n"
      "  [WARN] T5: E5\n"
      "  [FAIL] T6: E6\n"
      "\n"
      "下一步:\n"
      "  先修正这些失败项（按此顺序）:\n"
      "    1. T3\n"
      "    2. T6\n"
      "  再处理这些警告:\n"
      "    3. T5\n"
      "  最后由人确认:\n"
      "    [ ] T4\n"
      "\n"
      "统计: FAIL=2 WARN=1 MANUAL=1 PASS=1\n";
  EXPECT_EQ(formatReport(r), kExpected);
}

// Nothing to fix: one line with what passed and what only a person checks.
TEST(TextReport, NextStepsWithNothingToFix) {
  Report r;
  // Of the two manual checks, planNextSteps gives a settling run only to switch-broadcast, and
  // with no target it names this machine.
  r.checks = {{.id = "active-interface", .status = CheckStatus::Pass, .severity = CheckSeverity::Info, .title = "P"},
              {.id = "bios-wol", .status = CheckStatus::Manual, .severity = CheckSeverity::Manual, .title = "B"},
              {.id = "switch-broadcast", .status = CheckStatus::Manual, .severity = CheckSeverity::Manual, .title = "S"}};
  const std::string text = formatReport(r);
  EXPECT_NE(text.find("\n\n下一步: 没有要修正的问题，1 项检查已通过；只有人能确认的还有 2 项：B；S（路径的确认方法：在这台机器上运行 "
                      "netrouse-listen --probe，"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("能到达这里）。\n\n统计: FAIL=0 WARN=0 MANUAL=2 PASS=1\n"), std::string::npos) << text;
}

TEST(TextReport, FormatVLAN) {
  VLANReport v;
  v.note = "说明";
  EXPECT_EQ(formatVLAN(v), "未知（说明）");
  v.id = 7;  // Detected is not consulted
  // The note is still set but no longer shows once there is an id.
  v.parent = "eth0";
  v.source = "interface-name (inferred)";
  EXPECT_EQ(formatVLAN(v), "7 parent=eth0 [interface-name (inferred)]");
}

TEST(TextReport, PrintWritesWholeLines) {
  Report r;
  std::vector<std::string> writes;
  printReport(r, [&](std::string_view s) { writes.emplace_back(s); });
  ASSERT_FALSE(writes.empty());
  std::string joined;
  for (const auto& w : writes) {
    // The first line feed must be the last character: for ab and a line feed both sides are 2.
    EXPECT_EQ(w.find('\n'), w.size() - 1) << w;
    joined += w;
  }
  EXPECT_EQ(joined, formatReport(r));
}

}  // namespace
}  // namespace netrouse
