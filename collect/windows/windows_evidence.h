// Windows evidence: PowerShell cmdlets and CIM classes, powercfg, bcdedit
// and arp, each through the tool runner it is given.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "collect/system_evidence.h"
#include "collect/windows/arp_neighbor.h"
#include "collect/windows/gateway.h"
#include "collect/windows/tool_runner.h"
#include "sys/firmware_type.h"

namespace netrouse {

// What the Windows evidence asks the system itself rather than a tool;
// the composition root gives the system's own, tests scripted ones.
struct WindowsQueries {
  GatewayQuery gateways;    // GetAdaptersAddresses
  NeighborQuery neighbors;  // GetIpNetTable2
  std::function<std::optional<bool>()> elevated;                 // TokenElevation
  std::function<std::optional<FirmwareType>()> firmwareType;  // GetFirmwareType
};

std::unique_ptr<SystemEvidence> windowsEvidence(CommandRunner run, WindowsQueries queries);

}  // namespace netrouse
