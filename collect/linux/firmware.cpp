#include "collect/linux/firmware.h"

#include "collect/firmware_menus.h"
#include "util/unicode.h"

namespace netrouse {

FirmwareReport linuxFirmware(const RootedFiles& files) {
  FirmwareReport f = firmwareMenusUnread();
  f.Vendor = trimmedFirstLine(files, "/sys/class/dmi/id/bios_vendor");
  f.Version = trimmedFirstLine(files, "/sys/class/dmi/id/bios_version");
  f.ReleaseDate = trimmedFirstLine(files, "/sys/class/dmi/id/bios_date");
  if (!f.Vendor.empty() || !f.Version.empty() || !f.ReleaseDate.empty()) {
    f.Source = "dmi";
  } else {
    f.Notes->push_back("未能读取 /sys/class/dmi/id 的 BIOS 信息（虚拟机或容器中常见）。");
  }
  f.BootMode = files.exists("/sys/firmware/efi") ? "UEFI" : "Legacy BIOS/CSM";
  return f;
}

}  // namespace netrouse
