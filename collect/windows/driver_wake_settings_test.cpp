#include "collect/windows/driver_wake_settings.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// Each documented keyword, its documented values as rows (registry value
// and display value as the drivers show them), and what they mean.
TEST(DriverWakeSettings, DocumentedKeywords) {
  const struct {
    AdapterProperty property;
    DriverWakeRole role;
    std::optional<bool> on;
  } cases[] = {
      // Realtek rt640x64.inf: "Shutdown Wake-On-Lan", 0 Disabled, 1 Enabled.
      {{"Shutdown Wake-On-Lan", "Disabled", "S5WakeOnLan", "0"}, DriverWakeRole::ShutdownWake, false},
      {{"Shutdown Wake-On-Lan", "Enabled", "S5WakeOnLan", "1"}, DriverWakeRole::ShutdownWake, true},
      {{"关机 网络唤醒", "已启用", "S5WakeOnLan", "0"}, DriverWakeRole::ShutdownWake, false},  // the registry decides
      {{"Shutdown Wake-On-Lan", "Disabled", "", ""}, DriverWakeRole::ShutdownWake, false},   // by its English name
      // Intel: "Enable PME", 0 Disabled, 1 Enabled.
      {{"Enable PME", "Disabled", "EnablePME", "0"}, DriverWakeRole::ShutdownWake, false},
      {{"Enable PME", "Enabled", "EnablePME", "1"}, DriverWakeRole::ShutdownWake, true},
      {{"Enable PME", "Hardware Default", "EnablePME", "2"}, DriverWakeRole::ShutdownWake, std::nullopt},
      // Realtek: "WOL & Shutdown Link Speed", 0 10 Mbps First, 1 100 Mbps First, 2 Not Speed Down.
      {{"WOL & Shutdown Link Speed", "10 Mbps First", "WolShutdownLinkSpeed", "0"}, DriverWakeRole::ShutdownLinkSpeed,
       false},
      {{"WOL & Shutdown Link Speed", "100 Mbps First", "WolShutdownLinkSpeed", "1"}, DriverWakeRole::ShutdownLinkSpeed,
       false},
      {{"WOL & Shutdown Link Speed", "Not Speed Down", "WolShutdownLinkSpeed", "2"}, DriverWakeRole::ShutdownLinkSpeed,
       true},
      // Microsoft's standardized keyword: 0 Disabled, 1 Enabled.
      {{"Modern Standby WoL Magic Packet", "Disabled", "*ModernStandbyWoLMagicPacket", "0"},
       DriverWakeRole::ModernStandbyWake, false},
      {{"Modern Standby WoL Magic Packet", "Enabled", "*ModernStandbyWoLMagicPacket", "1"},
       DriverWakeRole::ModernStandbyWake, true},
  };
  for (const auto& c : cases) {
    const auto found = driverWakeSettings({{"Wake on Magic Packet", "Enabled", "*WakeOnMagicPacket", "1"}, c.property});
    ASSERT_EQ(found.size(), 1u) << c.property.keyword << " " << c.property.value;
    EXPECT_EQ(found[0].role, c.role) << c.property.keyword;
    EXPECT_EQ(found[0].on, c.on) << c.property.keyword << " " << c.property.value;
    EXPECT_FALSE(found[0].onValue.empty());
  }
  EXPECT_TRUE(driverWakeSettings({{"Jumbo Packet", "Disabled", "*JumboPacket", "1514"}}).empty());
}

// Microsoft: the power-management values are undefined unless the
// computer may turn the device off; KB 2740020's PnPCapabilities values.
TEST(DriverWakeSettings, WhenThePowerManagementValuesCannotBeTrusted) {
  const struct {
    const char* allowTurnOff;
    const char* pnpCapabilities;  // nullptr: no such value
    const char* because;
  } cases[] = {
      {"Enabled", nullptr, ""},
      {"Disabled", nullptr, "AllowComputerToTurnOffDevice=Disabled"},
      {"Unsupported", nullptr, ""},
      {"", nullptr, ""},
      {"Enabled", "0", ""},                                   // the default
      {"Enabled", "256", ""},                                 // 0x100: only the magic packet
      {"Enabled", "280", "PnPCapabilities=280 (0x118)"},      // 0x118: the wake boxes greyed out
      {"", "280", "PnPCapabilities=280 (0x118)"},
  };
  for (const auto& c : cases) {
    std::vector<AdapterProperty> properties;
    if (c.pnpCapabilities) properties.push_back({"", "", "PnPCapabilities", c.pnpCapabilities});
    EXPECT_EQ(untrustedPowerManagement(c.allowTurnOff, properties), c.because)
        << c.allowTurnOff << " " << (c.pnpCapabilities ? c.pnpCapabilities : "-");
  }
}

}  // namespace
}  // namespace netrouse
