// netrouse-listen --probe: the tagged packets of netrouse-wake --probe
// gathered per probe, and at the end what arrived, what did not, and in
// plain words which way of sending to use from that sender. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
  int received = 1;           // how many of the stream's copies arrived
  int sent = 1;               // of how many the sender sent
};

// A tagged packet the listener saw but does not count for its probe, and
// why: the listener's own reasons (sent by this machine, a frame for another
// host, ...) as its word, or "repeat" (a copy already counted).
struct ProbeUncounted {
  ProbeStream stream;
  std::string why;   // the listener's word: "self-sent", "other-host", ..., "repeat"
  std::string text;  // the same for a person
  bool operator==(const ProbeUncounted&) const = default;
};

// What became of one tagged packet.
enum class ProbeCount {
  Counted,     // a copy of its stream not seen before
  Repeat,      // that copy was counted already: a duplicate or a replay
  Stale,       // its send time is too far from this clock: an old packet, no probe of now
  NotCounted,  // the listener does not count it (its reason given)
};

// A probe is of now while its send time is within this of the listener's
// clock (the two machines' clocks may differ by a little).
inline constexpr std::int64_t kProbeFreshMs = 10 * 60 * 1000;

// A stream of the plan that was not seen.
struct ProbeMissing {
  ProbeStream stream;
  // Why nothing here was listening for it ("" when something was): then
  // its absence says nothing about the path.
  std::string notListened;
  bool operator==(const ProbeMissing&) const = default;
};

// The sockets the listener had, so that a stream that did not arrive is
// put down to the path only where something was listening for it.
enum class ProbeSocket { Udp4, Udp6, Raw };
struct ProbeSocketGap {
  ProbeSocket socket = ProbeSocket::Udp4;
  std::uint16_t port = 0;  // 0 for raw frames
  std::string why;         // for a person: "端口已被 … 占用"
};
struct ProbeHearing {
  std::vector<std::uint16_t> udp4, udp6;  // ports a UDP socket listened on
  bool raw = false;                       // raw frames were received (UDP to any port shows there too)
  std::vector<ProbeSocketGap> gaps;       // what could not be listened on, and why
  // Why nothing was listening for the stream; "" when something was.
  std::string notListened(const ProbeStream& stream) const;
};

struct ProbeResult {
  std::string id;
  std::vector<ProbeArrival> arrived;      // in the plan's order
  std::vector<ProbeMissing> missing;      // in the plan's order
  std::vector<ProbeUncounted> uncounted;  // seen, not counted: in the order seen, each stream and reason once
  std::string conclusion;                 // for a person
};

class ProbeTracker {
 public:
  // A tagged packet that arrived at `arrivalMs` (ms since 1970); where the
  // listener does not count it, `notCounted` holds its word and words
  // (why is empty where it does). Each copy of a stream counts once; the
  // first copy's arrival is the one shown.
  ProbeCount add(const ProbeTag& tag, ProbeArrival arrival, std::int64_t arrivalMs,
                 const ProbeUncounted& notCounted = {});
  // One result per probe seen, in the order they were first seen.
  std::vector<ProbeResult> results(const ProbeHearing& hearing) const;
  bool empty() const { return probes_.empty(); }

 private:
  struct Probe {
    std::string id;
    std::vector<ProbeStream> plan;
    std::vector<ProbeArrival> arrived;
    std::vector<std::pair<ProbeStream, int>> copiesSeen;  // (stream, copy) counted
    std::vector<ProbeUncounted> uncounted;
  };
  std::vector<Probe> probes_;
};

// From what arrived and what did not: which way reaches this machine from
// that sender, and why the others do not.
// Streams nothing listened for are named as such, never as lost.
std::string probeConclusion(const std::vector<ProbeArrival>& arrived, const std::vector<ProbeMissing>& missing);

// The {"type":"probe",...} line, and the text table with its conclusion.
std::string probeJSON(const ProbeResult& result);
std::string probeText(const ProbeResult& result);

}  // namespace netrouse
