/*
 * Splits INI text into a flat list of entries, each carrying its section name, and searches that
 * list. parseIni keeps repeated keys in file order, which lastEntry relies on to let a later entry
 * override an earlier one.
 */
#include "collect/linux/ini.h"

#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {

std::vector<IniEntry> parseIni(std::string_view text) {
  std::vector<IniEntry> entries;
  std::string section;
  int number = 0;
  for (std::string_view raw : splitLines(text)) {
    ++number;
    const std::string_view line = trimSpace(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      // A header without its closing bracket still opens a section, named by the rest of the line.
      const std::size_t close = line.find(']');
      section = std::string(trimSpace(line.substr(1, close == std::string_view::npos ? std::string_view::npos
                                                                                      : close - 1)));
      continue;
    }
    // The first '=' divides key from value, so "a=b=c" gives the key "a" and the value "b=c".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    entries.push_back({section, std::string(trimSpace(line.substr(0, eq))),
                       std::string(trimSpace(line.substr(eq + 1))), number});
  }
  return entries;
}

const IniEntry* lastEntry(const std::vector<IniEntry>& entries, std::string_view section,
                          std::string_view key) {
  // The pointer reaches into the caller's vector, so it must not outlive that vector or a change
  // to it.
  const IniEntry* found = nullptr;
  for (const auto& e : entries) {
    if (e.section == section && e.key == key) found = &e;
  }
  return found;
}

}  // namespace netrouse
