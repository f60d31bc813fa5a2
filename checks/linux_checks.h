// Checks from the Linux evidence: whether WoL survives a reboot, whether
// the device may wake the machine, the MAC a powered-off card answers to,
// TLP and the default suspend mode.
#pragma once

#include <string>
#include <string_view>

#include "report/report.h"

namespace netrouse {

// Appends the Linux checks to the report's checks; changes nothing else.
void addLinuxChecks(Report& report);

// The text as one shell word in single quotes.
std::string shellQuote(std::string_view text);

}  // namespace netrouse
