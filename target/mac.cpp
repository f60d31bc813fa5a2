/*
 * Turns MAC text into bytes and then into one normal form. normalizeMAC trims the text, parseMAC
 * picks the layout from the first separator and reads it pair by pair, and the bytes are formatted
 * again, so case and separator of the input don't survive. An empty vector is the only failure
 * signal between the two.
 */
#include "target/mac.h"

#include "collect/ip_address.h"
#include "probe/unicode.h"

namespace netrouse {
namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hex digits at the start of s, followed by the separator `sep` unless
// they end the text.
bool pair(std::string_view s, char sep, std::uint8_t& out) {
  if (s.size() < 2) return false;
  if (s.size() > 2 && s[2] != sep) return false;
  const int hi = hex(s[0]), lo = hex(s[1]);
  if (hi < 0 || lo < 0) return false;
  out = static_cast<std::uint8_t>(hi * 16 + lo);
  return true;
}

}  // namespace

std::vector<std::uint8_t> parseMAC(std::string_view s) {
  std::vector<std::uint8_t> hw;
  // Fourteen is the shortest accepted text, "0011.2233.4455"; this check also keeps s[2] and s[4]
  // in bounds.
  if (s.size() < 14) return {};
  if (s[2] == ':' || s[2] == '-') {
    // Each byte takes three characters except the last: 17 gives 18 / 3 = 6, while a trailing
    // colon gives 19 and fails.
    if ((s.size() + 1) % 3 != 0) return {};
    const std::size_t n = (s.size() + 1) / 3;
    if (n != 6 && n != 8 && n != 20) return {};
    hw.resize(n);
    for (std::size_t i = 0, x = 0; i < n; ++i, x += 3) {
      // Passing s[2] as the separator rejects text that mixes ':' and '-'.
      if (!pair(s.substr(x), s[2], hw[i])) return {};
    }
  } else if (s[4] == '.') {
    if ((s.size() + 1) % 5 != 0) return {};
    const std::size_t n = 2 * (s.size() + 1) / 5;
    if (n != 6 && n != 8 && n != 20) return {};
    hw.resize(n);
    for (std::size_t i = 0, x = 0; i < n; i += 2, x += 5) {
      // The first pair is cut to two characters, so its separator is not looked at; the second
      // must meet '.' or the end.
      if (!pair(s.substr(x, 2), 0, hw[i]) || !pair(s.substr(x + 2), '.', hw[i + 1])) return {};
    }
  }
  return hw;
}

MACResult normalizeMAC(std::string_view text) {
  const std::string_view trimmed = trimSpace(text);
  const std::vector<std::uint8_t> hw = parseMAC(trimmed);
  if (hw.empty()) {
    return {"", "无法解析 MAC " + quoteText(text) + ": address " + std::string(trimmed) +
                    ": invalid MAC address"};
  }
  if (hw.size() != 6) {
    return {"", "MAC " + quoteText(text) + " 解析为 " + std::to_string(hw.size()) +
                    " 字节，WoL 目标必须是 6 字节"};
  }
  return {hardwareAddrText(hw), ""};
}

}  // namespace netrouse
