/*
 * Address text becomes bytes, bytes become one canonical text, and prefix and mask arithmetic
 * works on the bytes in between. IP text enters through parseIP, which picks the IPv4 or IPv6
 * parser; ipv4Form then brings plain and IPv4-mapped addresses to the same four bytes for the
 * text, broadcast and containment functions. MAC text goes through parseMAC, whose callers add the
 * six-byte limit. No state is kept between calls, and malformed text comes back as an empty
 * optional, an error or false.
 */
#include "util/address.h"

#include <algorithm>
#include <cstdio>

#include "util/byte_text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Must consume the whole text, because the IPv6 parser also hands it everything from the start of
// a dotted tail.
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
    // Stopping after three digits keeps value at 999 or less, so it cannot overflow. A fourth
    // digit is left standing where a '.' or the end must be, and fails there.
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

// Groups are written from the front as if there were no "::", whose place is only remembered. Once
// the text ends, the bytes behind that place are moved to the back and the gap is zeroed.
std::optional<IPBytes> parseIPv6(std::string_view s) {
  IPBytes ip(16, 0);
  int ellipsis = -1;  // byte offset where "::" stands
  std::size_t i = 0;  // bytes filled
  std::size_t pos = 0;
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    ellipsis = 0;
    pos = 2;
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
    // An empty group is refused here, which covers a single leading colon (":1::") and a third
    // colon after "::".
    if (pos == start) return std::nullopt;
    if (pos < s.size() && hexValue(s[pos]) >= 0) return std::nullopt;  // five digits
    // A dotted IPv4 tail takes the last four bytes.
    if (pos < s.size() && s[pos] == '.') {
      // Without "::" the tail must follow exactly six groups, that is 12 bytes; with it, any place
      // that leaves four bytes free will do.
      if (ellipsis < 0 && i != 12) return std::nullopt;
      if (i + 4 > 16) return std::nullopt;
      // The first field was just read as hexadecimal, so the tail is parsed again from its start
      // as decimal.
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
    // A lone colon at the end ("1:") is refused, which also keeps the read of s[pos] after the
    // increment inside the text.
    if (s[pos] != ':' || pos + 1 == s.size()) return std::nullopt;
    ++pos;
    if (s[pos] == ':') {
      if (ellipsis >= 0) return std::nullopt;  // "::" only once
      ellipsis = static_cast<int>(i);
      ++pos;
      if (pos == s.size()) break;
    }
  }
  // Text left over after 16 bytes means a ninth group.
  if (pos != s.size()) return std::nullopt;
  if (i < 16) {
    if (ellipsis < 0) return std::nullopt;
    const std::size_t n = 16 - i;
    const auto e = static_cast<std::size_t>(ellipsis);
    // For "fe80::1", i is 4, e is 2 and n is 12: bytes 2 and 3 move to 14 and 15, then 2 to 13 are
    // zeroed. Copying runs from the back because source and target can overlap.
    for (std::size_t k = i; k-- > e;) ip[k + n] = ip[k];
    for (std::size_t k = e; k < e + n; ++k) ip[k] = 0;
  } else if (ellipsis >= 0) {
    return std::nullopt;  // "::" must stand for at least one group
  }
  return ip;
}


// Two hex digits at the start of s, followed by the separator `sep` unless
// they end the text.
bool pair(std::string_view s, char sep, std::uint8_t& out) {
  if (s.size() < 2) return false;
  // Two characters alone pass whatever sep is; a longer text must have sep right behind the
  // digits.
  if (s.size() > 2 && s[2] != sep) return false;
  const int hi = hexValue(s[0]), lo = hexValue(s[1]);
  if (hi < 0 || lo < 0) return false;
  out = static_cast<std::uint8_t>(hi * 16 + lo);
  return true;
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
      if (end - g > bestLen) {
        bestStart = g;
        bestLen = end - g;
      }
      g = end;
    } else {
      ++g;
    }
  }
  // A single zero group is written as "0": "1:0:2:3:4:5:6:7" keeps its form.
  if (bestLen < 2) bestStart = -1;
  std::string out;
  char buf[8];
  for (int g = 0; g < 8; ++g) {
    if (g == bestStart) {
      out += "::";
      // The loop's own increment skips the last group of the run.
      g += bestLen - 1;
      continue;
    }
    // No colon is added after "::", which already ends in one.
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

std::optional<IPv4> parseIPv4Text(std::string_view text) {
  auto ip = parseIP(text);
  return ip ? ipv4Form(*ip) : std::nullopt;
}

bool isLoopbackHost(std::string_view host) {
  const auto ip = parseIPv4Text(host);
  return (ip && (*ip)[0] == 127) || host == "::1" || host == "localhost";
}

std::optional<int> prefixLength(const std::vector<std::uint8_t>& mask) {
  int ones = 0;
  std::size_t i = 0;
  while (i < mask.size() && mask[i] == 0xFF) {
    ones += 8;
    ++i;
  }
  if (i < mask.size()) {
    std::uint8_t b = mask[i];
    // Shifts the leading ones out; a remainder means a one stood behind a zero. FF FF F0 00 counts
    // 16, then four shifts empty F0, giving 20.
    while (b & 0x80) {
      ++ones;
      b = static_cast<std::uint8_t>(b << 1);
    }
    if (b != 0) return std::nullopt;
    for (++i; i < mask.size(); ++i) {
      if (mask[i] != 0) return std::nullopt;
    }
  }
  return ones;
}

std::string prefixText(const IPBytes& ip, const std::optional<std::vector<std::uint8_t>>& mask) {
  std::string text = ipText(ip);
  if (!mask) return text;
  if (auto ones = prefixLength(*mask)) return text + "/" + std::to_string(*ones);
  return text + "/" + hexText(*mask);
}

std::optional<IPv4> ipv4Broadcast(const IPBytes& ip, const std::vector<std::uint8_t>& mask) {
  auto v4 = ipv4Form(ip);
  if (!v4 || mask.size() != 4) return std::nullopt;
  IPv4 out;
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>((*v4)[i] | static_cast<std::uint8_t>(~mask[i]));
  }
  return out;
}

