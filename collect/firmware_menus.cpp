/*
 * Builds a new firmware record by value on every call, so a caller can add findings to its own
 * copy.
 */
#include "collect/firmware_menus.h"

namespace netrouse {

FirmwareReport firmwareMenusUnread() {
  FirmwareReport f;
  f.wolSetting = "not-readable";
  f.notes = std::vector<std::string>{
      "通用用户态程序不能可靠读取所有 BIOS/UEFI 的 Wake on LAN、PCIe wake、ErP/Deep Sleep 菜单状态。",
      "请在关机后仍给网卡供电的前提下，人工核对 Wake on LAN/PCIe Wake=Enabled，ErP/Deep Sleep=Disabled。"};
  return f;
}

}  // namespace netrouse
