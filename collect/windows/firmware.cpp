#include "collect/windows/firmware.h"

#include "collect/firmware_menus.h"
#include "report/queries.h"

#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
std::string biosSettingStatus(std::string_view value) {
  // Whole words, so that "Unknown", "Normal", "None" and Dell's "LanOnly"
  // no longer read as "no" or "on".
  bool off = false, on = false;
  std::string word;
  auto endWord = [&] {
    for (const char* w : {"disable", "disabled", "off", "false", "no"}) off = off || word == w;
    for (const char* w : {"enable", "enabled", "on", "true", "yes"}) on = on || word == w;
    word.clear();
  };
  for (char c : value) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (word.size() < 9) word += c;  // longer than any word looked for
      else word = "#";
    } else if (c >= 'A' && c <= 'Z') {
      if (word.size() < 9) word += static_cast<char>(c | 0x20);
      else word = "#";
    } else if (!word.empty()) {
      endWord();
    }
  }
  endWord();
  const std::string_view trimmed = trimSpace(value);
  if (off || trimmed == "0") return "disabled";
  if (on || trimmed == "1") return "enabled";
  // The makers' own names for "wake on" choices.
  for (const char* choice : {"ACOnly", "ACandBattery", "LanOnly", "LanWithPxeBoot", "WlanOnly",
                             "LanWlan", "Boot to Network", "Boot to Hard Drive",
                             "Follow Boot Order"}) {
    if (equalFold(trimmed, choice)) return "enabled";
  }
  return "unknown";
}

std::string summarizeBIOSWOL(const std::vector<BIOSSettingReport>& settings) {
  int relevant = 0, disabled = 0, enabled = 0;
  for (const auto& s : settings) {
    if (!isWOLSpecificSetting(s.name)) continue;
    ++relevant;
    disabled += s.status == "disabled";
    enabled += s.status == "enabled";
  }
  if (disabled > 0) {
    return "vendor-wmi: " + std::to_string(relevant) + " 项相关设置中 " + std::to_string(disabled) +
           " 项 disabled、" + std::to_string(enabled) + " 项 enabled";
  }
  if (enabled > 0) return "vendor-wmi: " + std::to_string(enabled) + " 项相关设置报告 enabled";
  if (relevant > 0) return "vendor-wmi: 找到相关设置但值无法标准化";
  return "not-readable";
}

std::string detectWindowsBootMode(const CommandRunner& run) {
  const std::string out = toLower(run("bcdedit", {"/enum", "{current}"}, {}).output);
  if (out.find("winload.efi") != std::string::npos) return "UEFI";
  if (out.find("winload.exe") != std::string::npos) return "Legacy BIOS/CSM";
  return "unknown (run msinfo32 and check BIOS Mode)";
}

FirmwareReport detectFirmware(const WindowsInventory& inventory, std::optional<FirmwareType> firmwareType,
                              const CommandRunner& run) {
  FirmwareReport f = firmwareMenusUnread();
  if (inventory.bios) {
    f.source = "Win32_BIOS";
    f.vendor = inventory.bios->vendor;
    f.version = inventory.bios->version;
    f.releaseDate = inventory.bios->releaseDate;
  }
  if (firmwareType == FirmwareType::UEFI) {
    f.bootMode = "UEFI";
  } else if (firmwareType == FirmwareType::BIOS) {
    f.bootMode = "Legacy BIOS/CSM";
  } else {
    f.bootMode = detectWindowsBootMode(run);  // bcdedit needs an elevated run
  }
  f.settings = inventory.biosSettings;
  for (auto& s : f.settings) s.status = biosSettingStatus(s.value);  // judged here, not by the script
  if (!f.settings.empty()) {
    f.wolSetting = summarizeBIOSWOL(f.settings);
    f.source = f.source.empty() ? "vendor-WMI" : f.source + "+vendor-WMI";
  }
  return f;
}

}  // namespace netrouse
