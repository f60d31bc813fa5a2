// Who sets Wake-on-LAN at the next boot, in the order they act.
#include "collect/linux/next_boot.h"

#include <algorithm>

#include "collect/linux/boot_generators.h"
#include "report/owner_words.h"
#include "util/text.h"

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
  c.units = readSystemdUnits(files, bootGenerated(files));
  c.services = readBootServices(c.units, files);
  c.cron = readCron(files);
  c.dispatchers = readDispatchers(files, c.units);
  c.files = files;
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

namespace {

// Appends owners with one place; the sequence counts on within the chain.
void place(std::vector<WakeOwnerReport>&& owners, BootPlace where, std::vector<BootWriter>& writers) {
  for (auto& o : owners) {
    writers.push_back({std::move(o), where});
    ++where.sequence;
  }
}

// Where the program's unit does not start at boot, it writes nothing.
void unitMustStart(std::vector<WakeOwnerReport>& owners, const SystemdUnits& units, const std::string& unit) {
  if (!units.present || units.reached(unit)) return;
  for (auto& o : owners) {
    if (o.effect == BootWake::None) continue;
    o.effect = BootWake::None;
    o.notes.insert(o.notes.begin(), {OwnerReason::UnitNotAtBoot, unit});
  }
}

bool writesBefore(const BootWriter& a, std::size_t ia, const BootWriter& b, std::size_t ib, const SystemdUnits& units) {
  const BootPlace &pa = a.place, &pb = b.place;
  if (pa.stage != pb.stage) return pa.stage < pb.stage;
  // udev's order is the order of its files and rules; TLP is one writer.
  if (pa.stage != BootPlace::Stage::Boot) return ia < ib;
  if (pa.chain == pb.chain) return pa.sequence < pb.sequence || (pa.sequence == pb.sequence && ia < ib);
  // Without systemd's units nothing else tells: the order the readers list,
  // but for what runs alongside the rest.
  if (!units.present) return !pa.racing && !pb.racing && ia < ib;
  return !pa.doneBy.empty() && !pb.startsWith.empty() && units.orderedBefore(pa.doneBy, pb.startsWith);
}

}  // namespace

Persistence interfacePersistence(const PersistenceConfig& c, const LinkFacts& link, const BootRecords& records) {
  std::vector<BootWriter> writers;
  BootPlace udev;
  udev.stage = BootPlace::Stage::Udev;
  udev.chain = "udev";
  std::vector<WakeOwnerReport> owners;
  netplanProblems(c, link, owners);
  // udev sets up the card: the .link file (netplan's among them), then
  // the RUN commands of the rules.
  linkFileOwners(c.links, link, records.link, c.linksChanged, owners);
  udevOwners(c.udev, c.files, link, owners);
  place(std::move(owners), udev, writers);

  // Then the interface is brought up: by ifupdown or NetworkManager.
  const bool ifupAll = ifupdownAuto(c.ifupdown, link.name);
  BootPlace ifup;
  ifup.chain = "ifupdown";
  // "ifup -a" runs in networking.service (oneshot); a card that is only
  // allow-hotplug comes up in ifup@CARD.service, which udev starts and
  // nothing waits for.
  ifup.startsWith = ifupAll ? "networking.service" : "";
  ifup.doneBy = ifupAll ? "networking.service" : "";
  owners.clear();
  ifupdownOwners(c.ifupdown, link, owners);
  if (ifupAll) unitMustStart(owners, c.units, "networking.service");
  place(std::move(owners), ifup, writers);

  owners.clear();
  networkManagerOwners(c.nm, link, hasIfupdownStanza(c.ifupdown, link.name), records.nmUUID, owners,
                       udevNMUnmanaged(c.udev, link));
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
  unitMustStart(owners, c.units, "NetworkManager.service");
  // NetworkManager sets WoL when it activates the profile, after its start;
  // NetworkManager-wait-online.service waits for that, where boot runs it.
  BootPlace nm;
  nm.chain = "networkmanager";
  nm.alternative = true;
  nm.startsWith = "NetworkManager.service";
  if (c.units.reached("NetworkManager-wait-online.service")) nm.doneBy = "NetworkManager-wait-online.service";
  const NMActivation activation = nmActivation(owners);
  for (auto& o : owners) writers.push_back({std::move(o), nm});
  // Then the scripts NetworkManager's dispatcher (and networkd-dispatcher) run.
  dispatcherOwners(c.dispatchers, c.files, link, activation, nm, writers);

  // The services systemd starts, rc-local's among them.
  serviceOwners(c.services, c.units, link, writers);
  // cron's @reboot lines, once cron has started.
  cronOwners(c.cron, c.units, link, writers);

  // TLP writes again at every change of power source (its udev rule runs
  // "tlp auto") and before suspend (its system-sleep hook): it is last.
  owners.clear();
  tlpOwners(c.tlp, link, owners);
  BootPlace tlp;
  tlp.stage = BootPlace::Stage::Last;
  tlp.chain = "tlp";
  place(std::move(owners), tlp, writers);

  for (auto& w : writers) {
    WakeOwnerReport& o = w.owner;
    if (o.owner == WakeOwner::Netplan || o.file.empty()) continue;
    if (const NetplanDefinition* d = netplanSource(c.netplan, o.file)) {
      tieToNetplan(o, *d, c.netplanPredicted);
      if (c.netplanChanged) o.notes.push_back({OwnerReason::NetplanChangedSinceBoot});
    }
  }
  Persistence p;
  p.verdict = decideNextBoot(writers, c.units);
  for (auto& w : writers) p.owners.push_back(std::move(w.owner));
  return p;
}

