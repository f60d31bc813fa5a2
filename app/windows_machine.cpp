#include "app/windows_machine.h"

#include "checks/windows_checks.h"
#include "collect/windows/windows_evidence.h"

namespace netrouse {

Machine windowsMachine(Sources sources, CommandRunner run, DatagramSender send) {
  return {std::move(sources), windowsEvidence(std::move(run)), addWindowsChecks, std::move(send)};
}

Machine windowsMachine() { return windowsMachine(systemSources(), runCommand, sendDatagram); }

}  // namespace netrouse
