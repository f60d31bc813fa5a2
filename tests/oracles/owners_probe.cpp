// netrouse_owners_probe: the owners of Wake-on-LAN that the Linux evidence
// finds for one interface, from a root folder of configuration files and
// the interface's facts, as JSON; the differential tests compare it with
// what the real programs decide on the same files. Not shipped.
//
// Usage: netrouse_owners_probe [--own-parser] ROOT FACTS-JSON
//   FACTS-JSON: {"name": "...", "ifindex": 2, "mac": "...", "permanent_mac": "...",
//                "driver": "...", "type": "ether", "kind": "veth", "renamed": false,
//                "pci_class": "0x020000", "wireless": false, "parents": ["pci"]}
//   --own-parser: NetworkManager's keyfiles by this program's parser even
//                 where libnm can be loaded.
#include <cstring>
#include <iostream>

#include <nlohmann/json.hpp>

#include "collect/linux/files.h"
#include "collect/linux/next_boot.h"
#include "report/owner_words.h"
#include "report/report.h"

using namespace netrouse;

int main(int argc, char** argv) {
  const bool ownParser = argc > 1 && std::strcmp(argv[1], "--own-parser") == 0;
  if (ownParser) {
    --argc;
    ++argv;
  }
  if (argc != 3) {
    std::cerr << "usage: netrouse_owners_probe [--own-parser] ROOT FACTS-JSON\n";
    return 2;
  }
  const auto facts = nlohmann::json::parse(argv[2]);
  LinkFacts link;
  link.name = facts.value("name", "");
  link.ifindex = facts.value("ifindex", 0);
  link.mac = facts.value("mac", "");
  link.permanentMAC = facts.value("permanent_mac", "");
  link.driver = facts.value("driver", "");
  link.type = facts.value("type", "ether");
  link.kind = facts.value("kind", "");
  link.renamed = facts.value("renamed", false);
  link.pciClass = facts.value("pci_class", "");
  link.wireless = facts.value("wireless", false);
  link.parentSubsystems = facts.value("parents", std::vector<std::string>{});
  const RootedFiles files(argv[1]);
  const NMKeyfileRead libnm = ownParser ? NMKeyfileRead() : libnmKeyfileRead();
  const Persistence p =
      interfacePersistence(readPersistence(files, libnm), link, bootRecords(files, link.ifindex, true));
  nlohmann::json out = {{"owners", nlohmann::json::array()}, {"next_boot", std::string(nextBootWord(p.verdict.wake))}};
  for (const auto& o : p.owners) {
    // The reasons by their place in the enum: the tests read the names from
    // report/report.h.
    nlohmann::json reasons = nlohmann::json::array();
    for (const auto& n : o.notes) reasons.push_back(static_cast<int>(n.reason));
    out["owners"].push_back({{"owner", std::string(ownerWord(o.owner))},
                             {"file", o.file},
                             {"line", o.line},
                             {"setting", o.setting},
                             {"effect", std::string(bootWakeWord(o.effect))},
                             {"notes", ownerNotes(o)},
                             {"profile", o.profile},
                             {"netplan_id", o.netplanID},
                             {"reasons", reasons}});
  }
  if (p.verdict.decider) out["decider"] = *p.verdict.decider;
  std::cout << out.dump(1) << "\n";
  return 0;
}
