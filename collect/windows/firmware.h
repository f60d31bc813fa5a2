// Firmware identity, boot mode and the computer maker's BIOS settings for
// wake and power saving, as far as user mode can read them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/windows/inventory.h"
#include "collect/windows/tool_runner.h"
#include "report/report.h"
#include "sys/firmware_type.h"

namespace netrouse {

// Identity and the makers' settings from the inventory; the boot mode from
// the system's own record where it offers one (GetFirmwareType), else
// from bcdedit, the one tool this starts.
FirmwareReport detectFirmware(const WindowsInventory& inventory, std::optional<FirmwareType> firmwareType,
                              const CommandRunner& run);
std::string detectWindowsBootMode(const CommandRunner& run);

// One line on the wake settings among the vendor settings.
std::string summarizeBIOSWOL(const std::vector<BIOSSettingReport>& settings);

}  // namespace netrouse
