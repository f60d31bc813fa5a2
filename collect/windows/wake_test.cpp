#include "collect/windows/wake.h"

#include <gtest/gtest.h>

#include "tests/support/printers.h"
#include "tests/support/scripted_runner.h"

namespace netrouse {
namespace {

using testing::fixture;
using testing::ScriptedRunner;

const std::string kPower = "Get-NetAdapterPowerManagement";
const std::string kFallback = "-RegistryKeyword '*WakeOnMagicPacket*'";
const std::string kListing = "PMARPOffload";

std::string powerOutput(const std::string& value) {
  return "Name              : Ethernet 2\r\nWakeOnMagicPacket : " + value +
         "\r\nWakeOnPattern     : Enabled";
}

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
    WakeReport w;
    applyMagicPacketValue(w, c.value);
    EXPECT_EQ(supportWord(w.support), c.support) << c.value;
    EXPECT_EQ(wakeStateWord(w.current), c.current) << c.value;
    EXPECT_EQ(w.magicPacketSupported, c.supported) << c.value;
    EXPECT_EQ(w.magicPacketEnabled, c.enabled) << c.value;
  }
}

std::vector<std::string> queries(const ScriptedRunner& r) {
  std::vector<std::string> out;
  for (const auto& c : r.calls) {
    if (c.name == "powercfg") {
      out.push_back("powercfg " + c.args[1]);
    } else if (c.script().find(kPower) != std::string::npos) {
      out.push_back("power");
    } else if (c.script().find(kFallback) != std::string::npos) {
      out.push_back("fallback");
    } else if (c.script().find(kListing) != std::string::npos) {
      out.push_back("listing");
    }
  }
  return out;
}

// One interface of a run: powercfg's lists first (once per run), then the
// interface's own queries.
WakeReport detectOne(const std::string& name, ScriptedRunner& r) {
  const WakeDeviceLists lists = readWakeDeviceLists(r.runner());
  return detectWake(name, r.runner(), lists);
}

TEST(DetectWake, EnabledNeedsNoFallback) {
  ScriptedRunner r;
  r.onPowerShell(kPower, powerOutput("Enabled"));
  WakeReport w = detectOne("Ethernet 2", r);
  EXPECT_EQ(w.support, WakeSupport::Yes);
  EXPECT_EQ(w.current, WakeState::Enabled);
  EXPECT_TRUE(w.magicPacketSupported && w.magicPacketEnabled);
  EXPECT_EQ(w.source, "Get-NetAdapterPowerManagement");
  EXPECT_EQ(w.raw, powerOutput("Enabled"));
  EXPECT_TRUE(w.details.empty());
  EXPECT_EQ(queries(r), (std::vector<std::string>{"powercfg wake_programmable", "powercfg wake_armed", "power", "listing"}));
  EXPECT_EQ(r.calls[2].script(),  // after powercfg's two lists
            "$ErrorActionPreference='SilentlyContinue'; $p=Get-NetAdapterPowerManagement -Name "
            "'Ethernet 2'; if($p){$p | Format-List "
            "Name,WakeOnMagicPacket,WakeOnPattern,AllowComputerToTurnOffDevice}");
}

TEST(DetectWake, DisabledThenArmedByPowercfg) {
  ScriptedRunner r;
  r.onPowerShell(kPower, fixture("Get-NetAdapterPowerManagement.txt"));
  // Both lists failed but printed: what they printed still counts.
  r.on("powercfg", "wake_armed",
       {"Ethernet 2 (Realtek)\r\n  Ethernet 2 \r\nHID Keyboard", "HID Keyboard: exit status 1"});
  // Answered; the line only holds the name, so it is another device.
  r.on("powercfg", "wake_programmable", {"Intel(R) Ethernet 2 Connection", "x: exit status 1"});
  WakeReport w = detectOne("ethernet 2", r);
  // Armed is recorded beside the driver's Disabled and never overrides it.
  EXPECT_EQ(w.support, WakeSupport::Yes);
  EXPECT_EQ(w.current, WakeState::Disabled);
  EXPECT_TRUE(w.magicPacketSupported);
  EXPECT_FALSE(w.magicPacketEnabled);
  EXPECT_TRUE(w.armed);
  EXPECT_EQ(w.details, std::vector<std::string>{"powercfg 当前已 armed: Ethernet 2"});
}

