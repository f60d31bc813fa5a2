/*
 * Assembles the Machine for Windows in three forms: live, live with its answers recorded, and
 * answering from a saved run. Each form chooses its own sources, command runner, sender and tool
 * path query, and windowsMachineWith joins them with the Windows evidence and rules. windowsKit
 * offers these forms to the program, choosing between the two live ones by whether a recorder is
 * given.
 */
#include "app/windows_machine.h"

#include "checks/windows_checks.h"
#include "collect/evidence_sources.h"
#include "collect/windows/evidence_windows.h"
#include "collect/windows/windows_evidence.h"
#include "sys/console.h"
#include "sys/process.h"

namespace netrouse {

namespace {

// `progress`: whether the inventory shows its progress (a replay has none
// to show).
Machine windowsMachineWith(Sources sources, CommandRunner run, DatagramSender send, ToolPathQuery toolPath,
                           bool progress) {
  // Progress goes only where someone watches: a log or pipe gets none.
  ProgressSink shown;
  // Otherwise the sink stays an empty function, which is what the evidence then receives.
  if (progress && stderrIsConsole()) shown = [](std::string_view text) { writeStderr(text); };
  // The members of sources are passed without a move, because the whole of sources is moved into
  // the Machine only in the return below.
  auto evidence = windowsEvidence(std::move(run), {sources.interfaceGateways, sources.neighborTable,
                                                   sources.elevated, sources.firmwareType, std::move(toolPath),
                                                   std::move(shown)});
  return {std::move(sources), std::move(evidence), addWindowsChecks, std::move(send)};
}

}  // namespace

Machine windowsMachine(Sources sources, CommandRunner run, DatagramSender send) {
  return windowsMachineWith(std::move(sources), std::move(run), std::move(send), systemToolPath, true);
}

Machine windowsMachine() { return windowsMachine(systemSources(), runCommand, sendDatagram); }

Machine recordedWindowsMachine(EvidenceRecorder& recorder) {
  return windowsMachineWith(recordingSources(systemSources(), recorder), recordingRunner(runCommand, recorder),
                            recordingSender(sendDatagram, recorder), recordingToolPath(systemToolPath, recorder),
                            true);
}

MachineKit windowsKit() {
  // The recorder may be null; it is dereferenced only after that test.
  return {"windows",
          [](EvidenceRecorder* recorder) { return recorder ? recordedWindowsMachine(*recorder) : windowsMachine(); },
          {{"windows", replayedWindowsMachine}}};
}

// The four seams share ownership of one replay, so they draw on the same saved answers.
Machine replayedWindowsMachine(std::shared_ptr<const EvidenceReplay> replay) {
  return windowsMachineWith(replayedSources(replay), replayedRunner(replay), replayedSender(replay),
                            replayedToolPath(replay), false);
}

}  // namespace netrouse
