// The composition root of the Linux program.
#pragma once

#include "app/machine.h"
#include "collect/linux/linux_evidence.h"

namespace netrouse {

// Linux evidence through the given kernel queries and files, judged by the
// Linux rules; with no arguments, this machine's own.
Machine linuxMachine(Sources sources, LinuxSystem system, DatagramSender send);
Machine linuxMachine();

}  // namespace netrouse
