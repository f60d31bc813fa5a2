// Firmware identity and boot mode on Linux.
#pragma once

#include "collect/linux/files.h"
#include "report/report.h"

namespace netrouse {

// BIOS identity from DMI; boot mode from /sys/firmware/efi.
FirmwareReport linuxFirmware(const RootedFiles& files);

}  // namespace netrouse
