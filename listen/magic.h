// Reading a magic packet out of a payload: six 0xFF bytes, the target MAC
// sixteen times, and an optional SecureOn password of 4 or 6 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collect/address.h"

namespace netrouse {

struct MagicPayload {
  enum class Verdict { Valid, NoSync, TooFewRepetitions, RepetitionsDisagree };
  Verdict verdict = Verdict::NoSync;
  std::optional<MACBytes> target;      // the first repetition, when there is one
  int repetitions = 0;                 // copies of the target in a row after the sync
  std::vector<std::uint8_t> password;  // SecureOn: empty, 4 or 6 bytes
};

// The sync may stand anywhere in the payload (some senders put a header
// before it); the first sync followed by sixteen equal copies wins, else
// the first sync explains why the payload is not a magic packet.
MagicPayload parseMagicPayload(const std::vector<std::uint8_t>& payload);

// "no-sync", "too-few-repetitions", "repetitions-disagree"; "" for Valid.
const char* verdictWord(MagicPayload::Verdict verdict);

}  // namespace netrouse
