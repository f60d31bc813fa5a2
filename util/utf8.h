// UTF-8, the encoding of every text in the report: decoding one character
// at a time, encoding, and repairing invalid bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace netrouse {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One decoded character. An invalid or truncated sequence decodes to
// U+FFFD with width 1 and valid false, so every bad byte is a character
// of its own.
struct Utf8Char {
  char32_t code;
  std::size_t width;
  bool valid;
};
Utf8Char decodeUtf8(std::string_view text, std::size_t pos);
void appendUtf8(std::string& out, char32_t code);
bool isValidUtf8(std::string_view text);
// The text with every byte that is not valid UTF-8 replaced by U+FFFD.
std::string toValidUtf8(std::string_view text);

}  // namespace netrouse
