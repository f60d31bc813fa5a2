// Firmware identity, boot mode and the computer maker's BIOS settings for
// wake and power saving, as far as user mode can read them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "collect/windows/tool_runner.h"
#include "report/report.h"

namespace netrouse {

extern const char* const biosScript;
extern const char* const vendorBIOSScript;

FirmwareReport detectFirmware(const CommandRunner& run);
std::string detectWindowsBootMode(const CommandRunner& run);
std::vector<BIOSSettingReport> detectWindowsBIOSSettings(const CommandRunner& run);

// "disabled", "enabled" or "unknown" for a vendor setting's value, by its
// words (runs of letters or digits) and the makers' wake-on choices.
std::string biosSettingStatus(std::string_view value);

// One line on the wake settings among the vendor settings.
std::string summarizeBIOSWOL(const std::vector<BIOSSettingReport>& settings);

}  // namespace netrouse
