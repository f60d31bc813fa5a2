// What every system offers (collect/sources.h) and the sender, recorded
// for --save-evidence and answered again for --replay.
#pragma once

#include <memory>

#include "collect/evidence.h"
#include "collect/sources.h"
#include "sys/udp.h"

namespace netrouse {

// Each source asks the one it wraps and records the question and answer.
Sources recordingSources(Sources inner, EvidenceRecorder& recorder);
// Each source answers from the saved run; a question it never asked gets
// what the system says when it cannot tell (kNotInEvidence where there is
// room for words).
Sources replayedSources(std::shared_ptr<const EvidenceReplay> replay);

// The datagram of --send-wol: recorded as it went; on replay nothing is
// sent, the saved outcome is the answer.
DatagramSender recordingSender(DatagramSender inner, EvidenceRecorder& recorder);
DatagramSender replayedSender(std::shared_ptr<const EvidenceReplay> replay);

}  // namespace netrouse
