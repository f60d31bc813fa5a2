// How the firmware started the system, as the system itself records it.
#pragma once

#include <optional>

namespace netrouse {

enum class FirmwareType { BIOS, UEFI, Unknown };

// Windows: GetFirmwareType, looked up at run time because older systems
// (and Wine 8) lack it; absent where the call is missing or fails, so the
// caller falls back to its tool. Elsewhere always absent: the Linux
// program reads /sys/firmware/efi itself, and the test build of the
// Windows logic then behaves as a Windows without the call.
std::optional<FirmwareType> systemFirmwareType();

}  // namespace netrouse