// Both sides are masked before the comparison, so the prefix may carry host bits, as an interface
// address does.
bool prefixContains(std::string_view cidr, const IPv4& address) {
  const auto slash = cidr.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view ipText = cidr.substr(0, slash), bitsText = cidr.substr(slash + 1);
  auto ip = parseIP(ipText);
  if (!ip || bitsText.empty()) return false;
  int bits = 0;
  for (char c : bitsText) {
    if (c < '0' || c > '9') return false;
    bits = std::min(bits * 10 + (c - '0'), 1000);  // anything that large is out of range
  }
  if (bits > static_cast<int>(8 * ip->size())) return false;
  auto v4 = ipv4Form(*ip);
  if (!v4) return false;
  if (ip->size() == 16) {  // an IPv4-mapped prefix counts with its last 32 bits
    // Fewer than 96 bits would not cover the whole mapped marker, so the prefix would not be a
    // purely IPv4 one.
    if (bits < 96) return false;
    bits -= 96;
  }
  for (int i = 0; i < 4; ++i) {
    const int take = bits >= 8 ? 8 : (bits > 0 ? bits : 0);
    bits -= take;
    // The low byte of the shifted value has its top `take` bits set: 4 gives 0x0FF0, hence 0xF0. A
    // /20 takes 8, 8, 4 and 0 bits, and a take of 0 gives mask 0, which matches any byte.
    const auto mask = static_cast<std::uint8_t>(0xFF00u >> take);
    if (((*v4)[static_cast<std::size_t>(i)] & mask) != (address[static_cast<std::size_t>(i)] & mask)) {
      return false;
    }
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> parseMAC(std::string_view s) {
  std::vector<std::uint8_t> hw;
  // The shortest accepted form, "0011.2233.4455", has 14 characters; this also makes reading s[2]
  // and s[4] valid.
  if (s.size() < 14) return std::nullopt;
  if (s[2] == ':' || s[2] == '-') {
    if ((s.size() + 1) % 3 != 0) return std::nullopt;
    const std::size_t n = (s.size() + 1) / 3;
    if (n != 6 && n != 8 && n != 20) return std::nullopt;
    hw.resize(n);
    for (std::size_t i = 0, x = 0; i < n; ++i, x += 3) {
      // Passing the first separator each time refuses a mix of ':' and '-'.
      if (!pair(s.substr(x), s[2], hw[i])) return std::nullopt;
    }
  } else if (s[4] == '.') {
    if ((s.size() + 1) % 5 != 0) return std::nullopt;
    const std::size_t n = 2 * (s.size() + 1) / 5;
    if (n != 6 && n != 8 && n != 20) return std::nullopt;
    hw.resize(n);
    for (std::size_t i = 0, x = 0; i < n; i += 2, x += 5) {
      // The first pair of a group is cut to two characters, so its separator argument is not
      // looked at; the second must be followed by '.' or the end.
      if (!pair(s.substr(x, 2), 0, hw[i]) || !pair(s.substr(x + 2), '.', hw[i + 1])) {
        return std::nullopt;
      }
    }
  } else {
    return std::nullopt;
  }
  return hw;
}

tl::expected<std::string, std::string> normalizeMAC(std::string_view text) {
  const std::string_view trimmed = trimSpace(text);
  const auto hw = parseMAC(trimmed);
  if (!hw) {
    // The message quotes the text as given, blanks included, and then names the trimmed text that
    // was parsed.
    return tl::unexpected("无法解析 MAC " + quoteText(text) + ": address " + std::string(trimmed) +
                          ": invalid MAC address");
  }
  if (hw->size() != 6) {
    return tl::unexpected("MAC " + quoteText(text) + " 解析为 " + std::to_string(hw->size()) +
                          " 字节，WoL 目标必须是 6 字节");
  }
  return hardwareAddrText(*hw);
}

// Unlike normalizeMAC this does not trim, so surrounding blanks give nothing. The size check must
// come before the copy into the six-byte array.
std::optional<MACBytes> macBytes(std::string_view text) {
  auto bytes = parseMAC(text);
  if (!bytes || bytes->size() != 6) return std::nullopt;
  MACBytes out;
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

bool isCardMAC(const MACBytes& mac) {
  const bool zero = std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; });
  // The lowest bit of the first byte marks group addresses, so this one test refuses both
  // ff-ff-... and 01-00-5e-....
  return !zero && (mac[0] & 1) == 0;
}

}  // namespace netrouse
