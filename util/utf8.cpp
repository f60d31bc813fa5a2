/*
 * Decodes, encodes, validates and repairs UTF-8. decodeUtf8 alone knows which sequences are well
 * formed; isValidUtf8 and toValidUtf8 rely on its flag and step by the width it returns. That
 * width is 1 for a bad byte, so a repair takes up again at the very next byte.
 */
#include "util/utf8.h"

namespace netrouse {

// pos must be below s.size(), since the first byte is read unchecked. The lead byte gives the
// length and the top bits, and each further byte adds six bits: C3 A9 gives 3, then 3 << 6 | 0x29
// = 0xE9.
Utf8Char decodeUtf8(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need;
  char32_t code;
  char32_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only start overlong forms of ASCII, so they fall through to the invalid case.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    code = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    code = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {kReplacementChar, 1, false};
  }
  // Checked before the loop so that byte() does not read past the end.
  if (pos + need >= s.size()) return {kReplacementChar, 1, false};
  for (std::size_t k = 1; k <= need; ++k) {
    const unsigned char b = byte(pos + k);
    const char32_t min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return {kReplacementChar, 1, false};
    code = (code << 6) | (b & 0x3F);
  }
  return {code, need + 1, true};
}

// Expects a code up to U+10FFFF. U+FFFD, for example, takes the three-byte branch and becomes EF
// BF BD.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {  // ASCII, the common case
      ++i;
      continue;
    }
    Utf8Char c = decodeUtf8(text, i);
    if (!c.valid) return false;
    i += c.width;
  }
  return true;
}

std::string toValidUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decodeUtf8(text, i);
    if (c.valid) {
      out.append(text.substr(i, c.width));
    } else {
      // One bad byte grows to three here.
      appendUtf8(out, kReplacementChar);
    }
    i += c.width;
  }
  return out;
}

}  // namespace netrouse
