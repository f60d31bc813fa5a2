/*
 * Gets the distribution's display name from os-release. linuxDistribution picks the file and the
 * key, and osReleaseValue finds the line and removes the quoting.
 */
#include "collect/linux/distribution.h"

#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {

std::string osReleaseValue(std::string_view text, std::string_view key) {
  std::string found;
  for (std::string_view raw : splitLines(text)) {
    const std::string_view line = trimSpace(raw);
    // The size test keeps line[key.size()] in range, and requiring "=" there stops PRETTY_NAMES
    // from matching PRETTY_NAME.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') continue;
    std::string_view v = line.substr(key.size() + 1);
    std::string out;
    if (!v.empty() && (v[0] == '"' || v[0] == '\'')) {
      const char quote = v[0];
      for (std::size_t i = 1; i < v.size() && v[i] != quote; ++i) {
        if (quote == '"' && v[i] == '\\' && i + 1 < v.size()) ++i;  // \" \\ \$ \`
        out += v[i];
      }
    } else {
      out = std::string(v);
    }
    // No early return: a later assignment replaces an earlier one, as in the shell.
    found = out;
  }
  return found;
}

std::string linuxDistribution(const RootedFiles& files) {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    // The first readable file decides, even when it yields no name.
    if (auto text = files.read(path)) {
      std::string name = osReleaseValue(*text, "PRETTY_NAME");
      if (name.empty()) name = osReleaseValue(*text, "NAME");
      return name;
    }
  }
  return "";
}

}  // namespace netrouse
