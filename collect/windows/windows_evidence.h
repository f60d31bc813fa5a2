// Windows evidence: the system's own answers where it gives them, one
// PowerShell inventory for the rest; bcdedit and arp only where the system
// cannot answer. Every tool through the runner it is given.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "collect/system_evidence.h"
#include "collect/windows/arp_neighbor.h"
#include "collect/windows/gateway.h"
#include "collect/windows/inventory.h"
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
  // The full path of a system tool that PowerShell starts for us
  // (powercfg): the one the runner itself would start.
  std::function<std::optional<std::string>(const std::string&)> toolPath;
  ProgressSink progress;  // the inventory's progress; empty: shown nowhere
};

std::unique_ptr<SystemEvidence> windowsEvidence(CommandRunner run, WindowsQueries queries);

}  // namespace netrouse
