// The collection pass: fills the report for the local machine.
#pragma once

#include "app/config.h"
#include "collect/sources.h"
#include "report/report.h"

namespace netrouse {

// Never fails: every problem of the machine becomes data in the report.
Report collectReport(const Config& config, const Sources& sources);

}  // namespace netrouse
