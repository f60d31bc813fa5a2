/*
 * Reads values and lines out of the text that tools print. Property lookup builds a regular
 * expression from the key for each call, with escapeRegex keeping the key literal, while the other
 * tests work on lowered, trimmed copies or on views of the lines.
 */
#include "probe/text_probes.h"

#include "probe/regex.h"
#include "probe/unicode.h"

namespace netrouse {
namespace {

// Makes a text match only itself inside a pattern. The blank cases use continue to skip the append
// after the switch; the default case adds a backslash and lets that append write the character.
std::string escapeRegex(std::string_view text) {
  static const std::string_view kMeta = "\\.+*?()|[]{}^$#&-~ \t\n\r\f\v";
  std::string out;
  for (char c : text) {
    if (kMeta.find(c) != std::string_view::npos) {
      // Blanks and control characters are written as escapes Boost knows.
      switch (c) {
        case ' ': out += "\\x20"; continue;
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\f': out += "\\f"; continue;
        case '\v': out += "\\v"; continue;
        default: out += '\\';
      }
    }
    out += c;
  }
  return out;
}

}  // namespace

// The views point into `output`, which must outlive them. There is one more line than there are
// line feeds, so "a\n" gives "a" and an empty line, and empty input gives one empty line.
std::vector<std::string_view> splitLines(std::string_view output) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = output.find('\n', start);
    lines.push_back(output.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string joinTexts(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

std::string firstProperty(std::string_view text, std::string_view key) {
  // Lines end only at a line feed; a carriage return is ordinary white
  // space. "\s" is space, tab, line feed, form feed and carriage return.
  // The key's letters match in either case; spelling them out as classes
  // instead of a case-insensitive flag keeps the per-call compile cheap.
  static const std::string kSpace = "[\\t\\n\\f\\r ]";
  std::string caseless;
  for (char c : key) {
    // Setting bit 0x20 maps an ASCII capital to its small letter, and the range test then rejects
    // what was no letter. The key "Name" becomes [Nn][Aa][Mm][Ee].
    const char lower = static_cast<char>(c | 0x20);
    if (lower >= 'a' && lower <= 'z') {
      caseless += {'[', static_cast<char>(lower & ~0x20), lower, ']'};
    } else {
      caseless += escapeRegex(std::string_view(&c, 1));
    }
  }
  // The key must be the first thing on its line. The lazy group stops before trailing white space,
  // so " Name : LAN 1 \r\n" yields "LAN 1", and later colons belong to the value.
  const std::string pattern = "(?:\\A|(?<=\\n))" + kSpace + "*" + caseless + kSpace + "*:" +
                              kSpace + "*([^\\n]+?)" + kSpace + "*(?=\\n|\\z)";
  return firstMatch(boost::regex(pattern, boost::regex::perl), text);
}

std::string firstKeyValue(std::string_view text, std::string_view key) {
  return firstProperty(text, key);
}

bool isUnsupported(std::string_view value) {
  const std::string t = toLower(trimSpace(value));
  // The first two phrases may stand anywhere in the value, but "notpresent" has to be all of it.
  return t.find("unsupported") != std::string::npos ||
         t.find("not supported") != std::string::npos || t == "notpresent";
}

bool isEnabled(std::string_view value) {
  const std::string t = toLower(trimSpace(value));
  for (const char* yes : {"enabled", "enable", "true", "yes", "1"}) {
    if (t == yes) return true;
  }
  return t.find("enabled") != std::string::npos;
}

std::string matchingLine(const std::vector<std::string>& lines,
                         const std::vector<std::string>& keys) {
  std::vector<std::string> lowered;
  for (const auto& k : keys) lowered.push_back(k.empty() ? "" : toLower(k));
  for (const auto& line : lines) {
    const std::string l = toLower(line);
    for (const auto& k : lowered) {
      if (!k.empty() && l.find(k) != std::string::npos) return std::string(trimSpace(line));
    }
  }
  return "";
}

std::string matchingOutputLine(std::string_view output, const std::vector<std::string>& keys) {
  const auto views = splitLines(output);
  return matchingLine(std::vector<std::string>(views.begin(), views.end()), keys);
}

}  // namespace netrouse
