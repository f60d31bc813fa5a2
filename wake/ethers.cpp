#include "wake/ethers.h"

namespace netrouse {
namespace {

// The C library's isspace in the "C" locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One byte as strtoul(…, 16) reads it: blanks, a sign, "0x", hex digits;
// at most 0xff (a minus or more is out of range). Moves `i` past it.
std::optional<std::uint8_t> hexByte(std::string_view line, std::size_t& i) {
  std::size_t k = i;
  while (k < line.size() && isSpace(line[k])) ++k;
  bool negative = false;
  if (k < line.size() && (line[k] == '+' || line[k] == '-')) negative = line[k++] == '-';
  // "0x" counts as a prefix only when a hex digit follows; else the 0 is the number.
  if (k + 2 < line.size() && line[k] == '0' && (line[k + 1] == 'x' || line[k + 1] == 'X') &&
      hexValue(line[k + 2]) >= 0) {
    k += 2;
  }
  const std::size_t digits = k;
  unsigned long value = 0;
  bool big = false;
  while (k < line.size() && hexValue(line[k]) >= 0) {
    value = value * 16 + static_cast<unsigned long>(hexValue(line[k++]));
    if (value > 0xff) big = true;
    if (big) value = 0x100;  // stays out of range, however long
  }
  if (k == digits) return std::nullopt;  // no number at all
  if (big || (negative && value != 0)) return std::nullopt;
  i = k;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

// As the C library's files backend reads a line of /etc/ethers (checked
// against ether_hostton in tests/wake/ethers_oracle.py): '#' ends the line
// wherever it stands; six bytes, ':' right after each of the first five;
// then white space, and the name up to the next white space.
std::optional<EthersEntry> parseEthersLine(std::string_view line) {
  if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  EthersEntry e;
  std::size_t i = 0;
  for (std::size_t byte = 0; byte < 6; ++byte) {
    const auto value = hexByte(line, i);
    if (!value) return std::nullopt;
    e.mac[byte] = *value;
    if (byte < 5) {
      if (i >= line.size() || line[i] != ':') return std::nullopt;
      ++i;
    }
  }
  if (i >= line.size() || !isSpace(line[i])) return std::nullopt;
  while (i < line.size() && isSpace(line[i])) ++i;
  const std::size_t start = i;
  while (i < line.size() && !isSpace(line[i])) ++i;
  if (i == start) return std::nullopt;
  e.name = std::string(line.substr(start, i - start));
  return e;
}

std::vector<EthersEntry> parseEthers(std::string_view text) {
  std::vector<EthersEntry> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    if (auto e = parseEthersLine(text.substr(pos, end - pos))) out.push_back(std::move(*e));
    pos = end + 1;
  }
  return out;
}

std::optional<MACBytes> ethersLookup(const std::vector<EthersEntry>& entries, std::string_view name) {
  for (const auto& e : entries) {
    if (e.name == name) return e.mac;
  }
  return std::nullopt;
}

}  // namespace netrouse
