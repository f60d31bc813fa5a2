// The composition root of the Windows logic: the Windows program, and the
// test build that runs it on any host.
#pragma once

#include "app/machine.h"
#include "collect/windows/tool_runner.h"

namespace netrouse {

// Windows evidence through the given tool runner, judged by the Windows
// rules; with no arguments, this machine's own sources, tools and sockets.
Machine windowsMachine(Sources sources, CommandRunner run, DatagramSender send);
Machine windowsMachine();
// This machine's own, every answer recorded (--save-evidence).
Machine recordedWindowsMachine(EvidenceRecorder& recorder);
// A saved Windows run's answers; no tool starts, nothing is sent.
Machine replayedWindowsMachine(std::shared_ptr<const EvidenceReplay> replay);
// The Windows program's machines: its own, and saved Windows runs.
MachineKit windowsKit();

}  // namespace netrouse
