// Checks from the Windows inventory, the adapters and the vendor BIOS
// settings.
#pragma once

#include <string>
#include <string_view>

#include "report/report.h"

namespace netrouse {

// Appends the Windows checks to the report's checks; changes nothing else.
void addWindowsChecks(Report& report);

// A check-ID fragment of "a"-"z", "0"-"9" and single inner hyphens;
// "unknown" when nothing is left.
std::string safeCheckID(std::string_view text);

}  // namespace netrouse
