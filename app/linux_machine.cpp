/*
 * Assembles the Machine for Linux; the overload without arguments plugs in the real system, tests
 * pass their own parts.
 */
#include "app/linux_machine.h"

#include "checks/linux_checks.h"

namespace netrouse {

Machine linuxMachine(Sources sources, LinuxSystem system, DatagramSender send) {
  return {std::move(sources), linuxEvidence(std::move(system)), addLinuxChecks, std::move(send)};
}

Machine linuxMachine() { return linuxMachine(systemSources(), realLinuxSystem(), sendDatagram); }

}  // namespace netrouse
