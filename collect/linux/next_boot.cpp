// Who sets Wake-on-LAN at the next boot, in the order they act.
#include "collect/linux/owners.h"

namespace netrouse {

PersistenceConfig readPersistence(const RootedFiles& files, std::vector<std::string>& notes) {
  PersistenceConfig c;
  c.nm = readNetworkManager(files);
  c.links = readLinkFiles(files);
  c.netplan = readNetplan(files);
  c.tlp = readTLP(files, notes);
  c.scripts = readScripts(files);
  return c;
}

Persistence interfacePersistence(const PersistenceConfig& c, const LinkFacts& link) {
  Persistence p;
  auto& owners = p.owners;
  // udev sets up the device: netplan's .link file for networkd (named
  // 10-netplan-*, so it usually comes first), then the first matching
  // .link file, then the RUN commands of the rules.
  netplanOwners(c.netplan, c.nm, link, "networkd", owners);
  linkFileOwners(c.links, link, owners);
  udevOwners(c.scripts, link, owners);
  // Then the interface is brought up: by ifupdown or NetworkManager.
  ifupdownOwners(c.scripts, link, owners);
  const std::size_t nmBegin = owners.size();
  networkManagerOwners(c.nm, link, hasIfupdownStanza(c.scripts, link.name), owners);
  netplanOwners(c.netplan, c.nm, link, "NetworkManager", owners);
  const std::size_t nmEnd = owners.size();
  // TLP applies its settings last.
  tlpOwners(c.tlp, link, owners);
  p.verdict = decideNextBoot(owners, nmBegin, nmEnd);
  return p;
}

NextBootVerdict decideNextBoot(const std::vector<WakeOwnerReport>& owners, std::size_t alternativesBegin,
                               std::size_t alternativesEnd) {
  NextBootVerdict v;
  for (std::size_t i = 0; i < owners.size(); ++i) {
    if (i == alternativesBegin && alternativesBegin < alternativesEnd) {
      std::optional<std::size_t> first;
      bool agree = true;
      for (std::size_t k = alternativesBegin; k < alternativesEnd && k < owners.size(); ++k) {
        if (owners[k].effect == BootWake::None) continue;
        if (!first) {
          first = k;
        } else if (owners[k].effect != owners[*first].effect) {
          agree = false;
        }
      }
      if (first) {
        v.wake = agree ? owners[*first].effect : BootWake::Unknown;
        v.decider = first;
      }
      i = alternativesEnd - 1;
      continue;
    }
    if (owners[i].effect == BootWake::None) continue;
    v.wake = owners[i].effect;
    v.decider = i;
  }
  return v;
}

}  // namespace netrouse
