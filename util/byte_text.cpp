/*
 * Converts bytes to hex or Base64 text and back. The encoders accept any bytes, while the decoders
 * return nullopt at the first character or length that does not fit, so a caller gets the whole
 * value or none of it. Empty text decodes to an empty value, which is not the same as nullopt.
 */
#include "util/byte_text.h"

namespace netrouse {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int hexValue(char c, HexLetters letters) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (letters == HexLetters::EitherCase && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string hexText(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> bytesOfHex(std::string_view text, HexLetters letters) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hexValue(text[i], letters), lo = hexValue(text[i + 1], letters);
    // hexValue gives -1 for a non-digit, so both halves are checked before the shift; "ab" becomes
    // 10 << 4 | 11 = 0xab.
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::string base64Text(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Reads past the end give zero bits, and the cast keeps bytes from 0x80 up from sign-extending
    // over their neighbours in n.
    const auto b = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
    const unsigned n = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
  }
  return out;
}

std::string base64Text(const std::vector<std::uint8_t>& bytes) {
  return base64Text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> bytesOfBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    unsigned n = 0;
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      unsigned v = 0;
      // Padding counts only in the last two places of the last group; any other '=' is refused
      // below.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
      } else if (pad > 0) {
        return std::nullopt;  // data after padding
      } else if (const char* at = std::char_traits<char>::find(kBase64, 64, c)) {
        v = static_cast<unsigned>(at - kBase64);
      } else {
        return std::nullopt;
      }
      // Padding shifts in zeros, so the byte positions stay fixed: "Zg==" gives 25 << 18 | 32 <<
      // 12, whose top byte is 102, 'f'.
      n = (n << 6) | v;
    }
    out += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

}  // namespace netrouse
