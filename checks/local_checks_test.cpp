/*
 * Pins down the IDs, order, verdicts and Chinese wording that addLocalChecks produces. The tests
 * start from a healthy interface, spoil one or more of its fields, run the checks on a fresh or
 * cleared report, and look up single checks by ID or compare the whole list. Most pass the real
 * Windows checks as the callback, while those that need only the local rows pass an empty lambda.
 * Reports count as Windows ones unless a Linux section is set, which one test does midway. Texts
 * are compared exactly in many places, so a change of wording there needs a change here.
 */
#include "checks/local_checks.h"

#include <gtest/gtest.h>

#include "checks/windows_checks.h"
#include "tests/support/checks.h"
#include "tests/support/printers.h"

namespace netrouse {
namespace {

// An interface that raises no complaint: on its own it yields a single row, the passing support
// check. It is up, has a MAC address and is not loopback, which makes it active, and its address,
// gateway and VLAN fields silence the other checks. A test that spoils one field can therefore put
// any extra row down to that field.
InterfaceReport active(const std::string& name) {
  InterfaceReport i;
  i.name = name;
  i.up = true;
  i.hardwareAddr = "00:11:22:33:44:55";
  i.addresses = std::vector<AddressReport>{{"10.0.0.5", "10.0.0.5/24", "10.0.0.0/24", "10.0.0.255"}};
  i.gateway = "10.0.0.1";
  i.vlan.detected = true;
  // Zero is a valid reading here: detected alone decides whether the VLAN check appears.
  i.vlan.id = 0;
  i.wake.support = WakeSupport::Yes;
  i.wake.current = WakeState::Enabled;
  i.wake.magicPacketSupported = true;
  i.wake.magicPacketEnabled = true;
  // A short marker that shows up at the start of the evidence, where the tests can compare it
  // literally.
  i.wake.source = "S";
  return i;
}

using testing::checkByID;

// Renders the checks as "id/status/severity" in report order, so one comparison covers presence,
// order and verdict together.
std::vector<std::string> ids(const Report& r) { return testing::checkIDs(r.checks); }

// The tail of a full run, in the order addLocalChecks appends it. The Windows rows stand before
// it.
const std::vector<std::string> kClosing = {"bios-wol/manual/manual", "standby-power/manual/manual",
                                           "switch-broadcast/manual/manual"};

// Runs without any interface or filter, which leads to the general "not found" wording and not to
// the list of interface names. The Windows and closing checks must still follow.
TEST(LocalChecks, NoInterfaces) {
  Report r;
  r.windows.edition = "Windows 11";
  addLocalChecks(r, addWindowsChecks);
  std::vector<std::string> want = {"active-interface/fail/critical", "windows-version/pass/info"};
  want.insert(want.end(), kClosing.begin(), kClosing.end());
  EXPECT_EQ(ids(r), want);
  EXPECT_EQ(checkByID(r.checks, "active-interface").evidence, "未发现同时满足 up、非 loopback、有 MAC 地址的接口。");
  // Nothing read is said as such, not as empty fields.
  EXPECT_EQ(checkByID(r.checks, "bios-wol").evidence,
            "未能读取固件识别信息（厂商、版本），系统也没有统一接口返回 BIOS 菜单状态。");
  // The vendor stays blank on purpose: the version must appear alone, without a gap where the
  // vendor would be.
  r.firmware.version = "F12";
  r.firmware.source = "dmi";
  // Needed because addLocalChecks appends; otherwise the report would hold two bios-wol checks,
  // the first with the old evidence.
  r.checks.clear();
  addLocalChecks(r, addWindowsChecks);
  EXPECT_EQ(checkByID(r.checks, "bios-wol").evidence, "已读取固件识别信息：F12（来源 dmi），但系统没有统一接口返回 BIOS 菜单状态。");
}

TEST(LocalChecks, UnlistedInterfacesAreTheOneFinding) {
  Report r;
  // With an edition set the Windows checks would add a windows-version row, as in the test above,
  // so the size check below also shows that the callback was not run.
  r.windows.edition = "Windows 11";
  r.interfaceListError = "route ip+net: getadaptersaddresses: access denied";
  addLocalChecks(r, addWindowsChecks);
  // An ASSERT, so the test stops here when the list is not exactly one check, before the lookup
  // and the comparisons that depend on it.
  ASSERT_EQ(r.checks.size(), 1u);
  const Check& c = checkByID(r.checks, "interfaces");
  EXPECT_EQ(c.status, CheckStatus::Fail);
  EXPECT_EQ(c.severity, CheckSeverity::Critical);
  EXPECT_EQ(c.title, "无法读取系统网卡");
  EXPECT_EQ(c.evidence, "route ip+net: getadaptersaddresses: access denied");
  EXPECT_EQ(c.action, "确认程序有读取网络接口的权限。");
}

// Five interfaces, two of them active. The loopback, the one that is down and the one without a
// MAC address must leave no trace, either as rows or in the count of 2. They stand between and
// after the active ones, so the test also shows that skipping keeps the report order.
TEST(LocalChecks, PerInterfaceRowsInReportOrder) {
  InterfaceReport healthy = active("Ethernet 2");
  InterfaceReport bad = active("以太网");
  bad.wake.current = WakeState::Disabled;
  // A link-local IPv6 address only: the list is not empty, yet the IPv4 check must appear.
  bad.addresses = std::vector<AddressReport>{{"fe80::1", "fe80::1/64", "", ""}};
  bad.gateway = "";
  // A default VLANReport is not detected; the note set next must come through as the evidence.
  bad.vlan = VLANReport{};
  bad.vlan.note = "note";
  InterfaceReport lo = active("lo");
  lo.loopback = true;
  InterfaceReport down = active("down");
  down.up = false;
  InterfaceReport noMac = active("nomac");
  noMac.hardwareAddr = "";
  Report r;
  r.windows.edition = "Windows 11";
  r.firmware.vendor = "Dell Inc.";
  r.firmware.version = "1.2";
  r.firmware.source = "Win32_BIOS";
  r.interfaces = std::vector<InterfaceReport>{healthy, lo, bad, down, noMac};
  addLocalChecks(r, addWindowsChecks);
  // The healthy interface gives one row, the spoiled one four: support, IPv4, gateway and VLAN.
  std::vector<std::string> want = {"active-interface/pass/info",  "wake-Ethernet 2-support/pass/info",
                                   "wake-以太网-support/fail/critical", "wake-以太网-ipv4/warn/warning",
                                   "wake-以太网-gateway/warn/warning", "wake-以太网-vlan/manual/manual",
                                   "windows-version/pass/info"};
  want.insert(want.end(), kClosing.begin(), kClosing.end());
  EXPECT_EQ(ids(r), want);
  EXPECT_EQ(checkByID(r.checks, "active-interface").evidence, "2 个接口处于 up 且有 MAC 地址。");
  EXPECT_EQ(checkByID(r.checks, "wake-Ethernet 2-support").title, "Ethernet 2 驱动支持且已启用 magic packet");
  EXPECT_EQ(checkByID(r.checks, "wake-Ethernet 2-support").evidence, "S 报告 support=yes、current=enabled。");
  // A Windows report gives Windows advice only; Linux evidence, Linux's.
  EXPECT_EQ(checkByID(r.checks, "wake-以太网-support").action,
            "设备管理器 → 网络适配器 → 以太网 → 属性 → 电源管理：勾选“允许此设备唤醒计算机”和“只允许幻数据包唤醒计算机”。"
            "或在管理员 PowerShell 中运行：Set-NetAdapterPowerManagement -Name '以太网' -WakeOnMagicPacket Enabled");
  // Looks through every action, not just the support row, so Linux advice slipping into any other
  // check of this report is caught as well.
  for (const auto& c : r.checks) {
    EXPECT_EQ(c.action.find("ethtool"), std::string::npos) << c.id;
    EXPECT_EQ(c.action.find("Linux"), std::string::npos) << c.id;
  }
  // The presence of the section is what switches the advice, even though it is empty. The same
  // interfaces then get the ethtool command in place of the Device Manager path.
  r.linux = LinuxReport{};
  r.checks.clear();
  addLocalChecks(r, [](Report&) {});
  EXPECT_EQ(checkByID(r.checks, "wake-以太网-support").action,
            "在操作系统网卡电源设置中启用 Wake on Magic Packet；Linux 可尝试 sudo ethtool -s 以太网 wol g。");
  EXPECT_EQ(checkByID(r.checks, "wake-以太网-vlan").evidence, "note");
  EXPECT_EQ(checkByID(r.checks, "bios-wol").evidence, "已读取固件识别信息：Dell Inc. 1.2（来源 Win32_BIOS），但系统没有统一接口返回 BIOS 菜单状态。");
}

// Covers the combinations that give no verdict. Support and state must both be known: Unknown
// support with Enabled is as unconfirmed as Yes with an Unknown state. The interfaces also have no
// address list at all, which must count as no IPv4 and not break the run.
TEST(LocalChecks, SupportRowFiveAndAbsentAddresses) {
  const struct {
    WakeSupport support;
    WakeState current;
  } cases[] = {{WakeSupport::Yes, WakeState::Unknown},
               {WakeSupport::Unknown, WakeState::Enabled},
               {WakeSupport::Unknown, WakeState::Unknown}};
  for (const auto& c : cases) {
    InterfaceReport i = active("eth");
    i.wake.support = c.support;
    i.wake.current = c.current;
    // One detail has a space inside, which shows that the parts are joined with a space and
    // otherwise left as they are.
    i.wake.details = {"a", "b c"};
    i.addresses.reset();
    Report r;
    r.interfaces = std::vector<InterfaceReport>{i};
    addLocalChecks(r, addWindowsChecks);
    const Check& support = checkByID(r.checks, "wake-eth-support");
    EXPECT_EQ(support.status, CheckStatus::Warn);
    EXPECT_EQ(support.severity, CheckSeverity::Warning);
    EXPECT_EQ(support.evidence, "a b c");
    checkByID(r.checks, "wake-eth-ipv4");  // absent addresses: no IPv4
  }
}

// One case per read failure, with the exact title and action expected. None stands for a reading
// that failed without a recorded cause, and must fall back to the general wording.
TEST(LocalChecks, AdviceFitsWhyWakeWasNotRead) {
  const struct {
    WakeReadFailure failure;
    std::string source, title, action;
  } cases[] = {
      {WakeReadFailure::NotOffered, "ethtool", "eth0 的驱动不提供 Wake-on-LAN",
       "换用支持 WoL 的有线网卡或主板网口；虚拟网卡、多数无线网卡和部分 USB 网卡不支持 WoL。"},
      {WakeReadFailure::NeedsPrivilege, "ethtool", "eth0 的 WoL 状态需要 root 权限才能读取", "用 sudo 运行 netrouse。"},
      {WakeReadFailure::NeedsAdministrator, "Get-NetAdapterPowerManagement", "eth0 的 WoL 设置未能读取：需要以管理员身份运行",
       "右键“Windows PowerShell”选择“以管理员身份运行”，再运行 netrouse。"},
      {WakeReadFailure::Other, "ethtool", "eth0 的 WoL 能力无法自动确认", "人工执行 sudo ethtool eth0 查看 Wake-on 一行。"},
      {WakeReadFailure::None, "PowerShell unavailable", "eth0 的 WoL 能力无法自动确认",
       "人工查看 设备管理器 → 网络适配器 → eth0 → 属性 → 电源管理/高级 中的唤醒设置，并确认关机后网口灯仍供电。"},
      {WakeReadFailure::VirtualSwitchHost, "Get-NetAdapter", "eth0 是 Hyper-V 虚拟交换机的主机网卡，未找到它绑定的物理网卡",
       "在 Hyper-V 管理器 → 虚拟交换机管理器 中查看外部交换机绑定的物理网卡；唤醒设置要在那块物理网卡上核对"
       "（设备管理器 → 网络适配器 → 该网卡 → 属性 → 电源管理/高级）。"},
  };
  for (const auto& c : cases) {
    InterfaceReport i = active("eth0");
    // Drops the Yes and Enabled that active() sets. With them the support check would pass, and
    // readFailure would not be looked at.
    i.wake = WakeReport{};
    i.wake.source = c.source;
    i.wake.readFailure = c.failure;
    Report r;
    r.interfaces = std::vector<InterfaceReport>{i};
    addLocalChecks(r, addWindowsChecks);
    const Check& support = checkByID(r.checks, "wake-eth0-support");
    EXPECT_EQ(support.status, CheckStatus::Warn);
    EXPECT_EQ(support.title, c.title);
    EXPECT_EQ(support.action, c.action);
    EXPECT_EQ(support.evidence, "没有读到任何唤醒设置。");  // never empty
  }
}

// A gateway that could not be read is not "no gateway": that would send
// the admin after a routing problem that may not exist.
TEST(LocalChecks, GatewayUnreadIsNotNone) {
  InterfaceReport i = active("eth0");
  i.gateway = "";
  Report none;
  none.interfaces = std::vector<InterfaceReport>{i};
  addLocalChecks(none, addWindowsChecks);
  EXPECT_EQ(checkByID(none.checks, "wake-eth0-gateway").title, "eth0 没有检测到默认网关");

  // The gateway stays empty, so both reports differ in this field alone. The unread text must win
  // over the empty gateway and be passed on unchanged as evidence.
  i.gatewayUnread = "GetAdaptersAddresses: access denied; PowerShell: timed out";
  Report unread;
  unread.interfaces = std::vector<InterfaceReport>{i};
  addLocalChecks(unread, addWindowsChecks);
  const Check& gateway = checkByID(unread.checks, "wake-eth0-gateway");
  EXPECT_EQ(gateway.status, CheckStatus::Warn);
  EXPECT_EQ(gateway.title, "eth0 的默认网关未能读取");
  EXPECT_EQ(gateway.evidence, *i.gatewayUnread);
}

// Windows arming a device lets it wake the machine; the driver's own
// magic-packet setting says whether a magic packet is a reason to. Both
// must hold, so armed never turns a disabled or unsupported setting into a
// pass, and armed with the setting unread is at most a warning.
TEST(LocalChecks, ArmedNeverStandsInForTheDriverSetting) {
  const struct {
    const char* driver;  // the driver's WakeOnMagicPacket as the collector records it; "" unread
    bool armed;
    CheckStatus status;
    const char* title;
  } cases[] = {
      {"Enabled", false, CheckStatus::Pass, "eth0 驱动支持且已启用 magic packet"},
      {"Enabled", true, CheckStatus::Pass, "eth0 驱动支持且已启用 magic packet"},
      {"Disabled", false, CheckStatus::Fail, "eth0 支持 WoL 但当前未启用"},
      {"Disabled", true, CheckStatus::Fail, "eth0 支持 WoL 但当前未启用"},
      {"Not Supported", false, CheckStatus::Fail, "eth0 的驱动不支持 magic packet 唤醒"},
      {"Unsupported", true, CheckStatus::Fail, "eth0 的驱动不支持 magic packet 唤醒"},
      {"", true, CheckStatus::Warn, "eth0 已被 Windows armed，但驱动的 Wake on Magic Packet 设置未读到"},
      {"", false, CheckStatus::Warn, "eth0 的 WoL 能力无法自动确认"},
  };
  for (const auto& c : cases) {
    InterfaceReport i = active("eth0");
    i.wake = WakeReport{};
    // From here the case's driver text is turned into fields. Support is yes throughout, so the
    // verdict hangs on the state and the unsupported flag. For an unread setting the state keeps
    // its default and the result is a warning.
    i.wake.source = "Get-NetAdapterPowerManagement + powercfg";
    // powercfg lists it as programmable in every case.
    i.wake.support = WakeSupport::Yes;
    i.wake.magicPacketSupported = true;
    const std::string driver = c.driver;
    if (driver == "Enabled") {
      i.wake.current = WakeState::Enabled;
      i.wake.magicPacketEnabled = true;
    } else if (driver == "Disabled") {
      i.wake.current = WakeState::Disabled;
    } else if (!driver.empty()) {
      // The unsupported flag must decide although support still says yes; this guards the order of
      // the branches in addSupportCheck.
      i.wake.magicPacketSupported = false;
      i.wake.magicPacketUnsupported = true;
    }
    i.wake.armed = c.armed;
    Report r;
    r.interfaces = std::vector<InterfaceReport>{i};
    addLocalChecks(r, addWindowsChecks);
    const Check& support = checkByID(r.checks, "wake-eth0-support");
    EXPECT_EQ(support.status, c.status) << c.driver << " armed=" << c.armed;
    EXPECT_EQ(support.title, c.title) << c.driver << " armed=" << c.armed;
    // Searches the title as well as the evidence: with the setting unread the word stands in the
    // title, while for a disabled or unsupported setting it stands in the evidence.
    const bool saysArmed = support.evidence.find("armed") != std::string::npos ||
                           support.title.find("armed") != std::string::npos;
    // Where armed and the verdict disagree, the check says why armed did not count.
    EXPECT_EQ(saysArmed, c.armed && c.status != CheckStatus::Pass) << support.evidence;
  }
}

}  // namespace
}  // namespace netrouse

