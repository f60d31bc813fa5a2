#include "collect/linux/netplan.h"

#include <gtest/gtest.h>

#include "tests/support/owner_summary.h"

namespace netrouse {
namespace {

using testing::enp3s0;
using testing::FixtureTree;
using testing::hasReason;
using testing::judge;
using testing::owners;
using testing::verdict;

NetplanConfig read(const FixtureTree& t) { return readNetplan(RootedFiles(t.root())); }

TEST(Netplan, RendererPrecedence) {
  // The device's renderer, else its type's, else the global one (the last
  // file's), else networkd.
  FixtureTree t;
  t.program("/usr/sbin/netplan")
      .write("/etc/netplan/10-a.yaml",
             "network:\n  renderer: NetworkManager\n  ethernets:\n    plain: {}\n    own:\n      renderer: networkd\n")
      .write("/etc/netplan/20-b.yaml", "network:\n  ethernets:\n    renderer: networkd\n    typed: {}\n");
  const NetplanConfig c = read(t);
  ASSERT_EQ(c.ethernets.size(), 3u);
  for (const auto& d : c.ethernets) {
    EXPECT_EQ(d.renderer, d.id == "plain" ? "NetworkManager" : "networkd") << d.id;
  }
  FixtureTree none;
  none.program("/usr/sbin/netplan").write("/etc/netplan/10-a.yaml", "network:\n  ethernets:\n    lan: {}\n");
  EXPECT_EQ(read(none).ethernets.at(0).renderer, "networkd");
}

TEST(Netplan, DefinitionsMergeAcrossFiles) {
  FixtureTree t;
  t.program("/usr/sbin/netplan")
      .write("/etc/netplan/10-a.yaml",
             "network:\n  ethernets:\n    lan:\n      match:\n        driver: [e1000e, \"r81*\"]\n      wakeonlan: no\n")
      .write("/etc/netplan/90-wol.yaml", "network:\n  ethernets:\n    lan:\n      wakeonlan: true\n      mtu: 9000\n");
  const NetplanConfig c = read(t);
  ASSERT_EQ(c.ethernets.size(), 1u);
  const NetplanDefinition& d = c.ethernets[0];
  EXPECT_EQ(d.matchDrivers, (std::vector<std::string>{"e1000e", "r81*"}));
  EXPECT_EQ(d.wakeonlan, true);
  EXPECT_EQ(d.wakeonlanFile, "/etc/netplan/90-wol.yaml");
  EXPECT_EQ(d.wakeonlanLine, 4);
  EXPECT_TRUE(d.linkSettings);
  EXPECT_TRUE(netplanMatches(d, enp3s0()));
  LinkFacts other = enp3s0();
  other.driver = "igb";
  EXPECT_FALSE(netplanMatches(d, other));
}

// What the generator writes for one definition (netplan.io 0.106; the same
// cases run against its generate in tests/oracles).
TEST(Netplan, WhatTheGeneratorWrites) {
  const struct {
    const char* body;
    const char* renderer;
    const char* link;     // the .link file's WakeOnLan words; nullptr: no file
    const char* keyfile;  // the keyfile's wake-on-lan; nullptr: no file
  } cases[] = {
      {"wakeonlan: true", "networkd", "magic", nullptr},
      {"wakeonlan: false", "networkd", nullptr, nullptr},
      {"dhcp4: true", "networkd", nullptr, nullptr},
      {"macaddress: 02:00:00:00:00:09", "networkd", nullptr, nullptr},
      {"mtu: 1400", "networkd", "off", nullptr},
      {"receive-checksum-offload: false", "networkd", "off", nullptr},
      {"set-name: lan0", "networkd", "off", nullptr},
      {"wakeonlan: true", "NetworkManager", "magic", "1"},
      {"dhcp4: true", "NetworkManager", nullptr, "0"},
      {"mtu: 1400", "NetworkManager", "off", "0"},
  };
  for (const auto& c : cases) {
    FixtureTree t;
    t.program("/usr/sbin/netplan")
        .write("/etc/netplan/50-a.yaml", std::string("network:\n  renderer: ") + c.renderer +
                                             "\n  ethernets:\n    enp3s0:\n      " + c.body + "\n");
    const NetplanConfig config = read(t);
    const NetplanOutput out = renderNetplan(config);
    ASSERT_EQ(out.links.size(), c.link ? 1u : 0u) << c.body << " " << c.renderer;
    if (c.link) {
      EXPECT_EQ(out.links[0].path, "/run/systemd/network/10-netplan-enp3s0.link");
      EXPECT_EQ(wakeOnLanWords(*out.links[0].wakeOnLan), c.link) << c.body;
    }
    ASSERT_EQ(out.profiles.size(), c.keyfile ? 1u : 0u) << c.body << " " << c.renderer;
    if (c.keyfile) {
      EXPECT_EQ(out.profiles[0].path, "/run/NetworkManager/system-connections/netplan-enp3s0.nmconnection");
      EXPECT_EQ(out.profiles[0].wakeWritten, c.keyfile) << c.body;
    }
  }
}

TEST(Netplan, BothRenderers) {
  FixtureTree t;
  t.program("/usr/sbin/netplan").put("/etc/netplan/00-installer-config.yaml", "00-installer-config.yaml");
  Persistence p = judge(t);
  EXPECT_EQ(owners(p), (std::vector<std::string>{"netplan /etc/netplan/00-installer-config.yaml:6 on"}));
  EXPECT_EQ(p.owners[0].netplanID, "enp3s0");
  EXPECT_EQ(verdict(p), "on@0");

  // The NetworkManager renderer without wakeonlan makes netplan write
  // wake-on-lan=0.
  FixtureTree n;
  n.program("/usr/sbin/netplan").program("/usr/sbin/NetworkManager")
      .put("/etc/netplan/01-network-manager-all.yaml", "01-network-manager-all.yaml");
  p = judge(n);
  // set-name makes a .link (WakeOnLan=off) matched by the permanent MAC;
  // the keyfile is matched by the name.
  EXPECT_EQ(owners(p), (std::vector<std::string>{"netplan /etc/netplan/01-network-manager-all.yaml:5 off",
                                                 "netplan /etc/netplan/01-network-manager-all.yaml:5 off"}));
  EXPECT_EQ(p.owners[0].netplanID, "lan");
  EXPECT_EQ(verdict(p), "off@1");
  // wakeonlan: true with NetworkManager: the .link says magic and the
  // keyfile defers to the global setting, unset here: on.
  n.write("/etc/netplan/02-wol.yaml", "network:\n  ethernets:\n    lan:\n      wakeonlan: true\n");
  p = judge(n);
  EXPECT_EQ(verdict(p), "on@0");
  EXPECT_EQ(p.owners[0].file, "/etc/netplan/02-wol.yaml");
  EXPECT_EQ(p.owners[0].line, 4);
  // ... unless the global setting turns it off.
  n.write("/etc/NetworkManager/conf.d/wol.conf", "[connection]\nethernet.wake-on-lan=0\n");
  EXPECT_EQ(verdict(judge(n)), "off@1");

  // A file in /run hides the one of the same name in /etc.
  n.write("/run/netplan/02-wol.yaml", "network:\n  ethernets:\n    lan:\n      wakeonlan: false\n");
  EXPECT_EQ(verdict(judge(n)), "off@1");
}

TEST(Netplan, ItsWakeOnLanOffShadowsALaterLinkFile) {
  FixtureTree t;
  t.program("/usr/sbin/netplan")
      .write("/etc/netplan/50-a.yaml", "network:\n  ethernets:\n    enp3s0:\n      mtu: 9000\n")
      .put("/etc/systemd/network/50-wired-wol.link", "50-wired-wol.link");
  Persistence p = judge(t);
  EXPECT_EQ(verdict(p), "off@0");
  EXPECT_EQ(p.owners[0].owner, WakeOwner::Netplan);
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::NetplanWritesLink));
  EXPECT_TRUE(hasReason(p.owners[1], OwnerReason::LinkBeatenBy));
}

