// netrouse-listen --probe: the tagged packets of netrouse-wake --probe
// gathered per probe, and at the end what arrived, what did not, and in
// plain words which way of sending to use from that sender. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/probe_tag.h"

namespace netrouse {

struct ProbeArrival {
  ProbeStream stream;
  std::string source;         // the sender's address (a frame's MAC)
  std::string destination;    // where it was sent to
  std::string interfaceName;  // where it arrived
  std::int64_t delayMs = 0;   // arrival less the sender's send time (the two clocks may differ)
  bool delivered = true;      // false: only the raw socket saw it (it reached the card, not the program)
};

struct ProbeResult {
  std::string id;
  std::vector<ProbeArrival> arrived;  // in the plan's order
  std::vector<ProbeStream> missing;   // in the plan's order
  std::string conclusion;             // for a person
};

class ProbeTracker {
 public:
  // A tagged packet that arrived at `arrivalMs` (ms since 1970); the
  // first of each stream counts.
  void add(const ProbeTag& tag, ProbeArrival arrival, std::int64_t arrivalMs);
  // One result per probe seen, in the order they were first seen.
  std::vector<ProbeResult> results() const;
  bool empty() const { return probes_.empty(); }

 private:
  struct Probe {
    std::string id;
    std::vector<ProbeStream> plan;
    std::vector<ProbeArrival> arrived;
  };
  std::vector<Probe> probes_;
};

// From what arrived and what did not: which way reaches this machine from
// that sender, and why the others do not.
std::string probeConclusion(const std::vector<ProbeArrival>& arrived, const std::vector<ProbeStream>& missing);

// The {"type":"probe",...} line, and the text table with its conclusion.
std::string probeJSON(const ProbeResult& result);
std::string probeText(const ProbeResult& result);

}  // namespace netrouse
