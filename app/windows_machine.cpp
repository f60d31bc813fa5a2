/*
 * Joins the sources, the tool runner and the packet sender into the Machine that a diagnosis runs
 * on; the form without arguments passes the real ones.
 */
#include "app/windows_machine.h"

#include "checks/windows_checks.h"
#include "collect/windows/windows_evidence.h"
#include "sys/console.h"
#include "sys/process.h"

namespace netrouse {

Machine windowsMachine(Sources sources, CommandRunner run, DatagramSender send) {
  // Progress goes only where someone watches: a log or pipe gets none.
  ProgressSink progress;
  if (stderrIsConsole()) progress = [](std::string_view text) { writeStderr(text); };
  // Picks four functions out of sources before the return moves it away; in the other order they
  // would be read from a moved-from object.
  auto evidence = windowsEvidence(std::move(run), {sources.interfaceGateways, sources.neighborTable,
                                                   sources.elevated, sources.firmwareType, systemToolPath,
                                                   std::move(progress)});
  return {std::move(sources), std::move(evidence), addWindowsChecks, std::move(send)};
}

Machine windowsMachine() { return windowsMachine(systemSources(), runCommand, sendDatagram); }

}  // namespace netrouse
