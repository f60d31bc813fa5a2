/*
 * Fills small reports by hand, runs the whole of addWindowsChecks on them and compares the checks.
 * Since every step runs each time, most reports set a Windows 11 edition to get one known
 * windows-version pass first, and leave empty the fields whose steps should stay silent. Lists of
 * "id/status/severity" texts fix the order and rule out extra checks; checkByID then picks single
 * checks for their texts. safeCheckID is tested directly with a table.
 */
#include "checks/windows_checks.h"

#include <gtest/gtest.h>

#include "tests/support/checks.h"
#include "tests/support/printers.h"

namespace netrouse {
namespace {

using testing::checkByID;

std::vector<std::string> ids(const Report& r) { return testing::checkIDs(r.checks); }

TEST(SafeCheckID, Cases) {
  // The two-byte letter in "Ä1" gives a single hyphen, which is then cut from the front. "a\xff"
  // and "b" are separate literals because "\xffb" would be read as one hex escape. In the last
  // case blanks, a tab and hyphens in a row shrink to one hyphen.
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
  // The editions cover a match in any case, a Windows that is neither 10 nor 11, and none at all.
  // The last case has no notes either: the evidence is empty, but the check must still appear.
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
    r.windows.edition = c.edition;
    r.windows.version = "V";
    r.windows.build = "B";
    r.windows.notes = c.notes;
    addWindowsChecks(r);
    // Nothing else is filled in, so the identity step alone may add a check, and only one of its
    // two kinds.
    ASSERT_EQ(r.checks.size(), 1u);
    const Check& only = checkByID(r.checks, c.id);
    EXPECT_EQ(only.status, c.status);
    EXPECT_EQ(only.evidence, c.evidence);
    EXPECT_EQ(only.severity, c.status == CheckStatus::Pass ? CheckSeverity::Info : CheckSeverity::Warning);
    // An action is present exactly when the check warns; a pass has nothing to advise.
    EXPECT_EQ(only.action.empty(), c.status == CheckStatus::Pass);
  }
}

TEST(WindowsChecks, SecureBootFastStartupSleepStates) {
  Report r;
  r.windows.edition = "Windows 11";
  r.windows.secureBoot = "True";
  // The capitals show that the state is recognised in any case, while the evidence below repeats
  // the value as it was read.
  r.windows.fastStartup = "ENABLED";
  r.windows.sleepStates = {"    Standby (S3)", "    Hibernate"};
  addWindowsChecks(r);
  EXPECT_EQ(ids(r), (std::vector<std::string>{"windows-version/pass/info", "secure-boot/info/info",
                                              "fast-startup/manual/manual", "sleep-states/info/info"}));
  EXPECT_EQ(checkByID(r.checks, "secure-boot").evidence, "True（Secure Boot 本身不决定 WoL 是否可用）");
  EXPECT_EQ(checkByID(r.checks, "fast-startup").evidence, "HiberbootEnabled=ENABLED");
  EXPECT_FALSE(checkByID(r.checks, "fast-startup").action.empty());
  // The states keep their leading blanks: they are joined as collected, with " | " between them.
  EXPECT_EQ(checkByID(r.checks, "sleep-states").evidence, "    Standby (S3) |     Hibernate");

  // An unread state, whether spelled out or empty, leaves only the windows-version check.
  for (const char* unknown : {"Unknown", "UNKNOWN", ""}) {
    Report q;
    q.windows.edition = "Windows 11";
    q.windows.secureBoot = unknown;
    q.windows.fastStartup = unknown;
    addWindowsChecks(q);
    EXPECT_EQ(q.checks.size(), 1u) << unknown;
  }
  Report d;
  d.windows.edition = "Windows 11";
  // Off still gives a check, with severity manual as when it is on; only the status and the
  // missing action differ.
  d.windows.fastStartup = "disabled";
  addWindowsChecks(d);
  ASSERT_EQ(d.checks.size(), 2u);
  const Check& off = checkByID(d.checks, "fast-startup");
  EXPECT_EQ(off.status, CheckStatus::Info);
  EXPECT_EQ(off.severity, CheckSeverity::Manual);
  EXPECT_EQ(off.action, "");
}

// Makes a Windows 11 report whose interfaces have nothing but a name. enumeratedNames stays empty,
// so a test that needs it has to set it afterwards.
Report adapterReport(std::vector<std::string> names, std::vector<WindowsAdapterReport> rows) {
  Report r;
  r.windows.edition = "Windows 11";
  // The list must exist even when no names are given: an empty list and an absent one are
  // different states of the report.
  r.interfaces.emplace();
  for (auto& n : names) {
    InterfaceReport i;
    i.name = n;
    r.interfaces->push_back(i);
  }
  r.windows.adapters = std::move(rows);
  return r;
}

TEST(WindowsChecks, Adapters) {
  // The rows are filled by position: name, description, status, physical, then fields these checks
  // do not read.
  WindowsAdapterReport virt{"以太网 2", "Hyper-V Virtual Ethernet Adapter", "", "False", "", "", "", "", "", ""};
  // The name differs in case from the interface "Ethernet" and must still match; the IDs below
  // take the interface's spelling.
  WindowsAdapterReport intel{"ethernet", "Intel(R) Ethernet Connection (7) I219-V", "", "True", "", "", "", "", "", ""};
  // A second row for the same name, marked as not physical. If it were used, a physical-Ethernet
  // warning would appear in the list.
  WindowsAdapterReport second{"Ethernet", "", "", "False", "", "", "", "", "", ""};
  // "Wi-Fi" has no row and so gets no check at all, not even a powercfg warning.
  Report r = adapterReport({"Ethernet", "Wi-Fi", "以太网 2"}, {intel, second, virt});
  r.windows.wakeProgrammable = {"Intel(R) Ethernet Connection (7) I219-V"};
  // A device that matches no row here. The list is no longer empty, so both adapters with a row
  // get the warning that they are not armed.
  r.windows.wakeArmed = {"Realtek"};
  addWindowsChecks(r);
  EXPECT_EQ(ids(r), (std::vector<std::string>{
                        "windows-version/pass/info",
                        "powercfg-programmable-Ethernet/pass/info",  // first row only
                        "powercfg-armed-Ethernet/warn/warning",
                        "physical-以太网 2/warn/warning",
                        "powercfg-programmable-以太网 2/warn/warning",
                        "powercfg-armed-以太网 2/warn/warning"}));
  EXPECT_EQ(checkByID(r.checks, "physical-以太网 2").evidence, "Hyper-V Virtual Ethernet Adapter / HardwareInterface=False");
  EXPECT_EQ(checkByID(r.checks, "physical-以太网 2").title, "以太网 2 被 Windows 标记为非物理接口");
  EXPECT_EQ(checkByID(r.checks, "powercfg-programmable-Ethernet").evidence, "Intel(R) Ethernet Connection (7) I219-V");

  // Empty lists give neither pass nor warning; a row without description
  // matches by name alone, and only a whole line.
  WindowsAdapterReport bare{"Ethernet", "", "", "True", "", "", "", "", "", ""};
  Report q = adapterReport({"Ethernet"}, {bare});
  addWindowsChecks(q);
  EXPECT_EQ(q.checks.size(), 1u);
  q = adapterReport({"Ethernet"}, {bare});
  // This line contains the word Ethernet, but not as the whole line, so the adapter counts as not
  // armed.
  q.windows.wakeArmed = {"Intel(R) Ethernet Connection (7) I219-V"};
  addWindowsChecks(q);
  EXPECT_EQ(ids(q).back(), "powercfg-armed-Ethernet/warn/warning");
  q = adapterReport({"Ethernet"}, {bare});
  // The second line is the name once blanks and case are ignored. The evidence is the trimmed
  // "ETHERNET", which shows that the longer line before it was not taken.
  q.windows.wakeArmed = {"Intel(R) Ethernet Connection (7) I219-V", " ETHERNET "};
  addWindowsChecks(q);
  EXPECT_EQ(ids(q).back(), "powercfg-armed-Ethernet/pass/info");
  EXPECT_EQ(q.checks.back().evidence, "ETHERNET");
}

TEST(WindowsChecks, PhysicalAdapterThatNoInterfaceShows) {
  // A NIC bound to a Hyper-V external switch has no IP and is not
  // enumerated; only "vEthernet (...)" is.
  WindowsAdapterReport vswitch{"vEthernet (External)", "Hyper-V Virtual Ethernet Adapter", "", "False",
                               "", "", "", "", "", ""};
  WindowsAdapterReport nic{"Ethernet", "Intel(R) I219-V", "", "True", "", "", "Enabled", "", "", ""};
  // The lower-case "true" counts as physical, so only the name listed below keeps this card out of
  // the checks.
  WindowsAdapterReport wifi{"WLAN", "Intel(R) Wi-Fi 6", "", "true", "", "", "", "", "", ""};
  Report r = adapterReport({"vEthernet (External)"}, {vswitch, nic, wifi});
  // The lower-case "wlan" also shows that the names are compared without regard to case.
  r.enumeratedNames = {"vEthernet (External)", "wlan"};  // WLAN listed, though --interface left it out
  // Added to fix the order: the vendor settings come after the hidden adapters.
  r.firmware.settings = {{"Wake on LAN", "Enabled", "enabled", "s", "vendor-wmi", "", "", ""}};
  addWindowsChecks(r);
  EXPECT_EQ(ids(r), (std::vector<std::string>{"windows-version/pass/info",
                                              "physical-vEthernet (External)/warn/warning",
                                              "hidden-physical-Ethernet/warn/warning",
                                              "bios-setting-wake-on-lan/pass/info"}));
  const Check& hidden = checkByID(r.checks, "hidden-physical-Ethernet");
  EXPECT_EQ(hidden.title, "Ethernet 是物理网卡，但不在系统网络接口列表中");
  // rfind from position 0 returns 0 only for a prefix, so this compares the start of the evidence
  // and leaves the explanation after it open.
  EXPECT_EQ(hidden.evidence.rfind("Intel(R) I219-V / HardwareInterface=True：", 0), 0u);
  EXPECT_NE(hidden.action.find("设备管理器"), std::string::npos);
}

// Not enumerated for another reason than a virtual switch: the status
// tells which, and only Up or Disconnected cards are "hidden".
TEST(WindowsChecks, UnlistedPhysicalAdapterByStatus) {
  // An empty status is treated like Up: the card is still reported as hidden. Disabled is
  // recognised in any case, and Not Present gives no check at all.
  const struct {
    const char* status;
    const char* check;  // "" none
  } cases[] = {
      {"Up", "hidden-physical-Ethernet/warn/warning"},
      {"Disconnected", "hidden-physical-Ethernet/warn/warning"},
      {"", "hidden-physical-Ethernet/warn/warning"},
      {"Disabled", "disabled-physical-Ethernet/warn/warning"},
      {"disabled", "disabled-physical-Ethernet/warn/warning"},
      {"Not Present", ""},
  };
  for (const auto& c : cases) {
    WindowsAdapterReport nic{"Ethernet", "Intel(R) I219-V", c.status, "True", "", "", "", "", "", ""};
    // The report has an interface list with nothing in it, so the card's status alone decides the
    // result.
    Report r = adapterReport({}, {nic});
    addWindowsChecks(r);
    std::vector<std::string> want = {"windows-version/pass/info"};
    if (*c.check) want.push_back(c.check);
    EXPECT_EQ(ids(r), want) << c.status;
  }
  WindowsAdapterReport nic{"Ethernet", "Intel(R) I219-V", "Disabled", "True", "", "", "", "", "", ""};
  Report r = adapterReport({}, {nic});
  addWindowsChecks(r);
  const Check& disabled = checkByID(r.checks, "disabled-physical-Ethernet");
  EXPECT_EQ(disabled.title, "Ethernet 是物理网卡，但在 Windows 中已禁用");
  // The explanation must fit the cause: a disabled card is missing because it is off, not because
  // a virtual switch has taken it over.
  EXPECT_EQ(disabled.evidence.find("Hyper-V"), std::string::npos);
}

TEST(WindowsChecks, BIOSSettings) {
  Report r;
  r.windows.edition = "Windows 11";
  // Seven settings give five checks: the one with status "unknown" and "Boot Order", whose name
  // fits neither rule, are dropped. "ErP Wake Control" reads like a wake setting but is judged as
  // power saving, so being off is a pass. In the second row the seventh field is the choice that
  // turns the setting on.
  r.firmware.settings = {
      {"Deep Sleep", "Enabled", "enabled", "src", "vendor-wmi", "", "", ""},
      {"Wake on LAN", "Disabled", "disabled", "src", "vendor-wmi", "", "Boot to Network", "Disable"},
      {"Wake on LAN", "x", "unknown", "src", "vendor-wmi", "", "", ""},
      {"ErP Wake Control", "Off", "disabled", "src", "vendor-wmi", "", "", ""},
      {"Wake On LAN", "Enabled", "enabled", "root\\hpq\\HP_BIOSSetting", "vendor-wmi", "", "", ""},
      {"wake-on-lan", "Enabled", "enabled", "s", "vendor-wmi", "", "", ""},
      {"Boot Order", "Enabled", "enabled", "s", "vendor-wmi", "", "", ""},
  };
  addWindowsChecks(r);
  EXPECT_EQ(ids(r), (std::vector<std::string>{
                        "windows-version/pass/info", "bios-setting-deep-sleep/fail/critical",
                        "bios-setting-wake-on-lan/fail/critical", "bios-setting-erp-wake-control/pass/info",
                        "bios-setting-wake-on-lan/pass/info", "bios-setting-wake-on-lan/pass/info"}));
  EXPECT_EQ(checkByID(r.checks, "bios-setting-deep-sleep").title, "厂商 BIOS WMI 报告节能断电策略已启用");
  // The maker's own name of the setting, and the choice its class lists.
  EXPECT_EQ(checkByID(r.checks, "bios-setting-deep-sleep").action,
            "进入 BIOS/UEFI 设置，把 “Deep Sleep”（当前 Enabled）改为 “Disabled”，保存后完全关机再测试；这是 src "
            "对该项的称呼，菜单里的名称可能略有不同。");
  // Three settings share this ID, and the last argument picks among them in list order. This is
  // the disabled one; its action names "Boot to Network", the choice given in the row, where Deep
  // Sleep without choices got the plain "Disabled".
  const Check& wakeOff = checkByID(r.checks, "bios-setting-wake-on-lan", 0);
  EXPECT_EQ(wakeOff.title, "厂商 BIOS WMI 报告 WoL 相关设置已禁用");
  EXPECT_EQ(wakeOff.action,
            "进入 BIOS/UEFI 设置，把 “Wake on LAN”（当前 Disabled）改为 “Boot to Network”，保存后完全关机再测试；这是 "
            "src 对该项的称呼，菜单里的名称可能略有不同。");
  EXPECT_EQ(checkByID(r.checks, "bios-setting-erp-wake-control").title, "厂商 BIOS WMI 报告节能断电策略已关闭");
  EXPECT_EQ(checkByID(r.checks, "bios-setting-erp-wake-control").action, "");
  // The second check with the same ID: the spelling "Wake On LAN" gives the same fragment, but the
  // evidence keeps the setting's own name.
  const Check& wakeOn = checkByID(r.checks, "bios-setting-wake-on-lan", 1);
  EXPECT_EQ(wakeOn.title, "厂商 BIOS WMI 报告 WoL 相关设置已启用");
  EXPECT_EQ(wakeOn.evidence, "Wake On LAN=Enabled（root\\hpq\\HP_BIOSSetting）");
  EXPECT_EQ(wakeOn.action, "");
}

}  // namespace
}  // namespace netrouse
