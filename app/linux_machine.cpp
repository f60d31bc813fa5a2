/*
 * Puts together the Linux program's machine from live, recorded or replayed parts. The variants
 * meet in the three-argument linuxMachine, which adds the same evidence logic and Linux checks to
 * whatever sources, kernel queries and sender it receives, so a replay is judged by the same rules
 * as a live run.
 */
#include "app/linux_machine.h"

#include "app/windows_machine.h"
#include "checks/linux_checks.h"
#include "collect/evidence_sources.h"
#include "collect/linux/evidence_linux.h"

namespace netrouse {

Machine linuxMachine(Sources sources, LinuxSystem system, DatagramSender send) {
  return {std::move(sources), linuxEvidence(std::move(system)), addLinuxChecks, std::move(send)};
}

Machine linuxMachine() { return linuxMachine(systemSources(), realLinuxSystem(), sendDatagram); }

Machine recordedLinuxMachine(EvidenceRecorder& recorder) {
  // One recorder serves all three parts.
  return linuxMachine(recordingSources(systemSources(), recorder), recordingLinuxSystem(realLinuxSystem(), recorder),
                      recordingSender(sendDatagram, recorder));
}

MachineKit linuxKit() {
  // A null recorder selects the plain live machine.
  return {"linux",
          [](EvidenceRecorder* recorder) { return recorder ? recordedLinuxMachine(*recorder) : linuxMachine(); },
          {{"linux", replayedLinuxMachine}, {"windows", replayedWindowsMachine}}};
}

MachineKit programKit() { return linuxKit(); }

Machine replayedLinuxMachine(std::shared_ptr<const EvidenceReplay> replay) {
  return linuxMachine(replayedSources(replay), replayedLinuxSystem(replay), replayedSender(replay));
}

}  // namespace netrouse
