// What one run of the diagnosis works with: the sources every system
// offers, the system's own evidence and rules, and the sender's seam. The
// composition root of each system builds one (app/windows_machine.cpp,
// app/linux_machine.cpp); tests build one with scripted seams.
#pragma once

#include <memory>

#include "checks/local_checks.h"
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

}  // namespace netrouse
