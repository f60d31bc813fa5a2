/*
 * Always reports the firmware type as absent on these systems.
 */
#include "sys/firmware_type.h"

namespace netrouse {

std::optional<FirmwareType> systemFirmwareType() { return std::nullopt; }

}  // namespace netrouse
