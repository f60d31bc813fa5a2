/*
 * Fills a firmware report from sysfs, starting from the one firmwareMenusUnread prepares, whose
 * notes must be set because they are dereferenced below.
 */
#include "collect/linux/firmware.h"

#include "collect/firmware_menus.h"
#include "util/unicode.h"

namespace netrouse {

FirmwareReport linuxFirmware(const RootedFiles& files) {
  FirmwareReport f = firmwareMenusUnread();
  f.vendor = trimmedFirstLine(files, "/sys/class/dmi/id/bios_vendor");
  f.version = trimmedFirstLine(files, "/sys/class/dmi/id/bios_version");
  f.releaseDate = trimmedFirstLine(files, "/sys/class/dmi/id/bios_date");
  // One filled field is enough to name DMI as the source.
  if (!f.vendor.empty() || !f.version.empty() || !f.releaseDate.empty()) {
    f.source = "dmi";
  } else {
    f.notes->push_back("未能读取 /sys/class/dmi/id 的 BIOS 信息（虚拟机或容器中常见）。");
  }
  // The kernel creates this folder only when it was booted through UEFI.
  f.bootMode = files.exists("/sys/firmware/efi") ? "UEFI" : "Legacy BIOS/CSM";
  return f;
}

}  // namespace netrouse
