#include "app/windows_machine.h"

#include "checks/windows_checks.h"
#include "collect/windows/windows_evidence.h"

namespace netrouse {

Machine windowsMachine(Sources sources, CommandRunner run, DatagramSender send) {
  auto evidence = windowsEvidence(std::move(run), {sources.interfaceGateways, sources.neighborTable,
                                                   sources.elevated, sources.firmwareType});
  return {std::move(sources), std::move(evidence), addWindowsChecks, std::move(send)};
}

Machine windowsMachine() { return windowsMachine(systemSources(), runCommand, sendDatagram); }

}  // namespace netrouse
