// The command that writes a card's Wake-on-LAN from scripts, rules and
// units: `ethtool -s DEVICE ... wol LETTERS` (or --change), and what the
// letters do as ethtool itself reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace netrouse {

// The program as written, the device and the letters.
struct EthtoolWol {
  std::string program;
  std::string device;
  std::string letters;
};

// The WoL write of one command's words (the program first), where it is
// one: ethtool's -s or --change with a "wol" setting.
std::optional<EthtoolWol> ethtoolWolOfWords(const std::vector<std::string>& words);
// The same for a command line split at blanks (udev's RUN, ifupdown's
// options), from the last word that names ethtool.
std::optional<EthtoolWol> ethtoolWol(std::string_view command);

// Whether the word names the ethtool program: "ethtool" or a path ending
// in "/ethtool".
bool namesEthtool(std::string_view word);

// The effect of the letters as ethtool's parse_wolopts reads them: each of
// "pumbagsf" adds a mode, "d" clears those before it, and any other
// character makes ethtool refuse the whole command, so it changes nothing
// (None). Only "g" (magic packet) counts as on.
BootWake ethtoolLettersEffect(std::string_view letters);

}  // namespace netrouse
