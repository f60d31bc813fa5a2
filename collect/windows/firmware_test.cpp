/*
 * Checks the wake summary, the boot mode reading and the assembled firmware record without
 * touching a real machine. The record tests write script output as JSON lines, pass them through
 * parseInventory and hand the result to detectFirmware, so the inventory reader and the vendor
 * rules are exercised together. A ScriptedRunner stands in for bcdedit and records the calls,
 * which lets a test prove that no command was started.
 */
#include "collect/windows/firmware.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_runner.h"

namespace netrouse {
namespace {

using testing::fixture;
using testing::ScriptedRunner;

// summarizeBIOSWOL looks at name and status alone; the rest are fillers. The braces follow the
// declaration order of BIOSSettingReport, so reordering its fields would shift these values.
BIOSSettingReport setting(const char* name, const char* status) {
  return {name, "", status, "src", "vendor-wmi", "", "", ""};
}

TEST(Firmware, Summary) {
  EXPECT_EQ(summarizeBIOSWOL({setting("Wake on LAN", "enabled"), setting("Deep Sleep", "disabled")}),
            "vendor-wmi: 1 项相关设置报告 enabled");
  // Three names count as wake settings, so relevant is 3 although one status is unknown. In the
  // case above, Deep Sleep is not counted, so its disabled never reaches the summary.
  EXPECT_EQ(summarizeBIOSWOL({setting("Wake on LAN", "enabled"), setting("PME Event", "disabled"),
                              setting("Resume by LAN", "unknown")}),
            "vendor-wmi: 3 项相关设置中 1 项 disabled、1 项 enabled");
  EXPECT_EQ(summarizeBIOSWOL({setting("Wake on LAN", "unknown")}), "vendor-wmi: 找到相关设置但值无法标准化");
  // ErP is not a wake setting by name, so relevant stays 0, as for an empty list.
  EXPECT_EQ(summarizeBIOSWOL({setting("ErP", "enabled")}), "not-readable");
  EXPECT_EQ(summarizeBIOSWOL({}), "not-readable");
}

// The last two rows pin that a reported error does not decide: empty output gives unknown, while
// winload.exe is believed even beside an error.
TEST(Firmware, BootMode) {
  const struct {
    CommandResult result;
    const char* mode;
  } cases[] = {
      {{"path \\Windows\\system32\\WINLOAD.EFI", std::nullopt}, "UEFI"},
      {{fixture("bcdedit-enum-current.txt"), std::nullopt}, "Legacy BIOS/CSM"},
      {{"", fixture("bcdedit-not-elevated.txt") + ": exit status 1"},
       "unknown (run msinfo32 and check BIOS Mode)"},
      {{"winload.exe", "failed anyway"}, "Legacy BIOS/CSM"},
  };
  for (const auto& c : cases) {
    ScriptedRunner r;
    r.on("bcdedit", "/enum {current}", c.result);
    EXPECT_EQ(detectWindowsBootMode(r.runner()), c.mode);
  }
}

// The inventory of a run that sent the given section lines.
WindowsInventory inventoryOf(std::initializer_list<std::string> lines) {
  // parseInventory reads line by line, so the added newline keeps two JSON objects off one line.
  std::string output;
  for (const auto& l : lines) output += l + "\n";
  return parseInventory(output);
}
// The settings go in unquoted, as raw JSON, so a case can pass a list, one object or null.
std::string vendorSection(const std::string& settings) {
  return R"({"Section":"vendor-settings","Settings":)" + settings + "}";
}
const std::string kDellBIOS =
    R"({"Section":"firmware","Manufacturer":"Dell Inc.","SMBIOSBIOSVersion":"1.21.0","ReleaseDate":"2023-09-12"})";

// In the inline list the inventory reader drops the row without Class and the bare 7, and the
// vendor rule drops the empty Name, while NAME in capitals and a null Value still give settings.
TEST(Firmware, VendorSettingsDecoding) {
  const struct {
    std::string settings;
    std::vector<std::string> names;
  } cases[] = {
      {fixture("vendor-bios.json"), {"WakeOnLan", "DeepSleepCtrl"}},
      {fixture("vendor-bios-single.json"), {"WakeOnLan"}},
      {R"([{"Class":"root\\hpq\\HP_BIOSSetting","NAME":"Wake A","value":"x"},{"Name":"Wake"},7,)"
       R"({"Class":"root\\hpq\\HP_BIOSSetting","Name":"","Value":"Enable"},)"
       R"({"Class":"root\\hpq\\HP_BIOSSetting","Name":"Wake B","Value":null}])",
       {"Wake A", "Wake B"}},
      {"null", {}},
      {"[]", {}},
  };
  for (const auto& c : cases) {
    ScriptedRunner r;
    const FirmwareReport f = detectFirmware(inventoryOf({vendorSection(c.settings)}), FirmwareType::UEFI, r.runner());
    std::vector<std::string> names;
    for (const auto& s : f.settings) names.push_back(s.name);
    EXPECT_EQ(names, c.names) << c.settings;
  }
  ScriptedRunner r;
  const FirmwareReport f =
      detectFirmware(inventoryOf({vendorSection(fixture("vendor-bios-single.json"))}), FirmwareType::UEFI, r.runner());
  ASSERT_EQ(f.settings.size(), 1u);
  const BIOSSettingReport& s = f.settings[0];
  EXPECT_EQ(s.value, "LanOnly");
  EXPECT_EQ(s.status, "enabled");  // judged here
  EXPECT_EQ(s.source, "root\\dcim\\sysman\\biosattributes\\EnumerationAttribute");
  EXPECT_EQ(s.confidence, "vendor-wmi");
  EXPECT_EQ(s.note, "Dell BIOS provider present; verify exact menu semantics");
}

TEST(Firmware, Record) {
  {
    ScriptedRunner r;
    // No firmware type is passed below, so the mode must come from this answer.
    r.on("bcdedit", "", {"winload.efi", std::nullopt});
    FirmwareReport f =
        detectFirmware(inventoryOf({kDellBIOS, vendorSection(fixture("vendor-bios.json"))}), std::nullopt, r.runner());
    EXPECT_EQ(f.vendor, "Dell Inc.");
    EXPECT_EQ(f.version, "1.21.0");
    EXPECT_EQ(f.releaseDate, "2023-09-12");
    EXPECT_EQ(f.bootMode, "UEFI");
    EXPECT_EQ(f.source, "Win32_BIOS+vendor-WMI");
    EXPECT_EQ(f.wolSetting, "vendor-wmi: 1 项相关设置报告 enabled");
    ASSERT_EQ(f.settings.size(), 2u);
    EXPECT_EQ(f.settings[1].status, "enabled");  // DeepSleepCtrl=S4AndS5: deep sleep is on
    ASSERT_TRUE(f.notes);
    EXPECT_EQ(f.notes->size(), 2u);
  }
  {  // nothing readable at all
    // Nothing is scripted for bcdedit, so the boot mode ends as unknown; wolSetting and the notes
    // come from firmwareMenusUnread.
    ScriptedRunner r;
    FirmwareReport f = detectFirmware(inventoryOf({}), std::nullopt, r.runner());
    EXPECT_EQ(f.source, "");
    EXPECT_EQ(f.vendor, "");
    EXPECT_EQ(f.bootMode, "unknown (run msinfo32 and check BIOS Mode)");
    EXPECT_EQ(f.wolSetting, "not-readable");
    ASSERT_TRUE(f.notes);
    EXPECT_EQ((*f.notes)[1],
              "请在关机后仍给网卡供电的前提下，人工核对 Wake on LAN/PCIe Wake=Enabled，ErP/Deep Sleep=Disabled。");
  }
  {  // an empty Win32_BIOS answer is no source; the vendor settings alone are
    ScriptedRunner r;
    FirmwareReport f = detectFirmware(
        inventoryOf({R"({"Section":"firmware","Manufacturer":"","SMBIOSBIOSVersion":null})",
                     vendorSection(R"({"Class":"root\\hpq\\HP_BIOSSetting","Name":"ErP","Value":"*Enable,Disable"})")}),
        FirmwareType::UEFI, r.runner());
    EXPECT_EQ(f.vendor, "");
    EXPECT_EQ(f.source, "vendor-WMI");
    // ErP was read, so the summary does run, but it finds no wake setting to count.
    EXPECT_EQ(f.wolSetting, "not-readable");
  }
  {  // the version alone identifies the firmware
    ScriptedRunner r;
    FirmwareReport f = detectFirmware(inventoryOf({R"({"Section":"firmware","SMBIOSBIOSVersion":"2"})"}),
                                      FirmwareType::UEFI, r.runner());
    EXPECT_EQ(f.version, "2");
    EXPECT_EQ(f.source, "Win32_BIOS");
  }
}

// The system's own record of the boot (GetFirmwareType) decides; bcdedit,
// which a standard user may not run, only where the call is missing.
TEST(Firmware, BootModeFromTheSystemFirst) {
  // Unknown is treated like no answer: both start bcdedit once. The script answers winload.exe, so
  // the UEFI row also proves that the given type wins over bcdedit.
  const struct {
    std::optional<FirmwareType> type;
    const char* bootMode;
    std::size_t bcdeditRuns;
  } cases[] = {
      {FirmwareType::UEFI, "UEFI", 0},
      {FirmwareType::BIOS, "Legacy BIOS/CSM", 0},
      {FirmwareType::Unknown, "Legacy BIOS/CSM", 1},
      {std::nullopt, "Legacy BIOS/CSM", 1},
  };
  for (const auto& c : cases) {
    ScriptedRunner r;
    r.on("bcdedit", "", {"path \\Windows\\system32\\winload.exe", std::nullopt});
    EXPECT_EQ(detectFirmware(inventoryOf({}), c.type, r.runner()).bootMode, c.bootMode);
    EXPECT_EQ(r.calls.size(), c.bcdeditRuns) << c.bootMode;  // and nothing else
  }
}

}  // namespace
}  // namespace netrouse
