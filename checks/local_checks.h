// The local diagnosis: active interfaces, their wake, address, gateway and
// VLAN state, the Windows checks, and three checks a person must make.
#pragma once

#include "report/report.h"

namespace netrouse {

// Appends the checks in their fixed order; changes nothing else.
void addLocalChecks(Report& report);

}  // namespace netrouse
