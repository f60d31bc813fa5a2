#include "summary/check_kind.h"

namespace netrouse {

CheckKind checkKindOf(std::string_view id) {
  // A card's name may hold "-" ("eth-wol"): the kind is known by what
  // follows the name, which no check's suffix shares with another.
  static const char* const kWakeSuffixes[] = {"-support", "-ipv4", "-gateway", "-vlan", "-shutdown-link",
                                              "-modern-standby"};
  if (id.substr(0, 5) == "wake-") {
    for (const char* suffix : kWakeSuffixes) {
      const std::string_view s(suffix);
      if (id.size() > 5 + s.size() && id.substr(id.size() - s.size()) == s) {
        return {"wake" + std::string(s), std::string(id.substr(5, id.size() - 5 - s.size()))};
      }
    }
  }
  // Checks named by a prefix and the card or setting; the longer prefix
  // first where one ends another ("disabled-physical-" and "physical-").
  static const char* const kPrefixes[] = {"disabled-physical-", "hidden-physical-", "physical-",
                                          "powercfg-programmable-", "powercfg-armed-", "permanent-mac-",
                                          "device-wakeup-", "wol-persist-", "bios-setting-"};
  for (const char* prefix : kPrefixes) {
    const std::string_view p(prefix);
    if (id.size() > p.size() && id.substr(0, p.size()) == p) {
      return {std::string(p.substr(0, p.size() - 1)), std::string(id.substr(p.size()))};
    }
  }
  return {std::string(id), ""};
}

}  // namespace netrouse
