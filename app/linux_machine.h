// The composition root of the Linux program.
#pragma once

#include "app/machine.h"
#include "collect/linux/linux_evidence.h"

namespace netrouse {

// Linux evidence through the given kernel queries and files, judged by the
// Linux rules; with no arguments, this machine's own.
Machine linuxMachine(Sources sources, LinuxSystem system, DatagramSender send);
Machine linuxMachine();
// This machine's own, every answer recorded (--save-evidence), the files'
// secrets left out of the record.
Machine recordedLinuxMachine(EvidenceRecorder& recorder);
// A saved Linux run's answers; no file is opened, nothing is sent.
Machine replayedLinuxMachine(std::shared_ptr<const EvidenceReplay> replay);
// The Linux program's machines: its own, and saved runs of either system
// (the Windows logic is built into it too).
MachineKit linuxKit();

}  // namespace netrouse
