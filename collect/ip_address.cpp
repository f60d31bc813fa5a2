/*
 * Converts addresses between bytes and text. parseIP picks the IPv4 or IPv6 parser by the first
 * separator; both work from left to right with a position that must reach the end of the text, so
 * trailing characters cause rejection. ipText goes the other way and asks ipv4Form first, so a
 * mapped address prints as dotted decimal and its 16-byte form does not survive a round trip.
 */
#include "collect/ip_address.h"

#include <cstdio>

namespace netrouse {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<IPv4> parseIPv4(std::string_view s) {
  IPv4 out{};
  std::size_t pos = 0;
  for (int field = 0; field < 4; ++field) {
    if (field > 0) {
      if (pos >= s.size() || s[pos] != '.') return std::nullopt;
      ++pos;
    }
    std::size_t start = pos;
    unsigned value = 0;
    // At most three digits are read, so the value stays below 1000 and cannot overflow; a fourth
    // digit then fails the check for the next dot or for the end of the text.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 3) {
      value = value * 10 + static_cast<unsigned>(s[pos] - '0');
      ++pos;
    }
    const std::size_t digits = pos - start;
    if (digits == 0 || value > 255) return std::nullopt;
    if (digits > 1 && s[start] == '0') return std::nullopt;  // leading zero
    out[static_cast<std::size_t>(field)] = static_cast<std::uint8_t>(value);
  }
  if (pos != s.size()) return std::nullopt;
  return out;
}

std::optional<IPBytes> parseIPv6(std::string_view s) {
  IPBytes ip(16, 0);
  int ellipsis = -1;  // byte offset where "::" stands
  std::size_t i = 0;  // bytes filled
  std::size_t pos = 0;
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    ellipsis = 0;
    pos = 2;
    // A bare "::" is complete here; the loop below would reject it for lacking a digit.
    if (pos == s.size()) return ip;
  }
  while (i < 16) {
    // A hexadecimal group of one to four digits.
    std::size_t start = pos;
    unsigned group = 0;
    while (pos < s.size() && hexValue(s[pos]) >= 0 && pos - start < 4) {
      group = group * 16 + static_cast<unsigned>(hexValue(s[pos]));
      ++pos;
    }
    if (pos == start) return std::nullopt;
    if (pos < s.size() && hexValue(s[pos]) >= 0) return std::nullopt;  // five digits
    // A dotted IPv4 tail takes the last four bytes.
    if (pos < s.size() && s[pos] == '.') {
      // Without "::" the tail must follow exactly six groups, 12 bytes, to end at byte 16.
      if (ellipsis < 0 && i != 12) return std::nullopt;
      if (i + 4 > 16) return std::nullopt;
      // Parsing restarts at the group's first character, because its digits were read as
      // hexadecimal above.
      auto v4 = parseIPv4(s.substr(start));
      if (!v4) return std::nullopt;
      for (std::size_t k = 0; k < 4; ++k) ip[i + k] = (*v4)[k];
      i += 4;
      pos = s.size();
      break;
    }
    ip[i] = static_cast<std::uint8_t>(group >> 8);
    ip[i + 1] = static_cast<std::uint8_t>(group & 0xFF);
    i += 2;
    if (pos == s.size()) break;
    if (s[pos] != ':' || pos + 1 == s.size()) return std::nullopt;
    ++pos;
    if (s[pos] == ':') {
      if (ellipsis >= 0) return std::nullopt;  // "::" only once
      ellipsis = static_cast<int>(i);
      ++pos;
      if (pos == s.size()) break;
    }
  }
  if (pos != s.size()) return std::nullopt;
  if (i < 16) {
    if (ellipsis < 0) return std::nullopt;
    const std::size_t n = 16 - i;
    const auto e = static_cast<std::size_t>(ellipsis);
    // Moves the bytes after "::" to the end, last byte first so that overlapping bytes are not
    // overwritten before they are copied. For "1::2", i is 4, e is 2 and n is 12: bytes 2 and 3 go
    // to 14 and 15, and bytes 2 to 13 become zero.
    for (std::size_t k = i; k-- > e;) ip[k + n] = ip[k];
    for (std::size_t k = e; k < e + n; ++k) ip[k] = 0;
  } else if (ellipsis >= 0) {
    return std::nullopt;  // "::" must stand for at least one group
  }
  return ip;
}

}  // namespace

std::optional<IPv4> ipv4Form(const IPBytes& ip) {
  if (ip.size() == 4) return IPv4{ip[0], ip[1], ip[2], ip[3]};
  if (ip.size() == 16) {
    for (int k = 0; k < 10; ++k) {
      if (ip[static_cast<std::size_t>(k)] != 0) return std::nullopt;
    }
    if (ip[10] == 0xFF && ip[11] == 0xFF) return IPv4{ip[12], ip[13], ip[14], ip[15]};
  }
  return std::nullopt;
}

std::string ipv4Text(const IPv4& ip) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
  return buf;
}

std::string ipText(const IPBytes& ip) {
  if (auto v4 = ipv4Form(ip)) return ipv4Text(*v4);
  if (ip.size() != 16) return "";
  // The longest run of two or more zero groups becomes "::" (leftmost wins).
  int bestStart = -1, bestLen = 0;
  for (int g = 0; g < 8;) {
    if (ip[2 * g] == 0 && ip[2 * g + 1] == 0) {
      int end = g;
      while (end < 8 && ip[2 * end] == 0 && ip[2 * end + 1] == 0) ++end;
      // The strict comparison keeps the leftmost of equal runs: 2001:db8:0:0:1:0:0:1 has two runs
      // of two and prints as 2001:db8::1:0:0:1.
      if (end - g > bestLen) {
        bestStart = g;
        bestLen = end - g;
      }
      g = end;
    } else {
      ++g;
    }
  }
  if (bestLen < 2) bestStart = -1;
  std::string out;
  char buf[8];
  for (int g = 0; g < 8; ++g) {
    if (g == bestStart) {
      out += "::";
      // Together with the loop's own ++g this steps past the whole run.
      g += bestLen - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    std::snprintf(buf, sizeof buf, "%x", (ip[2 * g] << 8) | ip[2 * g + 1]);
    out += buf;
  }
  return out;
}

std::optional<IPBytes> parseIP(std::string_view text) {
  for (char c : text) {
    if (c == ':') return parseIPv6(text);
    if (c == '.') break;
  }
  if (auto v4 = parseIPv4(text)) return IPBytes(v4->begin(), v4->end());
  return parseIPv6(text);
}

std::string hardwareAddrText(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ':';
    std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
    out += buf;
  }
  return out;
}

}  // namespace netrouse