TEST(DetectWake, UnsupportedThenListing) {
  ScriptedRunner r;
  r.onPowerShell(kPower, powerOutput("Not Supported"));
  r.onPowerShell(kListing, fixture("Get-NetAdapterAdvancedProperty-wake.txt"));
  WakeReport w = detectOne("Ethernet 2", r);
  // The magic-packet property's display value (Disabled) decides.
  EXPECT_EQ(w.support, WakeSupport::Yes);
  EXPECT_EQ(w.current, WakeState::Disabled);
  EXPECT_TRUE(w.magicPacketSupported);
  EXPECT_FALSE(w.magicPacketEnabled);
  EXPECT_EQ(w.raw, powerOutput("Not Supported") + "\n" +
                       fixture("Get-NetAdapterAdvancedProperty-wake.txt"));
  EXPECT_EQ(queries(r), (std::vector<std::string>{"powercfg wake_programmable", "powercfg wake_armed", "power", "listing"}));
}

TEST(DetectWake, ListingReadsOnlyTheMagicPacketProperty) {
  const struct {
    const char* listing;
    WakeState current;
  } cases[] = {
      // ARP offload listed first must not speak for the magic packet.
      {"DisplayName     : ARP Offload\r\nDisplayValue    : Enabled\r\nRegistryKeyword : *PMARPOffload\r\n"
       "\r\nDisplayName     : Wake on Magic Packet\r\nDisplayValue    : Not Supported\r\n"
       "RegistryKeyword : *WakeOnMagicPacket\r\n",
       WakeState::Unknown},
      {"DisplayName     : ARP Offload\r\nDisplayValue    : Enabled\r\nRegistryKeyword : *PMARPOffload",
       WakeState::Unknown},
      {"DisplayName : Wake on pattern match\nDisplayValue : Disabled\nRegistryKeyword : *WakeOnPattern\n\n"
       "DisplayName : Wake on Magic Packet\nDisplayValue : Enabled\nRegistryKeyword : *wakeonmagicpacket\n",
       WakeState::Enabled},
  };
  for (const auto& c : cases) {
    ScriptedRunner r;
    r.onPowerShell(kPower, powerOutput("Not Supported"));
    r.onPowerShell(kListing, c.listing);
    EXPECT_EQ(detectOne("Ethernet 2", r).current, c.current) << c.listing;
  }
}

TEST(DetectWake, LocalisedValuesAndTheRegistryValue) {
  // Chinese drivers localise the display value; the registry value of the
  // standardised keyword is 1 or 0 whatever the language.
  const struct {
    const char* listing;
    WakeState current;
  } cases[] = {
      {"DisplayName     : 魔术封包唤醒\r\nDisplayValue    : 已启用\r\nRegistryKeyword : *WakeOnMagicPacket\r\n"
       "RegistryValue   : {1}\r\n",
       WakeState::Enabled},
      {"DisplayName     : 魔术封包唤醒\r\nDisplayValue    : 某值\r\nRegistryKeyword : *WakeOnMagicPacket\r\n"
       "RegistryValue   : {0}\r\n",
       WakeState::Disabled},
      {"DisplayName     : Wake on Magic Packet\r\nDisplayValue    : Enabled\r\n"
       "RegistryKeyword : *WakeOnMagicPacket\r\nRegistryValue   : {0}\r\n",
       WakeState::Disabled},  // the registry value decides
      {"DisplayValue : 已启用\nRegistryKeyword : *WakeOnMagicPacket\n", WakeState::Enabled},
      {"DisplayValue : 开启\nRegistryKeyword : *WakeOnMagicPacket\n", WakeState::Enabled},
      {"DisplayValue : 已禁用\nRegistryKeyword : *WakeOnMagicPacket\n", WakeState::Disabled},
      {"DisplayValue : 不支持\nRegistryKeyword : *WakeOnMagicPacket\n", WakeState::Unknown},
      {"DisplayValue : Enabled\nRegistryKeyword : *WakeOnMagicPacket\nRegistryValue : {2}\n",
       WakeState::Enabled},  // not 1 or 0: the display value
  };
  for (const auto& c : cases) {
    ScriptedRunner r;
    r.onPowerShell(kPower, powerOutput("Not Supported"));
    r.onPowerShell(kListing, c.listing);
    EXPECT_EQ(detectOne("Ethernet 2", r).current, c.current) << c.listing;
  }
  // The fallback query reads the registry value the same way.
  ScriptedRunner r;
  r.on("powershell.exe", kPower, {"Name : x", std::nullopt});
  r.onPowerShell(kFallback, "DisplayName : 魔术封包唤醒\r\nDisplayValue : 已启用\r\n"
                            "RegistryKeyword : *WakeOnMagicPacket\r\nRegistryValue : {1}");
  WakeReport w = detectOne("Ethernet", r);
  EXPECT_EQ(w.current, WakeState::Enabled);
  EXPECT_EQ(w.support, WakeSupport::Yes);
  EXPECT_TRUE(r.calls[3].script().find(",RegistryValue") != std::string::npos);
}

