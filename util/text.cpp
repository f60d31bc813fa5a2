/*
 * Takes text apart and compares it. trimPatternSpace and splitLines return views into the caller's
 * text, which must outlive them; splitWords, commaList, joinTexts and matchingLine return copies.
 * White space and case are ASCII only in splitWords and startsWithFold, but go through the Unicode
 * helpers in commaList and matchingLine.
 */
#include "util/text.h"

#include <algorithm>

#include "util/unicode.h"

namespace netrouse {

bool isPatternSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view trimPatternSpace(std::string_view text) {
  while (!text.empty() && isPatternSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isPatternSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The characters must already be digits, as none is checked here; an empty run gives 0.
std::int64_t saturatingDecimal(std::string_view digits) {
  constexpr std::int64_t kMax = INT64_MAX;
  std::int64_t v = 0;
  for (char c : digits) {
    const int d = c - '0';
    // Tested before multiplying, so v never overflows: at 922337203685477580 a 7 still fits and
    // gives the maximum itself, while an 8 returns kMax.
    if (v > (kMax - d) / 10) return kMax;
    v = v * 10 + d;
  }
  return v;
}

bool startsWithFold(std::string_view text, std::size_t pos, std::string_view word) {
  // `pos` is checked first, or the subtraction would wrap around.
  if (pos > text.size() || text.size() - pos < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    const char a = text[pos + k], b = word[k];
    // Upper and lower case differ in bit 0x20 alone: 'A' is 0x41, 'a' is 0x61. Other bytes, those
    // of non-ASCII characters included, must be equal.
    const auto lower = [](char x) { return x >= 'A' && x <= 'Z' ? static_cast<char>(x | 0x20) : x; };
    if (lower(a) != lower(b)) return false;
  }
  return true;
}

std::vector<std::string_view> splitLines(std::string_view output) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = output.find('\n', start);
    // With no line feed left, npos as the count takes the rest. That last piece is added even when
    // empty, so "a\n" gives "a" and "".
    lines.push_back(output.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isPatternSpace(text[i])) ++i;
    std::size_t end = i;
    while (end < text.size() && !isPatternSpace(text[end])) ++end;
    // After trailing white space `end` equals `i`, and no empty word is added.
    if (end > i) out.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

std::vector<std::string> commaList(std::string_view text) {
  std::vector<std::string> out;
  // Past the last item `start` is text.size() + 1, which ends the loop.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    const std::string_view item = trimSpace(text.substr(start, end - start));
    if (!item.empty()) out.emplace_back(item);
    start = end + 1;
  }
  return out;
}

std::string joinTexts(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Goes by the index, not by whether `out` is empty, so empty items at the front keep their
    // separators.
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

std::string matchingLine(const std::vector<std::string>& lines,
                         const std::vector<std::string>& keys) {
  // The whole line: "Ethernet" must not match another adapter's
  // "Intel(R) Ethernet Connection", nor a description its "... #2".
  for (const auto& line : lines) {
    const std::string_view trimmed = trimSpace(line);
    // Lines are the outer loop, so the earliest matching line wins whatever the order of the keys.
    for (const auto& k : keys) {
      // An empty key would otherwise match a blank line. The result is spelled as in the line, not
      // as in the key.
      if (!k.empty() && equalFold(trimmed, k)) return std::string(trimmed);
    }
  }
  return "";
}

}  // namespace netrouse
