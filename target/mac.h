// The one MAC normaliser: six lower-case hex pairs joined by ":".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace netrouse {

struct MACResult {
  std::string mac;    // normalised; empty on error
  std::string error;  // non-empty on error
};

// Accepts the colon, hyphen and dotted forms; only 6-byte addresses pass.
MACResult normalizeMAC(std::string_view text);

// The bytes of a colon, hyphen or dotted MAC of 6, 8 or 20 bytes; empty
// when the text is not one.
std::vector<std::uint8_t> parseMAC(std::string_view text);

}  // namespace netrouse
