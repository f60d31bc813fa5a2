/*
 * Finds a name's IPv4 address by reading hosts text line by line and stopping at the first match.
 */
#include "wake/hosts.h"

#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {

std::optional<IPv4> hostsAddress(std::string_view text, std::string_view name) {
  for (std::string_view line : splitLines(text)) {
    // Without a '#' find gives npos, and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    // Also drops the carriage return that splitLines leaves on a line.
    const std::vector<std::string> words = splitWords(line);
    if (words.size() < 2) continue;
    const auto address = parseIPv4Text(words[0]);
    if (!address) continue;  // IPv6 lines and anything else
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (equalFold(words[i], name)) return *address;
    }
  }
  return std::nullopt;
}

}  // namespace netrouse