namespace netrouse {
namespace {

// The Windows verdicts beyond the magic packet: shutdown wake off never
// passes, untrusted values neither pass nor fail, the link speed and modern
// standby are said for what they affect.
TEST(LocalChecks, WindowsDriverSettingsAndTrust) {
  using Setting = WakeReport::DriverSetting;
  // Modelled as a driver reports it: the current value in shown and raw form, and the value that
  // would turn it on. The advice for a card in this state must name onDisplay for Device Manager
  // and onValue for PowerShell.
  const Setting s5Off{.role = DriverWakeRole::ShutdownWake, .keyword = "S5WakeOnLan",
                      .displayName = "Shutdown Wake-On-Lan", .displayValue = "Disabled", .registryValue = "0",
                      .on = false, .onValue = "1", .onDisplay = "Enabled"};
  Setting s5On = s5Off;
  s5On.displayValue = "Enabled";
  s5On.registryValue = "1";
  s5On.on = true;
  // Same role as s5Off under another keyword. Both must fail alike, since the verdict goes by the
  // role, while the advice has to name the keyword at hand.
  const Setting pmeOff{.role = DriverWakeRole::ShutdownWake, .keyword = "EnablePME", .displayName = "Enable PME",
                       .displayValue = "Disabled", .registryValue = "0", .on = false, .onValue = "1",
                       .onDisplay = "Enabled"};
  // Here off means that the link slows down at shutdown, and the value that turns it on is 2, not
  // 1. The advice has to take the value from the setting and cannot assume 1.
  const Setting speed{.role = DriverWakeRole::ShutdownLinkSpeed, .keyword = "WolShutdownLinkSpeed",
                      .displayName = "WOL & Shutdown Link Speed", .displayValue = "10 Mbps First", .registryValue = "0",
                      .on = false, .onValue = "2", .onDisplay = "Not Speed Down"};
  const Setting standby{.role = DriverWakeRole::ModernStandbyWake, .keyword = "*ModernStandbyWoLMagicPacket",
                        .displayName = "Modern Standby WoL Magic Packet", .displayValue = "Disabled",
                        .registryValue = "0", .on = false, .onValue = "1", .onDisplay = "Enabled"};
  // The settings vary while the interface stays healthy otherwise. The two untrusted cases differ
  // in state, Enabled and Disabled, yet expect the same warning, because distrust is weighed
  // before the state.
  const struct {
    const char* label;
    WakeState current;
    std::vector<WakeReport::DriverSetting> settings;
    const char* untrusted;
    std::vector<std::string> ids;
    const char* title;
    const char* actionPart;
  } cases[] = {
      {"magic packet on, shutdown wake on", WakeState::Enabled, {s5On}, "", {"wake-eth-support/pass/info"},
       "eth 驱动支持且已启用 magic packet", ""},
      {"magic packet on, Realtek shutdown wake off", WakeState::Enabled, {s5Off}, "", {"wake-eth-support/fail/critical"},
       "eth 已启用 magic packet，但关机后不会被唤醒",
       "设备管理器 → 网络适配器 → Realtek PCIe GbE → 属性 → 高级 → “Shutdown Wake-On-Lan” 选“Enabled”。或在管理员 "
       "PowerShell 中运行：Set-NetAdapterAdvancedProperty -Name 'eth' -RegistryKeyword 'S5WakeOnLan' -RegistryValue 1"},
      {"magic packet on, Intel PME off", WakeState::Enabled, {pmeOff}, "", {"wake-eth-support/fail/critical"},
       "eth 已启用 magic packet，但关机后不会被唤醒", "-RegistryKeyword 'EnablePME' -RegistryValue 1"},
      {"magic packet off, shutdown wake off too", WakeState::Disabled, {s5Off}, "", {"wake-eth-support/fail/critical"},
       "eth 支持 WoL 但当前未启用", "另外驱动的“Shutdown Wake-On-Lan”=“Disabled”（S5WakeOnLan=0） 也已关闭"},
      {"turn-off not allowed", WakeState::Enabled, {}, "AllowComputerToTurnOffDevice=Disabled",
       {"wake-eth-support/warn/warning"}, "eth 的唤醒设置不可信：没有允许计算机关闭此设备",
       "先勾选“允许计算机关闭此设备以节约电源”，再勾选“允许此设备唤醒计算机”和“只允许幻数据包唤醒计算机”"},
      {"greyed out by PnPCapabilities", WakeState::Disabled, {}, "PnPCapabilities=280 (0x118)",
       {"wake-eth-support/warn/warning"}, "eth 的唤醒设置不可信：没有允许计算机关闭此设备", "PnPCapabilities=280（0x118）"},
      {"link speed down", WakeState::Enabled, {speed}, "",
       {"wake-eth-support/pass/info", "wake-eth-shutdown-link/manual/manual"}, "eth 驱动支持且已启用 magic packet", ""},
      {"modern standby off", WakeState::Enabled, {standby}, "",
       {"wake-eth-support/pass/info", "wake-eth-modern-standby/warn/warning"}, "eth 驱动支持且已启用 magic packet", ""},
  };
  for (const auto& c : cases) {
    InterfaceReport i = active("eth");
    i.wake.current = c.current;
    i.wake.magicPacketEnabled = c.current == WakeState::Enabled;
    i.wake.driverSettings = c.settings;
    i.wake.untrustedBecause = c.untrusted;
    // Differs from the interface name so the two can be told apart: the Device Manager path shows
    // this description, the PowerShell command the name "eth".
    i.wake.adapterDescription = "Realtek PCIe GbE";
    Report r;
    r.interfaces = std::vector<InterfaceReport>{i};
    addLocalChecks(r, [](Report&) {});
    std::vector<std::string> wakeIDs;
    for (const auto& id : ids(r)) {
      // rfind with position 0 can match only at the start, so this is a prefix test. It drops the
      // general and closing rows and leaves those of the interface.
      if (id.rfind("wake-eth-", 0) == 0) wakeIDs.push_back(id);
    }
    EXPECT_EQ(wakeIDs, c.ids) << c.label;
    const Check& support = checkByID(r.checks, "wake-eth-support");
    EXPECT_EQ(support.title, c.title) << c.label;
    // Only a part of the action is compared. For an empty part find returns 0, so such a case puts
    // no demand on the action.
    EXPECT_NE(support.action.find(c.actionPart), std::string::npos) << c.label << "\n" << support.action;
  }
  // The link and modern standby say which state they affect.
  InterfaceReport i = active("eth");
  // Both settings on one interface must give two separate checks, neither hiding the other.
  i.wake.driverSettings = {speed, standby};
  Report r;
  r.interfaces = std::vector<InterfaceReport>{i};
  addLocalChecks(r, [](Report&) {});
  EXPECT_NE(checkByID(r.checks, "wake-eth-shutdown-link").evidence.find("关机（S5）后网卡以该速率协商"), std::string::npos);
  EXPECT_NE(checkByID(r.checks, "wake-eth-modern-standby").evidence.find("只影响现代待机（S0 低功耗空闲）"),
            std::string::npos);
}

// Names from the machine stand in the PowerShell lines as literals.
TEST(LocalChecks, AdviceQuotesNames) {
  // Holds the characters that need care in PowerShell. Inside single quotes an apostrophe is
  // doubled, and brackets are wildcards to -Name, so they take a backtick: Bob's [NIC] becomes
  // 'Bob''s `[NIC`]'. The check ID keeps the raw name, as the lookup below shows.
  InterfaceReport i = active("Bob's [NIC]");
  i.wake.current = WakeState::Disabled;
  i.wake.magicPacketEnabled = false;
  Report r;
  r.interfaces = std::vector<InterfaceReport>{i};
  addLocalChecks(r, [](Report&) {});
  EXPECT_NE(checkByID(r.checks, "wake-Bob's [NIC]-support").action.find("-Name 'Bob''s `[NIC`]' -WakeOnMagicPacket"),
            std::string::npos);
}

}  // namespace
}  // namespace netrouse
