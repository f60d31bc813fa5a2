// The collection pass: fills the report for the local machine. It only
// collects; the rules in checks/ judge what it found.
#pragma once

#include <string_view>

#include "collect/sources.h"
#include "collect/system_evidence.h"
#include "report/report.h"

namespace netrouse {

// Never fails: every problem of the machine becomes data in the report.
// `onlyInterface`, when not empty, is the one interface collected.
Report collectReport(std::string_view onlyInterface, const Sources& sources,
                     const SystemEvidence& evidence);

}  // namespace netrouse
