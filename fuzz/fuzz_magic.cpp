// The listener's magic-packet reader over any payload.
#include <cstdint>
#include <vector>

#include "util/magic_packet.h"

using namespace netrouse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> payload(data, data + size);
  const MagicPayload m = parseMagicPayload(payload);
  if (m.verdict == MagicPayload::Verdict::Valid) {
    if (!m.target || m.repetitions != 16) __builtin_trap();
    if (!m.password.empty() && m.password.size() != 4 && m.password.size() != 6) __builtin_trap();
  } else {
    if (!m.password.empty() || m.repetitions >= 16) __builtin_trap();
  }
  if (m.verdict == MagicPayload::Verdict::RepetitionsDisagree && !m.target) __builtin_trap();
  return 0;
}
