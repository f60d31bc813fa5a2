// The sleep states the kernel offers.
#pragma once

#include "collect/linux/files.h"
#include "report/report.h"

namespace netrouse {

// /sys/power/state and /sys/power/mem_sleep into the record.
void readSleepStates(const RootedFiles& files, LinuxReport& record);

}  // namespace netrouse
