#include "util/glob.h"

#include <optional>

namespace netrouse {
namespace {

// Whether a bracket expression starting at `p` (on the '[') accepts `c`;
// the length of the expression through its ']', or nothing when the '['
// has no closing ']' and stands for itself.
std::optional<std::size_t> bracket(std::string_view pattern, std::size_t p, char c, bool& accepted) {
  std::size_t i = p + 1;
  bool negate = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negate = true;
    ++i;
  }
  bool match = false;
  bool first = true;
  while (i < pattern.size() && (first || pattern[i] != ']')) {
    first = false;
    char lo = pattern[i];
    if (lo == '\\' && i + 1 < pattern.size()) lo = pattern[++i];
    char hi = lo;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      hi = pattern[i + 2];
      if (hi == '\\' && i + 3 < pattern.size()) {
        hi = pattern[i + 3];
        ++i;
      }
      i += 2;
    }
    const auto u = static_cast<unsigned char>(c);
    if (static_cast<unsigned char>(lo) <= u && u <= static_cast<unsigned char>(hi)) match = true;
    ++i;
  }
  if (i >= pattern.size()) return std::nullopt;
  accepted = match != negate;
  return i + 1 - p;
}

}  // namespace

bool globMatch(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::optional<std::size_t> starP, starT;  // where to resume after the last star
  while (t < text.size()) {
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '*') {
        starP = ++p;
        starT = t;
        continue;
      }
      if (pc == '?') {
        ++p;
        ++t;
        continue;
      }
      if (pc == '[') {
        bool accepted = false;
        if (auto length = bracket(pattern, p, text[t], accepted)) {
          if (accepted) {
            p += *length;
            ++t;
            continue;
          }
        } else if (text[t] == '[') {
          ++p;
          ++t;
          continue;
        }
      } else {
        const bool escaped = pc == '\\' && p + 1 < pattern.size();
        if (text[t] == (escaped ? pattern[p + 1] : pc)) {
          p += escaped ? 2 : 1;
          ++t;
          continue;
        }
      }
    }
    if (!starP) return false;
    // Let the last star take one more character and try again.
    p = *starP;
    t = ++*starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace netrouse
