#include "checks/windows_checks.h"

#include <gtest/gtest.h>

#include "tests/support/checks.h"
#include "tests/support/printers.h"

namespace netrouse {
namespace {

using testing::checkByID;

std::vector<std::string> ids(const Report& r) { return testing::checkIDs(r.Checks); }

TEST(SafeCheckID, Cases) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Wake On LAN", "wake-on-lan"}, {"  ErP  Ready!!  ", "erp-ready"},
      {"PCIe/PCI Wake", "pcie-pci-wake"}, {"--A--", "a"}, {"Ä1", "1"}, {"唤醒", "unknown"},
      {"!!!", "unknown"}, {"", "unknown"}, {"a\xff" "b", "a-b"}, {"X  y\t--z", "x-y-z"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeCheckID(c.in), c.out) << c.in;
}

TEST(WindowsChecks, Identity) {
  const struct {
    std::string edition;
    std::vector<std::string> notes;
    std::string id;
    CheckStatus status;
    std::string evidence;
  } cases[] = {
      {"Microsoft Windows 11 Pro", {}, "windows-version", CheckStatus::Pass,
       "Microsoft Windows 11 Pro version=V build=B"},
      {"Microsoft WINDOWS 10 Enterprise", {}, "windows-version", CheckStatus::Pass,
       "Microsoft WINDOWS 10 Enterprise version=V build=B"},
      {"Microsoft Windows Server 2022 Standard", {}, "windows-version", CheckStatus::Warn,
       "Microsoft Windows Server 2022 Standard version=V build=B"},
      {"", {"Windows PowerShell 采集失败: 找不到命令 powershell.exe"}, "windows-inventory",
       CheckStatus::Warn, "Windows PowerShell 采集失败: 找不到命令 powershell.exe"},
      {"", {}, "windows-inventory", CheckStatus::Warn, ""},
  };
  for (const auto& c : cases) {
    Report r;
    r.Windows.Edition = c.edition;
    r.Windows.Version = "V";
    r.Windows.Build = "B";
    r.Windows.Notes = c.notes;
    addWindowsChecks(r);
    ASSERT_EQ(r.Checks.size(), 1u);
    const Check& only = checkByID(r.Checks, c.id);
    EXPECT_EQ(only.Status, c.status);
    EXPECT_EQ(only.Evidence, c.evidence);
    EXPECT_EQ(only.Severity, c.status == CheckStatus::Pass ? CheckSeverity::Info : CheckSeverity::Warning);
    EXPECT_EQ(only.Action.empty(), c.status == CheckStatus::Pass);
  }
}

TEST(WindowsChecks, SecureBootFastStartupSleepStates) {
  Report r;
  r.Windows.Edition = "Windows 11";
  r.Windows.SecureBoot = "True";
  r.Windows.FastStartup = "ENABLED";
  r.Windows.SleepStates = {"    Standby (S3)", "    Hibernate"};
  addWindowsChecks(r);
  EXPECT_EQ(ids(r), (std::vector<std::string>{"windows-version/pass/info", "secure-boot/info/info",
                                              "fast-startup/manual/manual", "sleep-states/info/info"}));
  EXPECT_EQ(checkByID(r.Checks, "secure-boot").Evidence, "True（Secure Boot 本身不决定 WoL 是否可用）");
  EXPECT_EQ(checkByID(r.Checks, "fast-startup").Evidence, "HiberbootEnabled=ENABLED");
  EXPECT_FALSE(checkByID(r.Checks, "fast-startup").Action.empty());
  EXPECT_EQ(checkByID(r.Checks, "sleep-states").Evidence, "    Standby (S3) |     Hibernate");

  for (const char* unknown : {"Unknown", "UNKNOWN", ""}) {
    Report q;
    q.Windows.Edition = "Windows 11";
    q.Windows.SecureBoot = unknown;
    q.Windows.FastStartup = unknown;
    addWindowsChecks(q);
    EXPECT_EQ(q.Checks.size(), 1u) << unknown;
  }
  Report d;
  d.Windows.Edition = "Windows 11";
  d.Windows.FastStartup = "disabled";
  addWindowsChecks(d);
  ASSERT_EQ(d.Checks.size(), 2u);
  const Check& off = checkByID(d.Checks, "fast-startup");
  EXPECT_EQ(off.Status, CheckStatus::Info);
  EXPECT_EQ(off.Severity, CheckSeverity::Manual);
  EXPECT_EQ(off.Action, "");
}

Report adapterReport(std::vector<std::string> names, std::vector<WindowsAdapterReport> rows) {
  Report r;
  r.Windows.Edition = "Windows 11";
  r.Interfaces.emplace();
  for (auto& n : names) {
    InterfaceReport i;
    i.Name = n;
    r.Interfaces->push_back(i);
  }
  r.Windows.Adapters = std::move(rows);
  return r;
}

TEST(WindowsChecks, Adapters) {
  WindowsAdapterReport virt{"以太网 2", "Hyper-V Virtual Ethernet Adapter", "", "False", "", "", "", "", "", ""};
  WindowsAdapterReport intel{"ethernet", "Intel(R) Ethernet Connection (7) I219-V", "", "True", "", "", "", "", "", ""};
  WindowsAdapterReport second{"Ethernet", "", "", "False", "", "", "", "", "", ""};
  Report r = adapterReport({"Ethernet", "Wi-Fi", "以太网 2"}, {intel, second, virt});
  r.Windows.WakeProgrammable = {"Intel(R) Ethernet Connection (7) I219-V"};
  r.Windows.WakeArmed = {"Realtek"};
  addWindowsChecks(r);
  EXPECT_EQ(ids(r), (std::vector<std::string>{
                        "windows-version/pass/info",
                        "powercfg-programmable-Ethernet/pass/info",  // first row only
                        "powercfg-armed-Ethernet/warn/warning",
                        "physical-以太网 2/warn/warning",
                        "powercfg-programmable-以太网 2/warn/warning",
                        "powercfg-armed-以太网 2/warn/warning"}));
  EXPECT_EQ(checkByID(r.Checks, "physical-以太网 2").Evidence, "Hyper-V Virtual Ethernet Adapter / HardwareInterface=False");
  EXPECT_EQ(checkByID(r.Checks, "physical-以太网 2").Title, "以太网 2 被 Windows 标记为非物理接口");
  EXPECT_EQ(checkByID(r.Checks, "powercfg-programmable-Ethernet").Evidence, "Intel(R) Ethernet Connection (7) I219-V");

  // Empty lists give neither pass nor warning; a row without description
  // matches by name alone, and only a whole line.
  WindowsAdapterReport bare{"Ethernet", "", "", "True", "", "", "", "", "", ""};
  Report q = adapterReport({"Ethernet"}, {bare});
  addWindowsChecks(q);
  EXPECT_EQ(q.Checks.size(), 1u);
  q = adapterReport({"Ethernet"}, {bare});
  q.Windows.WakeArmed = {"Intel(R) Ethernet Connection (7) I219-V"};
  addWindowsChecks(q);
  EXPECT_EQ(ids(q).back(), "powercfg-armed-Ethernet/warn/warning");
  q = adapterReport({"Ethernet"}, {bare});
  q.Windows.WakeArmed = {"Intel(R) Ethernet Connection (7) I219-V", " ETHERNET "};
  addWindowsChecks(q);
  EXPECT_EQ(ids(q).back(), "powercfg-armed-Ethernet/pass/info");
  EXPECT_EQ(q.Checks.back().Evidence, "ETHERNET");
}

TEST(WindowsChecks, PhysicalAdapterThatNoInterfaceShows) {
  // A NIC bound to a Hyper-V external switch has no IP and is not
  // enumerated; only "vEthernet (...)" is.
  WindowsAdapterReport vswitch{"vEthernet (External)", "Hyper-V Virtual Ethernet Adapter", "", "False",
                               "", "", "", "", "", ""};
  WindowsAdapterReport nic{"Ethernet", "Intel(R) I219-V", "", "True", "", "", "Enabled", "", "", ""};
  WindowsAdapterReport wifi{"WLAN", "Intel(R) Wi-Fi 6", "", "true", "", "", "", "", "", ""};
  Report r = adapterReport({"vEthernet (External)"}, {vswitch, nic, wifi});
  r.EnumeratedNames = {"vEthernet (External)", "wlan"};  // WLAN listed, though --interface left it out
  r.Firmware.Settings = {{"Wake on LAN", "Enabled", "enabled", "s", "vendor-wmi", ""}};
  addWindowsChecks(r);
  EXPECT_EQ(ids(r), (std::vector<std::string>{"windows-version/pass/info",
                                              "physical-vEthernet (External)/warn/warning",
                                              "hidden-physical-Ethernet/warn/warning",
                                              "bios-setting-wake-on-lan/pass/info"}));
  const Check& hidden = checkByID(r.Checks, "hidden-physical-Ethernet");
  EXPECT_EQ(hidden.Title, "Ethernet 是物理网卡，但不在系统网络接口列表中");
  EXPECT_EQ(hidden.Evidence.rfind("Intel(R) I219-V / HardwareInterface=True：", 0), 0u);
  EXPECT_NE(hidden.Action.find("设备管理器"), std::string::npos);
}

TEST(WindowsChecks, BIOSSettings) {
  Report r;
  r.Windows.Edition = "Windows 11";
  r.Firmware.Settings = {
      {"Deep Sleep", "Enabled", "enabled", "src", "vendor-wmi", ""},
      {"Wake on LAN", "Disabled", "disabled", "src", "vendor-wmi", ""},
      {"Wake on LAN", "x", "unknown", "src", "vendor-wmi", ""},
      {"ErP Wake Control", "Off", "disabled", "src", "vendor-wmi", ""},
      {"Wake On LAN", "Enabled", "enabled", "root\\hpq\\HP_BIOSSetting", "vendor-wmi", ""},
      {"wake-on-lan", "Enabled", "enabled", "s", "vendor-wmi", ""},
      {"Boot Order", "Enabled", "enabled", "s", "vendor-wmi", ""},
  };
  addWindowsChecks(r);
  EXPECT_EQ(ids(r), (std::vector<std::string>{
                        "windows-version/pass/info", "bios-setting-deep-sleep/fail/critical",
                        "bios-setting-wake-on-lan/fail/critical", "bios-setting-erp-wake-control/pass/info",
                        "bios-setting-wake-on-lan/pass/info", "bios-setting-wake-on-lan/pass/info"}));
  EXPECT_EQ(checkByID(r.Checks, "bios-setting-deep-sleep").Title, "厂商 BIOS WMI 报告节能断电策略已启用");
  EXPECT_EQ(checkByID(r.Checks, "bios-setting-deep-sleep").Action, "若要使用关机 WoL，进入 BIOS/UEFI 关闭 ErP/Deep Sleep/Deep Power Off；具体语义以主板手册为准。");
  const Check& wakeOff = checkByID(r.Checks, "bios-setting-wake-on-lan", 0);
  EXPECT_EQ(wakeOff.Title, "厂商 BIOS WMI 报告 WoL 相关设置已禁用");
  EXPECT_EQ(wakeOff.Action, "进入 BIOS/UEFI 将该项改为 Enabled；不同厂商可能称为 Wake on LAN、Wake on PME、Resume by LAN 或 PCIe Wake。");
  EXPECT_EQ(checkByID(r.Checks, "bios-setting-erp-wake-control").Title, "厂商 BIOS WMI 报告节能断电策略已关闭");
  EXPECT_EQ(checkByID(r.Checks, "bios-setting-erp-wake-control").Action, "");
  const Check& wakeOn = checkByID(r.Checks, "bios-setting-wake-on-lan", 1);
  EXPECT_EQ(wakeOn.Title, "厂商 BIOS WMI 报告 WoL 相关设置已启用");
  EXPECT_EQ(wakeOn.Evidence, "Wake On LAN=Enabled（root\\hpq\\HP_BIOSSetting）");
  EXPECT_EQ(wakeOn.Action, "");
}

}  // namespace
}  // namespace netrouse
