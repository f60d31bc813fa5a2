// Who sets Wake-on-LAN at the next boot, in the order they act, and the
// verdict of all of them for one interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collect/linux/boot_place.h"
#include "collect/linux/cron.h"
#include "collect/linux/dispatchers.h"
#include "collect/linux/ifupdown.h"
#include "collect/linux/link_files.h"
#include "collect/linux/netplan.h"
#include "collect/linux/network_manager.h"
#include "collect/linux/service_owners.h"
#include "collect/linux/systemd_units.h"
#include "collect/linux/tlp.h"
#include "collect/linux/udev_rules.h"

namespace netrouse {

// Every configuration, read once per run. netplan's output stands among
// the .link files and NetworkManager's profiles: as generated at this
// boot, or predicted from the YAML where it was not generated or the YAML
// changed since.
struct PersistenceConfig {
  LinkFiles links;
  NMConfig nm;
  NetplanConfig netplan;
  bool netplanPredicted = false;
  bool netplanChanged = false;  // the YAML changed after this boot's output was generated
  bool linksChanged = false;  // .link files (or netplan's YAML) changed after boot
  TLPConfig tlp;
  UdevRules udev;
  IfupdownConfig ifupdown;
  // systemd's next boot (absent: no order known beyond the readers' own),
  // and what its services run.
  SystemdUnits units;
  BootServices services;
  CronConfig cron;
  DispatcherConfig dispatchers;
  // The machine's files, for the scripts that are read per card (they see
  // the card's name).
  RootedFiles files;
};

PersistenceConfig readPersistence(const RootedFiles& files, const NMKeyfileRead& libnm);

// What the running system recorded for the card at this boot.
struct BootRecords {
  std::optional<AppliedLink> link;      // udev: the .link file it applied
  std::optional<std::string> nmUUID;    // NetworkManager: the profile it activated
};
// NetworkManager's record is read only where it is installed.
BootRecords bootRecords(const RootedFiles& files, int ifindex, bool networkManager);

// Every owner for the interface and the verdict: the last writer decides.
// Owners are listed in the order they act where that is known: .link
// files (udev), udev rules, ifupdown, NetworkManager, the services, TLP.
struct NextBootVerdict {
  BootWake wake = BootWake::None;
  std::optional<std::size_t> decider;  // the owner the verdict rests on
};
struct Persistence {
  std::vector<WakeOwnerReport> owners;
  NextBootVerdict verdict;
};
Persistence interfacePersistence(const PersistenceConfig& config, const LinkFacts& link,
                                 const BootRecords& records = {});

// Of the writers that write (effect other than None), those no other
// writes after decide: one effect where they agree, unknown where they do
// not or one is unknown. NetworkManager's profiles (`alternative`) are
// one writer: one of them activates, so when they disagree the outcome is
// unknown. The writers after which another writes are marked overridden,
// and writers whose order cannot be told are named to each other.
NextBootVerdict decideNextBoot(std::vector<BootWriter>& writers, const SystemdUnits& units);

}  // namespace netrouse