NextBootVerdict decideNextBoot(std::vector<BootWriter>& writers, const SystemdUnits& units) {
  // The writers that write, NetworkManager's profiles as one.
  struct Node {
    std::size_t first;  // the writer that stands for it
    BootWake effect;
  };
  std::vector<Node> nodes;
  std::optional<std::size_t> alternatives;  // the node of the profiles
  for (std::size_t i = 0; i < writers.size(); ++i) {
    const BootWake e = writers[i].owner.effect;
    if (e == BootWake::None) continue;
    if (writers[i].place.alternative) {
      if (!alternatives) {
        alternatives = nodes.size();
        nodes.push_back({i, e});
      } else if (nodes[*alternatives].effect != e) {
        nodes[*alternatives].effect = BootWake::Unknown;
      }
      continue;
    }
    nodes.push_back({i, e});
  }
  auto before = [&](const Node& a, const Node& b) {
    return writesBefore(writers[a.first], a.first, writers[b.first], b.first, units);
  };
  std::vector<std::size_t> last;  // nodes no other writes after
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    bool overtaken = false;
    for (std::size_t m = 0; m < nodes.size() && !overtaken; ++m) overtaken = m != n && before(nodes[n], nodes[m]);
    if (!overtaken) last.push_back(n);
  }
  NextBootVerdict v;
  if (last.empty()) return v;
  // The last listed of them stands for the verdict.
  const std::size_t decider = *std::max_element(last.begin(), last.end(), [&](std::size_t a, std::size_t b) {
    return nodes[a].first < nodes[b].first;
  });
  v.decider = nodes[decider].first;
  v.wake = nodes[decider].effect;
  bool agree = true;
  for (std::size_t n : last) agree = agree && nodes[n].effect == v.wake;
  if (!agree) v.wake = BootWake::Unknown;
  if (last.size() > 1 && !agree) {
    for (std::size_t n : last) {
      std::vector<std::string> others;
      for (std::size_t m : last) {
        if (m != n) others.push_back(ownerText(writers[nodes[m].first].owner));
      }
      writers[nodes[n].first].owner.notes.push_back({OwnerReason::OrderUnknown, joinTexts(others, "、")});
    }
    return v;
  }
  const std::string by = ownerText(writers[*v.decider].owner);
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    if (std::find(last.begin(), last.end(), n) != last.end()) continue;
    if (n != alternatives) {
      writers[nodes[n].first].owner.notes.push_back({OwnerReason::OverriddenBy, by});
      continue;
    }
    for (auto& w : writers) {
      if (w.place.alternative && w.owner.effect != BootWake::None) w.owner.notes.push_back({OwnerReason::OverriddenBy, by});
    }
  }
  return v;
}

}  // namespace netrouse
