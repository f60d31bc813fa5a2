// The local diagnosis: active interfaces, their wake, address, gateway and
// VLAN state, the system's checks, and three checks a person must make.
#pragma once

#include <functional>

#include "report/report.h"

namespace netrouse {

// The operating system's own checks (Windows inventory, Linux settings).
using SystemChecks = std::function<void(Report&)>;

// Appends the checks in their fixed order, the system's checks after the
// interface checks; changes nothing else. When the interfaces could not
// be listed, that is the one check.
void addLocalChecks(Report& report, const SystemChecks& systemChecks);

}  // namespace netrouse
