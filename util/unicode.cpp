/*
 * Trims, measures, cuts, case-maps, compares and escapes UTF-8 text one decoded character at a
 * time. The loops share one pattern: decodeUtf8 gives a code, a width and a validity flag at a
 * byte offset, and the offset moves on by that width. Case mapping and the printable test search
 * the sorted tables of unicode_tables.inc. An invalid byte comes back as U+FFFD, so code that must
 * tell it from a real U+FFFD looks at the flag, not at the code.
 */
#include "util/unicode.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace netrouse {
namespace {

// One row of a case table. The row types stand ahead of the include because the tables in it are
// made of them.
struct CasePair {
  char32_t from;
  char32_t to;
};
struct CodeRange {
  char32_t first;
  char32_t last;
};

#include "util/unicode_tables.inc"

// Finds the first row whose from is not below the code, so the table must be sorted by from. A
// code without a row maps to itself, as ß does in toUpper.
template <std::size_t N>
char32_t lookup(const CasePair (&table)[N], char32_t code) {
  auto it = std::lower_bound(std::begin(table), std::end(table), code,
                             [](const CasePair& p, char32_t c) { return p.from < c; });
  return (it != std::end(table) && it->from == code) ? it->to : code;
}

// Applies map to each valid character and encodes the result again. The reserved size is only a
// first guess, since a mapping can change the byte length: İ takes two bytes, its lower case i
// one.
template <typename Map>
std::string mapText(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {  // ASCII maps to ASCII
      // The cast keeps one byte, so map must give a code below 0x80 for ASCII input.
      out.push_back(static_cast<char>(map(b)));
      ++i;
      continue;
    }
    Utf8Char c = decodeUtf8(text, i);
    if (!c.valid) {
      out.push_back(text[i]);  // keep an invalid byte untouched
    } else {
      appendUtf8(out, map(c.code));
    }
    i += c.width;
  }
  return out;
}

// Simple (one-to-one) case mappings of one character.
char32_t asciiLower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
char32_t simpleLower(char32_t c) { return c < 0x80 ? asciiLower(c) : lookup(kSimpleLower, c); }
char32_t simpleUpper(char32_t c) {
  return c < 0x80 ? (c >= 'a' && c <= 'z' ? c - 32 : c) : lookup(kSimpleUpper, c);
}
char32_t simpleFold(char32_t c) { return c < 0x80 ? asciiLower(c) : lookup(kSimpleFold, c); }

// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool isPrintable(char32_t c) {
  // Finds the first range that starts after c; the one before it is then the only range that can
  // hold c, which relies on sorted ranges that do not overlap.
  auto it = std::upper_bound(std::begin(kPrintable), std::end(kPrintable), c,
                             [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != std::begin(kPrintable) && c <= std::prev(it)->last;
}

}  // namespace

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // Ends before U+200B, the zero width space, which is not white space.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Returns a view into the caller's text, valid only as long as that text is. For blank text begin
// runs to the end and the view is empty.
std::string_view trimSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Utf8Char c = decodeUtf8(text, begin);
    if (!isUnicodeSpace(c.code)) break;
    begin += c.width;
  }
  // Scan forward so that multi-byte spaces at the end are found exactly.
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    Utf8Char c = decodeUtf8(text, i);
    i += c.width;
    // end moves only past characters that are not white space, so inner blanks stay: in "x y " it
    // goes from 1 to 3 and stops there.
    if (!isUnicodeSpace(c.code)) end = i;
  }
  return text.substr(begin, end - begin);
}

bool isBlank(std::string_view text) { return trimSpace(text).empty(); }

int columnWidth(char32_t c) {
  // The wide ranges of Unicode's East_Asian_Width W and F that text in
  // this program can hold.
  static constexpr std::pair<char32_t, char32_t> kWide[] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x20000, 0x3FFFD}};
  for (const auto& [first, last] : kWide) {
    if (c >= first && c <= last) return 2;
  }
  return 1;
}

std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decodeUtf8(text, i);
    width += static_cast<std::size_t>(columnWidth(c.code));
    i += c.width;
  }
  return width;
}

std::string cutToWidth(std::string_view text, std::size_t columns) {
  // Zero is settled here because columns - 1 below would wrap around.
  if (columns == 0) return "";
  std::size_t width = 0;
  std::size_t keep = 0;  // bytes that fit with room for the ellipsis
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decodeUtf8(text, i);
    width += static_cast<std::size_t>(columnWidth(c.code));
    // For "pc-012" in 5 columns keep stops at 4 bytes, the sixth character makes the width 6, and
    // the result is "pc-0…".
    if (width > columns) return std::string(text.substr(0, keep)) + "…";
    i += c.width;
    if (width <= columns - 1) keep = i;
  }
  return std::string(text);
}

std::string toLower(std::string_view text) { return mapText(text, simpleLower); }
std::string toUpper(std::string_view text) { return mapText(text, simpleUpper); }

bool equalFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    Utf8Char ca = decodeUtf8(a, i), cb = decodeUtf8(b, j);
    // Tested before the codes, because an invalid byte and a real U+FFFD have the same code.
    if (!ca.valid || !cb.valid) {
      // Invalid bytes only match the very same bytes.
      if (a.substr(i, ca.width) != b.substr(j, cb.width)) return false;
    } else if (ca.code != cb.code && simpleFold(ca.code) != simpleFold(cb.code)) {
      return false;
    }
    i += ca.width;
    j += cb.width;
  }
  return i == a.size() && j == b.size();
}

namespace {

// Control characters, invalid bytes and unprintable characters as C-style
// escapes; '\\' (and, inside quotes, '"') escaped so the result reads back
// unambiguously.
std::string escapeText(std::string_view text, bool quoted) {
  std::string out;
  // The longest escape, \U and eight digits, takes 11 bytes with its terminator.
  char buf[16];
  for (std::size_t i = 0; i < text.size();) {
    Utf8Char c = decodeUtf8(text, i);
    if (!c.valid) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[i]));
      out += buf;
    } else if ((quoted && c.code == '"') || c.code == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c.code));
    } else if (isPrintable(c.code)) {
      out.append(text.substr(i, c.width));
    } else {
      switch (c.code) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (c.code < 0x20 || c.code == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c.code));
          } else if (c.code < 0x10000) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c.code));
          } else {
            std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(c.code));
          }
          out += buf;
      }
    }
    i += c.width;
  }
  return out;
}

}  // namespace

std::string quoteText(std::string_view text) {
  // Built by appending: GCC 12's -Wrestrict misfires on "\"" + std::string&&.
  std::string out = "\"";
  out += escapeText(text, true);
  out.push_back('"');
  return out;
}

std::string escapeControls(std::string_view text) { return escapeText(text, false); }

}  // namespace netrouse
