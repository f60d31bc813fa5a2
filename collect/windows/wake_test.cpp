/*
 * Checks how the wake state of a network adapter is judged from Windows inventory data built in
 * memory. A value such as "Disabled" first goes through applyMagicPacketValue() alone; then
 * wakeFromInventory() picks that value from an adapter's row, adds what the powercfg lists say
 * and, for a Hyper-V host adapter, moves on to the physical one. The administrator test covers the
 * later pass over a finished report, which turns unread results into a reason.
 */
#include "collect/windows/wake.h"

#include <gtest/gtest.h>

#include "tests/support/printers.h"
#include "tests/support/scripted_runner.h"

namespace netrouse {
namespace {


// An unsupported value leaves support and state at unknown instead of turning them into a no. "Not
// enabled" contains the word enabled but must count as a supported setting that is switched off.
TEST(MagicPacketValue, Rule) {
  const struct {
    const char* value;
    const char* support;
    const char* current;
    bool supported, enabled;
  } cases[] = {
      {"Enabled", "yes", "enabled", true, true},
      {"Disabled", "yes", "disabled", true, false},
      {"Not Supported", "unknown", "unknown", false, false},
      {"Unsupported", "unknown", "unknown", false, false},
      {"NotPresent", "unknown", "unknown", false, false},
      {"Not enabled", "yes", "disabled", true, false},
  };
  for (const auto& c : cases) {
    // A fresh report for each case, because an unsupported value writes neither support nor
    // current: in a reused report, the previous case's answers would remain and be taken for this
    // one's.
    WakeReport w;
    applyMagicPacketValue(w, c.value);
    EXPECT_EQ(supportWord(w.support), c.support) << c.value;
    EXPECT_EQ(wakeStateWord(w.current), c.current) << c.value;
    EXPECT_EQ(w.magicPacketSupported, c.supported) << c.value;
    EXPECT_EQ(w.magicPacketEnabled, c.enabled) << c.value;
  }
}

using Texts = std::vector<std::string>;

// An inventory with its adapters section and one row for "Ethernet 2".
WindowsInventory inventoryWith(const std::string& magicPacket, const std::string& property,
                               Texts programmable = {}, Texts armed = {}) {
  WindowsInventory inv;
  // Without this entry wakeFromInventory() stops at once with "PowerShell unavailable" and does
  // not look at the row.
  inv.received.push_back(InventorySection::Adapters);
  InventoryAdapter row;
  row.shown.name = "Ethernet 2";
  row.shown.description = "Realtek PCIe GbE Family Controller";
  row.shown.wakeOnMagicPacket = magicPacket;
  // The driver's property, kept apart from the power management value above. It is read only when
  // that value is empty or unsupported.
  row.magicPacketProperty = property;
  inv.adapters.push_back(row);
  inv.report.adapters.push_back(row.shown);
  inv.report.wakeProgrammable = std::move(programmable);
  inv.report.wakeArmed = std::move(armed);
  return inv;
}

TEST(WakeFromInventory, DriverSettingThenDeviceLists) {
  const std::string kNoValue = "Get-NetAdapterPowerManagement 和驱动的高级属性都没有给出 WakeOnMagicPacket 的值。";
  // With "Not Supported" and property "0", the property replaces the value and the state becomes
  // disabled, yet the details still quote "Not Supported", as they record what power management
  // said. When that value is empty and the property is "1", no detail is written: the first line
  // needs a power management value, and the missing-value line needs both to be empty.
  const struct {
    const char* what;
    WindowsInventory inv;
    const char* support;
    const char* current;
    bool armed, unsupported;
    Texts details;
  } cases[] = {
      {"enabled", inventoryWith("Enabled", ""), "yes", "enabled", false, false, {"WakeOnMagicPacket=Enabled"}},
      // Armed (by the description, case and blanks aside) stands beside the
      // driver's Disabled and never overrides it.
      {"disabled and armed", inventoryWith("Disabled", "", {}, {"  realtek pcie gbe family controller  "}), "yes",
       "disabled", true, false, {"WakeOnMagicPacket=Disabled"}},
      // Another adapter's line that holds the description does not match.
      {"another device armed", inventoryWith("Disabled", "", {}, {"Realtek PCIe GbE Family Controller #2"}), "yes",
       "disabled", false, false, {"WakeOnMagicPacket=Disabled"}},
      // Unsupported in power management: the driver's own property decides.
      {"unsupported, property 0", inventoryWith("Not Supported", "0"), "yes", "disabled", false, false,
       {"WakeOnMagicPacket=Not Supported"}},
      {"unsupported, property localised", inventoryWith("Unsupported", "已启用"), "yes", "enabled", false, false,
       {"WakeOnMagicPacket=Unsupported"}},
      // Unsupported everywhere; being programmable does not make it so.
      {"unsupported, programmable", inventoryWith("Unsupported", "Not Supported", {"Realtek PCIe GbE Family Controller"}),
       "unknown", "unknown", false, true, {"WakeOnMagicPacket=Unsupported"}},
      {"no value, property 1", inventoryWith("", "1"), "yes", "enabled", false, false, {}},
      {"no value, property unsupported", inventoryWith("", "不支持"), "unknown", "unknown", false, true, {}},
      {"nothing", inventoryWith("", ""), "unknown", "unknown", false, false, {kNoValue}},
      // Programmable by the connection name; unread setting, armed: at most a warning later.
      {"unread, programmable and armed", inventoryWith("", "", {"Ethernet 2"}, {"Ethernet 2"}), "yes", "unknown", true,
       false, {kNoValue}},
  };
  for (const auto& c : cases) {
    // Asked in lower case while the row is named "Ethernet 2", so each case also relies on the
    // lookup ignoring case.
    const WakeReport w = wakeFromInventory("ethernet 2", c.inv);
    EXPECT_EQ(w.source, "Get-NetAdapterPowerManagement + powercfg") << c.what;
    EXPECT_EQ(supportWord(w.support), c.support) << c.what;
    EXPECT_EQ(wakeStateWord(w.current), c.current) << c.what;
    EXPECT_EQ(w.armed, c.armed) << c.what;
    EXPECT_EQ(w.magicPacketUnsupported, c.unsupported) << c.what;
    // Compares the whole list, so an extra line or a changed order fails too.
    EXPECT_EQ(w.details, c.details) << c.what;
  }
}

TEST(WakeFromInventory, PatternAndAdvancedPropertiesAreShown) {
  // The property "0" plays no part here: "Disabled" is a usable value, so the driver's property is
  // not consulted.
  WindowsInventory inv = inventoryWith("Disabled", "0");
  inv.adapters[0].shown.wakeOnPattern = "Enabled";
  inv.adapters[0].shown.advancedWakeProperty = "Wake on Magic Packet=Disabled";
  EXPECT_EQ(wakeFromInventory("Ethernet 2", inv).details,
            (Texts{"WakeOnMagicPacket=Disabled", "WakeOnPattern=Enabled", "高级属性: Wake on Magic Packet=Disabled"}));
}

TEST(WakeFromInventory, WithoutARowOrWithoutTheAdapterSection) {
  // "Wi-Fi" stands in both powercfg lists but has no row. The function returns before it reads
  // those lists, so armed stays false and a device line alone proves nothing.
  WakeReport w = wakeFromInventory("Wi-Fi", inventoryWith("Enabled", "", {"Wi-Fi"}, {"Wi-Fi"}));
  EXPECT_EQ(w.source, "Get-NetAdapter");
  EXPECT_EQ(w.current, WakeState::Unknown);
  EXPECT_FALSE(w.armed);
  EXPECT_EQ(w.details, Texts{"Get-NetAdapter -IncludeHidden 没有列出该接口，读不到它的唤醒设置；请在设备管理器中核对 "
                             "Wake on Magic Packet。"});
  // An empty inventory has not received the adapters section, which is tested before the row
  // lookup. That keeps "could not ask" apart from "asked, and not listed".
  w = wakeFromInventory("Ethernet 2", WindowsInventory{});
  EXPECT_EQ(w.source, "PowerShell unavailable");
  EXPECT_EQ(w.details, Texts{"无法读取 Windows 网卡电源管理属性；请在设备管理器中核对 Wake on Magic Packet。"});
}

// Without administrator rights, wake that stayed unread is marked as
// needing them, and so is an Unsupported (Get-NetAdapterPowerManagement
// needs elevation: a standard user's Unsupported is no driver's verdict);
// what was read stands.
TEST(AdapterEvidence, UnreadWakeNeedsAnAdministrator) {
  // The others are copied from this one, so each differs only in what is set on it below, and
  // their wake starts out unread.
  InterfaceReport unread;
  unread.name = "Ethernet";
  InterfaceReport read = unread;
  read.name = "Ethernet 2";
  applyMagicPacketValue(read.wake, "Disabled");
  InterfaceReport unsupported = unread;
  unsupported.name = "vEthernet";
  applyMagicPacketValue(unsupported.wake, "Not Supported");
  InterfaceReport loopback = unread;
  loopback.name = "Loopback";
  loopback.loopback = true;
  Report r;
  // The report holds copies. The results must be read back through r, since the local variables
  // are not changed by the call.
  r.interfaces = std::vector<InterfaceReport>{unread, read, unsupported, loopback};
  markUnreadForAdministrator(r);
  EXPECT_EQ((*r.interfaces)[0].wake.readFailure, WakeReadFailure::NeedsAdministrator);
  EXPECT_EQ((*r.interfaces)[1].wake.readFailure, WakeReadFailure::None);
  EXPECT_EQ((*r.interfaces)[2].wake.readFailure, WakeReadFailure::NeedsAdministrator);
  // The flag has to be cleared as well as the failure set, or the report would still carry the
  // Unsupported as the driver's word.
  EXPECT_FALSE((*r.interfaces)[2].wake.magicPacketUnsupported);
  // Its wake is just as unread as the first one's; it is passed over only because it is a loopback
  // interface.
  EXPECT_EQ((*r.interfaces)[3].wake.readFailure, WakeReadFailure::None);
}

}  // namespace
}  // namespace netrouse

