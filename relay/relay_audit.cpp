/*
 * Turns one audit entry into a timestamped line of name=value pairs. The text fields go through
 * one helper that keeps each a single word, so the line can be split at its blanks.
 */
#include "relay/relay_audit.h"

#include "render/time_text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

// A value that is one word of the line whatever it holds.
std::string word(std::string_view value) {
  // The dash keeps a word after the equals sign when there is no value.
  if (value.empty()) return "-";
  std::string out = escapeControls(cutToWidth(value, 200));
  std::string safe;
  for (char c : out) {
    // A blank would end the word early; "a b" is written a\x20b.
    if (c == ' ') {
      safe += "\\x20";
    } else {
      safe += c;
    }
  }
  return safe;
}

}  // namespace

std::string auditLine(const AuditEntry& e, const TimePoint& at) {
  std::string line = "netrouse-relay: " + formatRFC3339(at) + " client=" + word(e.client) + " token=" + word(e.token) +
                     " request=" + word(e.method) + ":" + word(e.path) + " target=" + word(e.target) +
                     " status=" + (e.status ? std::to_string(e.status) : std::string("-")) + " result=" + word(e.result) +
                     " ms=" + std::to_string(e.elapsedMs);
  if (e.joined) line += " joined=yes";
  return line + "\n";
}

}  // namespace netrouse
