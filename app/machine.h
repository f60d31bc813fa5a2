// What one run of the diagnosis works with: the sources every system
// offers, the system's own evidence and rules, and the sender's seam. The
// composition root of each system builds one (app/windows_machine.cpp,
// app/linux_machine.cpp); tests build one with scripted seams.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "checks/local_checks.h"
#include "collect/evidence.h"
#include "collect/sources.h"
#include "collect/system_evidence.h"
#include "sys/udp.h"

namespace netrouse {

struct Machine {
  Sources sources;
  std::shared_ptr<const SystemEvidence> evidence;
  SystemChecks systemChecks;  // the system's rules, between the interface checks and the manual ones
  DatagramSender send;        // the one datagram of --send-wol
};

// The machines a program can judge: its own (every answer recorded where
// a recorder is given, for --save-evidence) and, for --replay, a saved run
// of each system whose logic it carries ("windows", "linux").
struct MachineKit {
  std::string system;  // whose evidence `own` collects: "windows", "linux"
  std::function<Machine(EvidenceRecorder* recorder)> own;
  std::map<std::string, std::function<Machine(std::shared_ptr<const EvidenceReplay>)>> replayed;
};

// This build's own kit: the Linux program's on Linux, the Windows
// program's on Windows (each system's composition root defines it).
MachineKit programKit();

}  // namespace netrouse
