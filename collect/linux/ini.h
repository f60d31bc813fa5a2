// The "[section]" and "key=value" files of NetworkManager, systemd and
// TLP, each entry with its line number for the report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace netrouse {

struct IniEntry {
  std::string section;  // without brackets; empty before the first section
  std::string key;
  std::string value;    // trimmed; quotes kept
  int line = 0;         // 1-based
};

// Blank lines and lines starting with '#' or ';' are skipped, and so are
// lines without '='.
std::vector<IniEntry> parseIni(std::string_view text);

// The last entry of that key in that section (a later one overrides), or
// nothing; names compare exactly.
const IniEntry* lastEntry(const std::vector<IniEntry>& entries, std::string_view section,
                          std::string_view key);

}  // namespace netrouse