TEST(DetectWake, MissingValueUsesFallbackAndEmptyRawGetsALineFeed) {
  ScriptedRunner r;
  r.on("powershell.exe", kPower, {"", std::nullopt});  // answered: succeeded, printed nothing
  r.on("powershell.exe", kFallback, {"DisplayValue : Enabled", "x: exit status 1"});
  WakeReport w = detectOne("Ethernet", r);
  EXPECT_EQ(w.raw, "\nDisplayValue : Enabled");
  EXPECT_EQ(w.current, WakeState::Enabled);
  EXPECT_EQ(queries(r), (std::vector<std::string>{"powercfg wake_programmable", "powercfg wake_armed", "power",
                                                  "fallback", "listing"}));
}

TEST(DetectWake, ListingOnlyWhileCurrentIsUnknown) {
  ScriptedRunner r;
  r.onPowerShell(kPower, powerOutput("Disabled"));
  r.onPowerShell(kListing, "DisplayValue : Enabled");
  WakeReport w = detectOne("Ethernet", r);
  EXPECT_EQ(w.current, WakeState::Disabled);
  EXPECT_EQ(w.raw, powerOutput("Disabled") + "\nDisplayValue : Enabled");
}

TEST(DetectWake, NoPowerShell) {
  ScriptedRunner r;
  r.on("powercfg", "wake_programmable",
       {"Realtek PCIe GbE Family Controller\r\nEthernet 2", "Ethernet 2: exit status 1"});
  WakeReport w = detectOne("Ethernet 2", r);
  EXPECT_EQ(w.source, "PowerShell unavailable");
  EXPECT_EQ(w.support, WakeSupport::Yes);
  EXPECT_EQ(w.current, WakeState::Unknown);
  EXPECT_TRUE(w.magicPacketSupported);
  EXPECT_EQ(w.details, (std::vector<std::string>{
                           "无法读取 Windows 网卡电源管理属性；请在设备管理器中核对 Wake on Magic Packet。",
                           "powercfg 可编程唤醒设备: Ethernet 2"}));
  EXPECT_EQ(queries(r), (std::vector<std::string>{"powercfg wake_programmable", "powercfg wake_armed", "power"}));
}

TEST(DetectWake, WhatIsUnreadIsSaidNeverLeftEmpty) {
  // PowerShell answered, and said nothing: the wake record says so.
  ScriptedRunner silent;
  silent.on("powershell.exe", "", {"", std::nullopt});
  Report r;
  InterfaceReport ifc;
  ifc.name = "Ethernet";
  ifc.wake = detectOne("Ethernet", silent);
  r.interfaces = std::vector<InterfaceReport>{ifc};
  // Something printed, but not the value.
  ScriptedRunner other;
  other.onPowerShell(kPower, "Name : Ethernet 2\r\nWakeOnPattern : Enabled");
  ifc.name = "Ethernet 2";
  ifc.wake = detectOne("Ethernet 2", other);
  r.interfaces->push_back(ifc);
  // A value that says "unsupported" is a detail of its own.
  ScriptedRunner unsupported;
  unsupported.onPowerShell(kPower, powerOutput("Unsupported"));
  ifc.name = "Ethernet 3";
  ifc.wake = detectOne("Ethernet 3", unsupported);
  r.interfaces->push_back(ifc);
  explainUnreadWake(r);
  EXPECT_EQ((*r.interfaces)[0].wake.details, std::vector<std::string>{"PowerShell 没有返回任何内容。"});
  EXPECT_EQ((*r.interfaces)[1].wake.details,
            std::vector<std::string>{"PowerShell 的输出中没有 WakeOnMagicPacket 的值。"});
  EXPECT_EQ((*r.interfaces)[2].wake.details, std::vector<std::string>{"WakeOnMagicPacket=Unsupported"});
}