TEST(Netplan, GeneratedOutputIsReadWhereItIs) {
  // This boot's output in /run is what udev and NetworkManager read; the
  // YAML names the line to change.
  FixtureTree t;
  t.program("/usr/sbin/netplan")
      .put("/etc/netplan/00-installer-config.yaml", "00-installer-config.yaml")
      .write("/run/systemd/network/10-netplan-enp3s0.link", "[Match]\nOriginalName=enp3s0\n\n[Link]\nWakeOnLan=off\n");
  Persistence p = judge(t);
  EXPECT_EQ(owners(p), (std::vector<std::string>{"systemd-link /run/systemd/network/10-netplan-enp3s0.link:5 off"}));
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::LinkGeneratedByNetplan));
  EXPECT_EQ(p.owners[0].netplanFile, "/etc/netplan/00-installer-config.yaml");
  EXPECT_EQ(p.owners[0].netplanLine, 6);
  // The YAML changed after boot: the next boot follows the YAML.
  t.write("/proc/stat", "btime 1000\n");
  p = judge(t);
  EXPECT_EQ(verdict(p), "on@0");
  EXPECT_EQ(p.owners[0].owner, WakeOwner::Netplan);
}

TEST(Netplan, RendererWithoutNetworkManager) {
  FixtureTree t;
  t.program("/usr/sbin/netplan")
      .write("/etc/netplan/50-a.yaml", "network:\n  renderer: NetworkManager\n  ethernets:\n    enp3s0: {}\n");
  Persistence p = judge(t);
  ASSERT_EQ(p.owners.size(), 1u);
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::NetplanRendererMissing));
  EXPECT_EQ(verdict(p), "unmanaged");
}

TEST(Netplan, UnreadableOrBrokenYAMLIsUnknown) {
  FixtureTree t;
  t.program("/usr/sbin/netplan").write("/etc/netplan/50-bad.yaml", "network: {ethernets: [\n");
  Persistence p = judge(t);
  ASSERT_EQ(p.owners.size(), 1u);
  EXPECT_EQ(p.owners[0].effect, BootWake::Unknown);
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::UnreadableOther));
  // Deep nesting is refused by the parser, not by the stack.
  t.write("/etc/netplan/50-bad.yaml", std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_EQ(judge(t).owners.size(), 1u);
}

}  // namespace
}  // namespace netrouse
