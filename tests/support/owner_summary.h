// Test support: the Linux owners of Wake-on-LAN for one interface of a
// fixture tree, summed up in short strings a test can compare.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "collect/linux/next_boot.h"
#include "report/report.h"
#include "tests/support/fixture_tree.h"

namespace netrouse::testing {

inline const char* const kCardMAC = "3c:7c:3f:1a:2b:3c";

// The usual card of the fixtures: enp3s0, a PCI Ethernet card.
inline LinkFacts enp3s0(std::string permanent = kCardMAC) {
  LinkFacts f;
  f.name = "enp3s0";
  f.ifindex = 2;
  f.mac = kCardMAC;
  f.permanentMAC = std::move(permanent);
  f.driver = "r8169";
  f.type = "ether";
  f.pciClass = "0x020000";
  f.parentSubsystems = {"pci"};
  return f;
}

// The owners and verdict for the card, with this program's parser for
// NetworkManager's keyfiles unless one is given.
inline Persistence judge(const FixtureTree& tree, const LinkFacts& link = enp3s0(), const NMKeyfileRead& libnm = {}) {
  const RootedFiles files(tree.root());
  return interfacePersistence(readPersistence(files, libnm), link, bootRecords(files, link.ifindex, true));
}

// "owner file:line effect" for each owner.
inline std::vector<std::string> owners(const Persistence& p) {
  std::vector<std::string> out;
  for (const auto& o : p.owners) {
    out.push_back(std::string(ownerWord(o.owner)) + " " + o.file + ":" + std::to_string(o.line) + " " +
                  std::string(bootWakeWord(o.effect)));
  }
  return out;
}

// The verdict and the decider's place: "off@1".
inline std::string verdict(const Persistence& p) {
  return std::string(nextBootWord(p.verdict.wake)) + (p.verdict.decider ? "@" + std::to_string(*p.verdict.decider) : "");
}

// The owners one per line, for a test's message.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

inline bool hasReason(const WakeOwnerReport& o, OwnerReason reason) {
  return std::any_of(o.notes.begin(), o.notes.end(), [&](const OwnerNote& n) { return n.reason == reason; });
}

}  // namespace netrouse::testing
