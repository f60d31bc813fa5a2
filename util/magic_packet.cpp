/*
 * Writes Wake-on-LAN payloads and reads them back out of a byte buffer. The reader tries each
 * offset where six 0xFF bytes stand in a row, returns the first reading that is valid, and
 * otherwise hands back the earliest reading it got. A buffer with no such run keeps the default
 * NoSync verdict.
 */
#include "util/magic_packet.h"

#include <algorithm>

namespace netrouse {
namespace {

// Does no bounds check: the caller must make sure that i + 6 is within the payload.
bool syncAt(const std::vector<std::uint8_t>& p, std::size_t i) {
  return std::all_of(p.begin() + static_cast<std::ptrdiff_t>(i),
                     p.begin() + static_cast<std::ptrdiff_t>(i + 6),
                     [](std::uint8_t b) { return b == 0xFF; });
}

// How the payload reads with its sync at `i`.
MagicPayload readAt(const std::vector<std::uint8_t>& p, std::size_t i) {
  MagicPayload m;
  const std::size_t first = i + 6;
  // Without room for one whole MAC the target stays unset and the count 0, as for a payload of
  // just six 0xFF.
  if (p.size() < first + 6) {
    m.verdict = MagicPayload::Verdict::TooFewRepetitions;
    return m;
  }
  MACBytes mac;
  std::copy(p.begin() + static_cast<std::ptrdiff_t>(first),
            p.begin() + static_cast<std::ptrdiff_t>(first + 6), mac.begin());
  m.target = mac;
  while (m.repetitions < 16) {
    const std::size_t at = first + static_cast<std::size_t>(m.repetitions) * 6;
    if (at + 6 > p.size()) {
      m.verdict = MagicPayload::Verdict::TooFewRepetitions;
      return m;
    }
    // The first pass compares the first copy with itself, so a set target goes with a count of at
    // least 1.
    if (!std::equal(mac.begin(), mac.end(), p.begin() + static_cast<std::ptrdiff_t>(at))) {
      m.verdict = MagicPayload::Verdict::RepetitionsDisagree;
      return m;
    }
    ++m.repetitions;
  }
  m.verdict = MagicPayload::Verdict::Valid;
  // The loop has seen all 96 bytes fit, so this cannot wrap. Any other remainder, such as 5,
  // leaves the password empty and the verdict Valid.
  const std::size_t rest = p.size() - (first + 96);
  if (rest == 4 || rest == 6) m.password.assign(p.end() - static_cast<std::ptrdiff_t>(rest), p.end());
  return m;
}

}  // namespace

std::vector<std::uint8_t> magicPacket(const MACBytes& mac) {
  std::vector<std::uint8_t> payload(6, 0xFF);
  for (int i = 0; i < 16; ++i) payload.insert(payload.end(), mac.begin(), mac.end());
  return payload;
}

MagicPayload parseMagicPayload(const std::vector<std::uint8_t>& p) {
  std::optional<MagicPayload> firstReading;
  // A run of more than six 0xFF (a broadcast MAC as the target) holds
  // several candidate syncs: each is tried in turn.
  for (std::size_t i = 0; i + 6 <= p.size(); ++i) {
    if (!syncAt(p, i)) continue;
    MagicPayload m = readAt(p, i);
    if (m.verdict == MagicPayload::Verdict::Valid) return m;
    // Stored before the length check below, so a short payload still gets its count: fifteen
    // copies make 96 bytes, under 102, and report 15.
    if (!firstReading) firstReading = m;
    if (p.size() < i + 6 + 96) break;  // no later sync can hold sixteen copies either
  }
  return firstReading.value_or(MagicPayload{});
}

const char* verdictWord(MagicPayload::Verdict verdict) {
  switch (verdict) {
    case MagicPayload::Verdict::Valid: return "";
    case MagicPayload::Verdict::NoSync: return "no-sync";
    case MagicPayload::Verdict::TooFewRepetitions: return "too-few-repetitions";
    case MagicPayload::Verdict::RepetitionsDisagree: return "repetitions-disagree";
  }
  return "";
}

}  // namespace netrouse