Report reportWith(std::vector<WindowsAdapterReport> rows, WakeReport wake = {}) {
  Report r;
  InterfaceReport ifc;
  ifc.name = "ethernet";
  ifc.wake = wake;
  r.interfaces = std::vector<InterfaceReport>{ifc};
  r.windows.adapters = std::move(rows);
  return r;
}

TEST(AdapterEvidence, Merge) {
  WakeReport armed;
  armed.support = WakeSupport::Yes;
  armed.current = WakeState::Enabled;
  armed.magicPacketSupported = armed.magicPacketEnabled = true;
  armed.raw = "raw";
  WindowsAdapterReport row{"Ethernet", "Realtek PCIe GbE Family Controller", "Up", "True", "", "", "Disabled",
                           "Enabled", "", "Wake on Magic Packet=Disabled"};
  WindowsAdapterReport second = row;
  second.wakeOnMagicPacket = "Enabled";
  Report r = reportWith({row, second}, armed);
  applyWindowsAdapterEvidence(r);
  const WakeReport& w = (*r.interfaces)[0].wake;
  EXPECT_EQ(w.source, "Get-NetAdapterPowerManagement + powercfg");
  EXPECT_EQ(w.current, WakeState::Disabled);  // only the first matching row counts
  EXPECT_FALSE(w.magicPacketEnabled);
  EXPECT_EQ(w.raw, "raw");
  EXPECT_EQ(w.details, (std::vector<std::string>{"WakeOnMagicPacket=Disabled", "WakeOnPattern=Enabled",
                                                 "高级属性: Wake on Magic Packet=Disabled"}));

  // The armed list naming the description marks it armed and leaves the
  // driver's Disabled standing; a line of another adapter whose name holds
  // the description does not match.
  r = reportWith({row}, armed);
  r.windows.wakeArmed = {"  realtek pcie gbe family controller  "};
  applyWindowsAdapterEvidence(r);
  EXPECT_EQ((*r.interfaces)[0].wake.current, WakeState::Disabled);
  EXPECT_FALSE((*r.interfaces)[0].wake.magicPacketEnabled);
  EXPECT_TRUE((*r.interfaces)[0].wake.armed);
  r = reportWith({row}, armed);
  r.windows.wakeArmed = {"Realtek PCIe GbE Family Controller #2"};
  applyWindowsAdapterEvidence(r);
  EXPECT_EQ((*r.interfaces)[0].wake.current, WakeState::Disabled);
  EXPECT_FALSE((*r.interfaces)[0].wake.armed);

  // Unsupported clears the boolean but leaves an earlier "yes".
  row.wakeOnMagicPacket = "Unsupported";
  row.description = "";
  r = reportWith({row}, armed);
  r.windows.wakeProgrammable = {"Other device"};
  applyWindowsAdapterEvidence(r);
  EXPECT_EQ((*r.interfaces)[0].wake.support, WakeSupport::Yes);
  EXPECT_FALSE((*r.interfaces)[0].wake.magicPacketSupported);
  EXPECT_TRUE((*r.interfaces)[0].wake.magicPacketUnsupported);

  // No matching row: nothing changes.
  row.name = "Wi-Fi";
  r = reportWith({row}, armed);
  applyWindowsAdapterEvidence(r);
  EXPECT_EQ((*r.interfaces)[0].wake.source, "");
}

// Without administrator rights, only wake that stayed unread is marked as
// needing them: what was read stands, and so does a driver's Unsupported.
TEST(AdapterEvidence, UnreadWakeNeedsAnAdministrator) {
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
  r.interfaces = std::vector<InterfaceReport>{unread, read, unsupported, loopback};
  markUnreadForAdministrator(r);
  EXPECT_EQ((*r.interfaces)[0].wake.readFailure, WakeReadFailure::NeedsAdministrator);
  EXPECT_EQ((*r.interfaces)[1].wake.readFailure, WakeReadFailure::None);
  EXPECT_EQ((*r.interfaces)[2].wake.readFailure, WakeReadFailure::None);
  EXPECT_EQ((*r.interfaces)[3].wake.readFailure, WakeReadFailure::None);
}

}  // namespace
}  // namespace netrouse
