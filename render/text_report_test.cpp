#include "render/text_report.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(TextReport, MinimalReportWithoutInterfaces) {
  Report r;
  r.Host = {"  ", "windows", "amd64", "", "", ""};
  r.Firmware.WOLSetting = "";
  const char kExpected[] =
      "Netrouse - 远程开机诊断\n"
      "主机:    | 系统: windows/amd64 | 内核: 未知\n"
      "\n"
      "网卡: 没有匹配到接口\n"
      "\n"
      "固件: vendor=未知 version=未知 date=未知 boot=未知 source=未知\n"
      "  固件 WoL 汇总: \n"
      "\n"
      "诊断结论:\n"
      "\n"
      "统计: FAIL=0 WARN=0 MANUAL=0 PASS=0\n";
  EXPECT_EQ(formatReport(r), kExpected);
}

TEST(TextReport, FullReport) {
  Report r;
  r.Host = {"pc", "windows", "amd64", "10.0.22631", "", "22631"};
  r.Windows.Version = "  ";
  r.Windows.FastStartup = "enabled";
  r.Windows.WakeProgrammable = {"Intel(R) Ethernet", "Realtek"};
  r.Windows.WakeArmed = {"Intel(R) Ethernet"};
  InterfaceReport a;
  a.Name = "Ethernet 2";
  a.HardwareAddr = " \t";
  a.MTU = -1;
  a.Addresses = std::vector<AddressReport>{{"10.0.0.5", "10.0.0.5/8", "10.0.0.0/8", "10.255.255.255"},
                                           {"fe80::1", "fe80::1/64", "", ""}};
  a.VLAN.ID = 20;
  a.VLAN.Detected = true;
  a.VLAN.Source = "Get-NetAdapterVlan";
  a.Wake.Support = WakeSupport::Yes;
  a.Wake.Current = WakeState::Enabled;
  a.Wake.Details = {"d1", "d2"};
  InterfaceReport b;
  b.Name = "Wi-Fi";
  b.Flags = {"up", "multicast"};
  b.Gateway = "192.168.1.1";
  b.VLAN.Note = "";
  r.Interfaces = std::vector<InterfaceReport>{a, b};
  r.Firmware.WOLSetting = "not-readable";
  r.Firmware.Vendor = "LENOVO";
  r.Firmware.Settings = {{"WakeOnLAN", "", "unknown", "Lenovo_BiosSetting", "vendor-wmi", "n"}};
  r.Firmware.Notes = std::vector<std::string>{"note"};
  TargetReport t;
  t.VLANID = 0;
  t.SendStatus = CheckStatus::Fail;
  t.SendMessage = "目标 MAC 无效，未发送。";
  r.Target = t;
  using S = CheckStatus;
  using V = CheckSeverity;
  r.Checks = {{.ID = "a", .Status = S::Pass, .Severity = V::Info, .Title = "T1"},
              {.ID = "b", .Status = S::Info, .Severity = V::Info, .Title = "T2", .Evidence = "E2", .Action = "A2"},
              {.ID = "c", .Status = S::Fail, .Severity = V::Critical, .Title = "T3", .Evidence = "E3"},
              {.ID = "d", .Status = S::Manual, .Severity = V::Manual, .Title = "T4", .Evidence = "E4"},
              {.ID = "e", .Status = S::Warn, .Severity = V::Warning, .Title = "T5", .Evidence = "E5"},
              {.ID = "f", .Status = S::Fail, .Severity = V::Info, .Title = "T6", .Evidence = "E6"}};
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
      "      VLAN=未知（）\n"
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
      "  MAC=未知 (未知)  IP=未提供  VLAN=0\n"
      "  接口=未知  邻居 MAC=未检测到 状态=未知  广播=未知\n"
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
      "统计: FAIL=2 WARN=1 MANUAL=1 PASS=1\n";
  EXPECT_EQ(formatReport(r), kExpected);
}

TEST(TextReport, FormatVLAN) {
  VLANReport v;
  v.Note = "说明";
  EXPECT_EQ(formatVLAN(v), "未知（说明）");
  v.ID = 7;  // Detected is not consulted
  v.Parent = "eth0";
  v.Source = "interface-name (inferred)";
  EXPECT_EQ(formatVLAN(v), "7 parent=eth0 [interface-name (inferred)]");
}

TEST(TextReport, PrintWritesWholeLines) {
  Report r;
  std::vector<std::string> writes;
  printReport(r, [&](std::string_view s) { writes.emplace_back(s); });
  ASSERT_FALSE(writes.empty());
  std::string joined;
  for (const auto& w : writes) {
    EXPECT_EQ(w.find('\n'), w.size() - 1) << w;
    joined += w;
  }
  EXPECT_EQ(joined, formatReport(r));
}

}  // namespace
}  // namespace netrouse
