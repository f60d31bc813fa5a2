/*
 * Finds GetFirmwareType in kernel32.dll at run time and translates its answer.
 */
#include "sys/firmware_type.h"

#include <windows.h>

namespace netrouse {

std::optional<FirmwareType> systemFirmwareType() {
  using GetFirmwareTypeFn = BOOL(WINAPI*)(PFIRMWARE_TYPE);
  // This adds no reference to the module, so there is nothing to free.
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return std::nullopt;
  // Through void*: FARPROC and the real signature are incompatible types.
  const auto get =
      reinterpret_cast<GetFirmwareTypeFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetFirmwareType")));
  FIRMWARE_TYPE type = FirmwareTypeUnknown;
  if (!get || !get(&type)) return std::nullopt;
  switch (type) {
    case FirmwareTypeBios: return FirmwareType::BIOS;
    case FirmwareTypeUefi: return FirmwareType::UEFI;
    // The call worked but named neither kind; nullopt is kept for no answer.
    default: return FirmwareType::Unknown;
  }
}

}  // namespace netrouse
