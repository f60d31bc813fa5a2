// Whether the device behind an interface may wake the machine.
#pragma once

#include <string>

#include "collect/linux/files.h"

namespace netrouse {

// device/power/wakeup ("enabled", "disabled"; empty when absent) and the
// device's line of /proc/acpi/wakeup (blanks collapsed; empty when not
// listed).
std::string deviceWakeup(const RootedFiles& files, const std::string& name);
std::string acpiWakeupLine(const RootedFiles& files, const std::string& name);

}  // namespace netrouse
