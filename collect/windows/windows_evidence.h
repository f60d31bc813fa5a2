// Windows evidence: PowerShell cmdlets and CIM classes, powercfg, bcdedit
// and arp, each through the tool runner it is given.
#pragma once

#include <memory>

#include "collect/system_evidence.h"
#include "collect/windows/tool_runner.h"

namespace netrouse {

std::unique_ptr<SystemEvidence> windowsEvidence(CommandRunner run);

}  // namespace netrouse
