// Who sets Wake-on-LAN at the next boot, in the order they act.
#include "collect/linux/next_boot.h"

#include <algorithm>

namespace netrouse {
namespace {

bool isNetplanOutput(const NetplanConfig& netplan, const std::string& path) {
  return netplanSource(netplan, path) != nullptr;
}

// netplan's predicted output in place of what it generated at this boot.
void predictNetplan(PersistenceConfig& c) {
  auto& links = c.links.files;
  links.erase(std::remove_if(links.begin(), links.end(),
                             [&](const LinkFile& f) { return isNetplanOutput(c.netplan, f.path); }),
              links.end());
  auto& profiles = c.nm.profiles;
  profiles.erase(std::remove_if(profiles.begin(), profiles.end(),
                                [&](const NMProfile& p) { return isNetplanOutput(c.netplan, p.path); }),
                 profiles.end());
  NetplanOutput out = renderNetplan(c.netplan);
  auto name = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
  for (auto& f : out.links) {
    // A file of the same name in /etc hides the generated one.
    if (std::none_of(links.begin(), links.end(), [&](const LinkFile& l) { return name(l.path) == name(f.path); })) {
      links.push_back(std::move(f));
    }
  }
  std::stable_sort(links.begin(), links.end(),
                   [&](const LinkFile& a, const LinkFile& b) { return name(a.path) < name(b.path); });
  for (auto& p : out.profiles) profiles.push_back(std::move(p));
}

// What keeps netplan's output from being known: YAML that cannot be read,
// and a definition for the card on which the generator stops.
void netplanProblems(const PersistenceConfig& c, const LinkFacts& link, std::vector<WakeOwnerReport>& owners) {
  if (!c.netplan.installed) return;
  for (const auto& f : c.netplan.folders) owners.push_back(unreadableOwner(WakeOwner::Netplan, f.path, f.error));
  for (const auto& f : c.netplan.unreadable) owners.push_back(unreadableOwner(WakeOwner::Netplan, f.path, *f.error));
  for (const auto& d : c.netplan.ethernets) {
    if (d.generatorError.empty() || !netplanMatches(d, link)) continue;
    WakeOwnerReport o;
    o.owner = WakeOwner::Netplan;
    o.file = d.file;
    o.line = d.line;
    o.effect = BootWake::Unknown;
    o.netplanID = d.id;
    o.netplanFile = d.file;
    o.netplanLine = d.line;
    o.netplanRenderer = d.renderer;
    o.notes.push_back({OwnerReason::NetplanGeneratorError, d.generatorError});
    owners.push_back(std::move(o));
  }
}

}  // namespace

PersistenceConfig readPersistence(const RootedFiles& files, const NMKeyfileRead& libnm) {
  PersistenceConfig c;
  c.links = readLinkFiles(files);
  c.nm = readNetworkManager(files, libnm);
  c.netplan = readNetplan(files);
  c.tlp = readTLP(files);
  c.udev = readUdevRules(files);
  c.ifupdown = readIfupdown(files);
  const auto boot = bootTime(files);
  const bool generated =
      std::any_of(c.links.files.begin(), c.links.files.end(),
                  [&](const LinkFile& f) { return isNetplanOutput(c.netplan, f.path); }) ||
      std::any_of(c.nm.profiles.begin(), c.nm.profiles.end(),
                  [&](const NMProfile& p) { return isNetplanOutput(c.netplan, p.path); });
  const bool yamlChanged = boot && c.netplan.newest > *boot;
  c.netplanPredicted = c.netplan.installed && (!generated || yamlChanged);
  c.netplanChanged = c.netplan.installed && generated && yamlChanged;
  if (c.netplanPredicted) predictNetplan(c);
  c.linksChanged = (boot && c.links.newest > *boot) || yamlChanged;
  return c;
}

BootRecords bootRecords(const RootedFiles& files, int ifindex, bool networkManager) {
  return {appliedLink(files, ifindex), networkManager ? activatedProfile(files, ifindex) : std::nullopt};
}

Persistence interfacePersistence(const PersistenceConfig& c, const LinkFacts& link, const BootRecords& records) {
  Persistence p;
  auto& owners = p.owners;
  netplanProblems(c, link, owners);
  // udev sets up the card: the .link file (netplan's among them), then
  // the RUN commands of the rules.
  linkFileOwners(c.links, link, records.link, c.linksChanged, owners);
  udevOwners(c.udev, link, owners);
  // Then the interface is brought up: by ifupdown or NetworkManager.
  ifupdownOwners(c.ifupdown, link, owners);
  const std::size_t nmBegin = owners.size();
  networkManagerOwners(c.nm, link, hasIfupdownStanza(c.ifupdown, link.name), records.nmUUID, owners);
  if (c.netplan.installed && !c.nm.installed) {
    for (const auto& d : c.netplan.ethernets) {
      if (d.renderer != "NetworkManager" || !netplanMatches(d, link)) continue;
      WakeOwnerReport o;
      o.owner = WakeOwner::NetworkManager;
      tieToNetplan(o, d, true);
      o.notes.push_back({OwnerReason::NetplanRendererMissing});
      owners.push_back(std::move(o));
    }
  }
  const std::size_t nmEnd = owners.size();
  // TLP applies its settings last.
  tlpOwners(c.tlp, link, owners);
  for (auto& o : owners) {
    if (o.owner == WakeOwner::Netplan || o.file.empty()) continue;
    if (const NetplanDefinition* d = netplanSource(c.netplan, o.file)) {
      tieToNetplan(o, *d, c.netplanPredicted);
      if (c.netplanChanged) o.notes.push_back({OwnerReason::NetplanChangedSinceBoot});
    }
  }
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
