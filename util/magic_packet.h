// The magic packet: six 0xFF bytes, the target MAC sixteen times, and an
// optional SecureOn password of 4 or 6 bytes. Built by the senders, read
// by the listener.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/address.h"

namespace netrouse {

// Six 0xFF bytes, then the MAC sixteen times: 102 bytes.
std::vector<std::uint8_t> magicPacket(const MACBytes& mac);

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
