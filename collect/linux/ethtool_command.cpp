/*
 * Recognises an ethtool command that writes Wake-on-LAN and works out what its letters do.
 * ethtoolWol tries each word that names ethtool as the start of a command and leaves the parsing
 * to ethtoolWolOfWords.
 */
#include "collect/linux/ethtool_command.h"

#include "util/text.h"

namespace netrouse {

bool namesEthtool(std::string_view word) { return word == "ethtool" || word.ends_with("/ethtool"); }

std::optional<EthtoolWol> ethtoolWolOfWords(const std::vector<std::string>& words) {
  if (words.empty() || !namesEthtool(words[0])) return std::nullopt;
  EthtoolWol e;
  e.program = words[0];
  bool change = false, wol = false;
  // Stops before the last word, so words[++k] stays in range and a trailing "wol" without letters
  // is no write.
  for (std::size_t k = 1; k + 1 < words.size(); ++k) {
    if (!change && (words[k] == "-s" || words[k] == "--change")) {
      change = true;
      e.device = words[++k];
    } else if (change && words[k] == "wol") {
      wol = true;
      e.letters = words[++k];
    }
  }
  if (!change || !wol) return std::nullopt;
  return e;
}

std::optional<EthtoolWol> ethtoolWol(std::string_view command) {
  const std::vector<std::string> w = splitWords(command);
  std::optional<EthtoolWol> found;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (!namesEthtool(w[i])) continue;
    // A later ethtool word replaces the result only when it also gives a WoL write.
    if (auto e = ethtoolWolOfWords(std::vector<std::string>(w.begin() + static_cast<std::ptrdiff_t>(i), w.end()))) {
      found = e;
    }
  }
  return found;
}

BootWake ethtoolLettersEffect(std::string_view letters) {
  bool magic = false;
  // Order matters: "gdg" goes on, off, on, while "gd" ends off. Empty letters give Off.
  for (char c : letters) {
    switch (c) {
      case 'g': magic = true; break;
      case 'd': magic = false; break;  // clears what came before it
      case 'p': case 'u': case 'm': case 'b': case 'a': case 's': case 'f': break;
      default: return BootWake::None;  // "bad wol argument": nothing is set
    }
  }
  return magic ? BootWake::On : BootWake::Off;
}

}  // namespace netrouse
