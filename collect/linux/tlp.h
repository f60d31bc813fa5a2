// TLP: WOL_DISABLE=Y (its default) switches Wake-on-LAN off on every
// Ethernet card (PCI class 0x020000, not wireless) whenever TLP applies
// its settings, which it does only with TLP_ENABLE=1. Its files are read
// as TLP's own reader (tlp-readconfs) reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "collect/linux/owner_basics.h"

namespace netrouse {

// One value as TLP stores it, with where it stands.
struct TLPValue {
  std::string value;
  std::string file;  // empty for TLP's built-in default
  int line = 0;
};

struct TLPConfig {
  TLPReport report;
  std::vector<ConfigFile> unreadable;
  // TLP runs "ethtool" from PATH (it only recommends the package): without
  // it, its "wol d" changes nothing.
  bool ethtool = true;
};

// The files in TLP's order: /usr/share/tlp/defaults.conf, /etc/tlp.d/*.conf
// by name, then /etc/tlp.conf (or, only without it, /etc/default/tlp);
// the last value wins.
TLPConfig readTLP(const RootedFiles& files);

// One line as tlp-readconfs takes it: NAME=value or NAME="value" at the
// start of the line, the value of letters, digits, blanks and "-_.:" only,
// nothing after it; NAME+= appends. Anything else is not read.
struct TLPLine {
  std::string name;
  std::string value;
  bool append = false;
};
std::optional<TLPLine> parseTLPLine(std::string_view line);

void tlpOwners(const TLPConfig& tlp, const LinkFacts& link, std::vector<WakeOwnerReport>& owners);

}  // namespace netrouse
