/*
 * Builds the firmware part of the report from an inventory already read, and starts bcdedit only
 * when the given firmware type is neither UEFI nor BIOS. Vendor rows are judged first, and the
 * wake summary is then made from those judged settings. When no row yields a setting, the summary
 * stays as firmwareMenusUnread left it.
 */
#include "collect/windows/firmware.h"

#include "collect/firmware_menus.h"
#include "collect/windows/vendor_bios.h"
#include "report/queries.h"

#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
// Disabled outranks enabled: the statuses enabled, disabled and unknown give relevant 3 and the
// first form, with 1 and 1. An unknown status shows only in relevant.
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
  // The error is not looked at; lowercasing lets WINLOAD.EFI match, and empty output ends as
  // unknown.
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
  // Read and judged here, not by the script: each maker's format is a rule
  // of vendor_bios, tested with the makers' documented samples.
  for (const auto& row : inventory.vendorBIOS) {
    if (auto s = readVendorSetting(row)) f.settings.push_back(std::move(*s));
  }
  if (!f.settings.empty()) {
    f.wolSetting = summarizeBIOSWOL(f.settings);
    // Appended, so the identity source set above stays named beside it.
    f.source = f.source.empty() ? "vendor-WMI" : f.source + "+vendor-WMI";
  }
  return f;
}

}  // namespace netrouse
