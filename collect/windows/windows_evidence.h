// Windows evidence: PowerShell cmdlets and CIM classes, powercfg, bcdedit
// and arp, each through the tool runner it is given.
#pragma once

#include <memory>

#include "collect/system_evidence.h"
#include "collect/windows/gateway.h"
#include "collect/windows/tool_runner.h"

namespace netrouse {

// The gateways come from the system (GetAdaptersAddresses), the rest
// through the runner.
std::unique_ptr<SystemEvidence> windowsEvidence(CommandRunner run, GatewayQuery gateways);

}  // namespace netrouse
