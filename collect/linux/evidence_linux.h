// The Linux evidence's questions (files, ETHTOOL_GWOL, rtnetlink, libnm)
// recorded for --save-evidence, with the secrets of the files taken out,
// and answered again for --replay.
#pragma once

#include <memory>

#include "collect/evidence.h"
#include "collect/linux/linux_evidence.h"

namespace netrouse {

LinuxSystem recordingLinuxSystem(LinuxSystem inner, EvidenceRecorder& recorder);
LinuxSystem replayedLinuxSystem(std::shared_ptr<const EvidenceReplay> replay);

}  // namespace netrouse
