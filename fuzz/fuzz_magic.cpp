// The listener's readers over any payload: the magic packet, and the
// probe tag before it (which must round-trip when it decodes).
#include <cstdint>
#include <vector>

#include "util/magic_packet.h"
#include "util/probe_tag.h"

using namespace netrouse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> payload(data, data + size);
  const MagicPayload m = parseMagicPayload(payload);
  if (m.verdict == MagicPayload::Verdict::Valid) {
    // A valid packet names its target, counts exactly 16 repetitions, and has a password of 0, 4
    // or 6 bytes.
    if (!m.target || m.repetitions != 16) __builtin_trap();
    if (!m.password.empty() && m.password.size() != 4 && m.password.size() != 6) __builtin_trap();
  } else {
    // With any other verdict the count stays below 16 and no password is handed out.
    if (!m.password.empty() || m.repetitions >= 16) __builtin_trap();
  }
  if (m.verdict == MagicPayload::Verdict::RepetitionsDisagree && !m.target) __builtin_trap();
  if (auto tag = decodeProbeTag(payload)) {
    const std::string line = encodeProbeTag(*tag);
    // Only the decoded fields are compared, not the line with the payload, so a tag spelled
    // differently from the encoder's own output still passes.
    auto again = decodeProbeTag(std::vector<std::uint8_t>(line.begin(), line.end()));
    if (!again || again->id != tag->id || !(again->stream == tag->stream) || again->sentMs != tag->sentMs ||
        again->plan != tag->plan || again->copy != tag->copy || again->copies != tag->copies) {
      __builtin_trap();
    }
  }
  return 0;
}