namespace netrouse {
namespace {

// physical is text, not a bool. It is compared with "true" without regard to case, so "True"
// counts as physical.
InventoryAdapter adapterRow(const std::string& name, const std::string& description, const std::string& physical,
                            const std::string& magicPacket) {
  InventoryAdapter a;
  a.shown.name = name;
  a.shown.description = description;
  a.shown.physical = physical;
  a.shown.wakeOnMagicPacket = magicPacket;
  return a;
}

// A Hyper-V switch's host adapter reports Unsupported; the physical adapter
// bound to the switch is the one that wakes, and its settings count.
TEST(WakeFromInventory, HyperVHostAdapterTakesItsPhysicalAdapter) {
  WindowsInventory inv;
  inv.received.push_back(InventorySection::Adapters);
  for (const auto& a : {adapterRow("vEthernet (External)", "Hyper-V Virtual Ethernet Adapter", "False", "Unsupported"),
                        adapterRow("Ethernet", "Intel(R) Ethernet Connection I219-V", "True", "Disabled"),
                        adapterRow("Ethernet 2", "Realtek PCIe GbE Family Controller", "True", "Enabled")}) {
    inv.adapters.push_back(a);
    inv.report.adapters.push_back(a.shown);
  }
  // By the switch's name.
  inv.virtualSwitches = {{"External", "External", "Intel(R) Ethernet Connection I219-V"}};
  // "External" is cut from between "vEthernet (" and ")", the switch of that name gives the bound
  // description, and the row with that description is "Ethernet".
  WakeReport w = wakeFromInventory("vEthernet (External)", inv);
  EXPECT_EQ(w.wokenThrough, "Ethernet");
  EXPECT_EQ(w.virtualSwitch, "External");
  // Disabled can only have come from "Ethernet": the host's own row says Unsupported and "Ethernet
  // 2" says Enabled.
  EXPECT_EQ(w.current, WakeState::Disabled);
  EXPECT_FALSE(w.magicPacketUnsupported);
  EXPECT_EQ(w.adapterDescription, "Intel(R) Ethernet Connection I219-V");
  // rfind with position 0 tests for a prefix. The explanation must be the first detail, because
  // the physical adapter's own details follow it.
  EXPECT_EQ(w.details.at(0).rfind("这是 Hyper-V 虚拟交换机 External 的主机网卡；魔术包由绑定的物理网卡 Ethernet", 0), 0u);
  // Without Get-VMSwitch: the one physical adapter bound to a switch.
  inv.virtualSwitches.clear();
  // This list holds adapter names, unlike the switch entries above, which point to their adapter
  // by description.
  inv.switchBound = {"Ethernet 2"};
  w = wakeFromInventory("vEthernet (External)", inv);
  EXPECT_EQ(w.wokenThrough, "Ethernet 2");
  EXPECT_EQ(w.current, WakeState::Enabled);
  // Two bound: which one is not known, and nothing is failed.
  inv.switchBound = {"Ethernet 2", "Ethernet"};
  w = wakeFromInventory("vEthernet (External)", inv);
  EXPECT_EQ(w.wokenThrough, "");
  EXPECT_EQ(w.readFailure, WakeReadFailure::VirtualSwitchHost);
  // The host's own Unsupported is never applied, as the function returns before it reaches the
  // row's values. The failure reason set here also makes markUnreadForAdministrator() leave the
  // report alone.
  EXPECT_FALSE(w.magicPacketUnsupported);
}

// The driver settings beside the magic packet reach the record.
TEST(WakeFromInventory, DriverSettingsAndTrust) {
  WindowsInventory inv = inventoryWith("Enabled", "");
  inv.adapters[0].shown.powerManagement = "Disabled";
  // The third field is the keyword by which a property is found; the first is the name shown to
  // the user.
  inv.adapters[0].properties = {{"Shutdown Wake-On-Lan", "Disabled", "S5WakeOnLan", "0"},
                                {"Wake on Magic Packet", "Enabled", "*WakeOnMagicPacket", "1"}};
  const WakeReport w = wakeFromInventory("Ethernet 2", inv);
  // Only S5WakeOnLan is expected here, because the magic packet property is reported through the
  // wake state and magicPacketProperty instead.
  ASSERT_EQ(w.driverSettings.size(), 1u);
  EXPECT_EQ(w.driverSettings[0].on, false);
  EXPECT_EQ(w.untrustedBecause, "AllowComputerToTurnOffDevice=Disabled");
  EXPECT_EQ(w.magicPacketProperty, "Wake on Magic Packet");
  EXPECT_EQ(w.adapterDescription, "Realtek PCIe GbE Family Controller");
}

}  // namespace
}  // namespace netrouse
