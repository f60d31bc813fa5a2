#include "collect/linux/owners.h"

#include <gtest/gtest.h>

#include "tests/support/fixture_tree.h"

namespace netrouse {
namespace {

using testing::FixtureTree;

const char* const kMAC = "3c:7c:3f:1a:2b:3c";

LinkFacts enp3s0(std::string permanent = kMAC) {
  LinkFacts f;
  f.name = "enp3s0";
  f.mac = kMAC;
  f.permanentMAC = std::move(permanent);
  f.driver = "r8169";
  f.type = "ether";
  return f;
}

Persistence judge(const FixtureTree& tree, const LinkFacts& link = enp3s0()) {
  std::vector<std::string> notes;
  return interfacePersistence(readPersistence(RootedFiles(tree.root()), notes), link);
}

// "owner file:line effect" for each owner, and the verdict with the
// decider's place.
std::vector<std::string> owners(const Persistence& p) {
  std::vector<std::string> out;
  for (const auto& o : p.owners) {
    out.push_back(o.owner + " " + o.file + ":" + std::to_string(o.line) + " " +
                  std::string(bootWakeWord(o.effect)));
  }
  return out;
}
std::string verdict(const Persistence& p) {
  return std::string(nextBootWord(p.verdict.wake)) +
         (p.verdict.decider ? "@" + std::to_string(*p.verdict.decider) : "");
}

const std::string kProfiles = "/etc/NetworkManager/system-connections/";

TEST(NetworkManagerFlags, ValuesAndEffects) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> flags;
  } cases[] = {
      {"0", 0},          {"64", 0x40},      {"0x40", 0x40},  {" 1 ", 1},          {"32768", 0x8000},
      {"magic", 0x40},   {"phy,unicast", 6}, {"default", 1}, {"ignore", 0x8000},  {"magic|arp", 0x60},
      {"", std::nullopt}, {"0x", std::nullopt}, {"abc", std::nullopt}, {"99999999999", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseNMWakeFlags(c.text), c.flags) << c.text;
  EXPECT_EQ(nmWakeEffect(0), NMWake::Off);
  EXPECT_EQ(nmWakeEffect(0x40), NMWake::On);
  EXPECT_EQ(nmWakeEffect(0x42), NMWake::On);
  EXPECT_EQ(nmWakeEffect(0x2), NMWake::Off);  // wake on link, not on a magic packet
  EXPECT_EQ(nmWakeEffect(0x1), NMWake::Default);
  EXPECT_EQ(nmWakeEffect(0x8040), NMWake::Ignore);
}

TEST(NetworkManagerOwners, ProfilesByNameAndPermanentMAC) {
  FixtureTree t;
  t.program("/usr/sbin/NetworkManager").put(kProfiles + "Wired connection 1.nmconnection",
                                            "Wired connection 1.nmconnection");
  Persistence p = judge(t);
  ASSERT_EQ(owners(p), (std::vector<std::string>{
                           "networkmanager " + kProfiles + "Wired connection 1.nmconnection:10 off"}));
  EXPECT_EQ(p.owners[0].profile, "Wired connection 1");
  EXPECT_EQ(p.owners[0].setting, "wake-on-lan=0");
  EXPECT_EQ(verdict(p), "off@0");
  EXPECT_EQ(verdict(judge(t, [] { auto f = enp3s0(); f.name = "eth1"; return f; }())), "unmanaged");

  // The MAC profile matches the permanent address, even when the card
  // runs with another one now; it disagrees with the first profile, and
  // which one activates is up to NetworkManager.
  t.put(kProfiles + "office-lan.nmconnection", "office-lan.nmconnection");
  LinkFacts cloned = enp3s0();
  cloned.mac = "02:00:00:00:00:01";
  p = judge(t, cloned);
  EXPECT_EQ(owners(p), (std::vector<std::string>{
                           "networkmanager " + kProfiles + "Wired connection 1.nmconnection:10 off",
                           "networkmanager " + kProfiles + "office-lan.nmconnection:8 on"}));
  EXPECT_EQ(verdict(p), "unknown@0");
  LinkFacts other = enp3s0("00:11:22:33:44:55");
  other.mac = "00:11:22:33:44:55";
  other.name = "eth9";
  EXPECT_EQ(verdict(judge(t, other)), "unmanaged");

  // Without NetworkManager the profiles are only files.
  FixtureTree bare;
  bare.put(kProfiles + "office-lan.nmconnection", "office-lan.nmconnection");
  EXPECT_TRUE(judge(bare).owners.empty());
}

TEST(NetworkManagerOwners, DefaultDefersToTheGlobalSetting) {
  const std::string profile =
      "[connection]\nid=lan\ntype=ethernet\ninterface-name=enp3s0\n\n[ethernet]\n";
  const struct {
    std::string wol;   // the profile's line, if any
    std::string conf;  // conf.d/wol.conf, if any
    const char* verdict;
  } cases[] = {
      {"", "", "unmanaged"},                                   // default, no global: ignore
      {"", "wol", "on"},                                       // the fixture: magic
      {"wake-on-lan=1\n", "wol", "on"},
      {"wake-on-lan=1\n", "[connection]\nethernet.wake-on-lan=0\n", "off"},
      {"wake-on-lan=32768\n", "wol", "unmanaged"},             // ignore wins over the global
      {"", "[connection-eth]\nmatch-device=interface-name:enp*\nethernet.wake-on-lan=64\n", "unknown"},
      {"wake-on-lan=lots\n", "", "unknown"},
  };
  for (const auto& c : cases) {
    FixtureTree t;
    t.program("/usr/sbin/NetworkManager").write(kProfiles + "lan.nmconnection", profile + c.wol);
    if (c.conf == "wol") {
      t.put("/etc/NetworkManager/conf.d/wol.conf", "NetworkManager-conf.d-wol.conf");
    } else if (!c.conf.empty()) {
      t.write("/etc/NetworkManager/conf.d/wol.conf", c.conf);
    }
    EXPECT_EQ(verdict(judge(t)).substr(0, std::string(c.verdict).size()), c.verdict) << c.wol << c.conf;
  }
}

TEST(NetworkManagerOwners, ProfilesThatDoNotActivate) {
  FixtureTree t;
  t.program("/usr/sbin/NetworkManager")
      .write(kProfiles + "off.nmconnection",
             "[connection]\nid=off\ntype=ethernet\nautoconnect=false\ninterface-name=enp3s0\n[ethernet]\n"
             "wake-on-lan=0\n")
      .write(kProfiles + "wifi.nmconnection", "[connection]\nid=w\ntype=wifi\ninterface-name=enp3s0\n")
      .write(kProfiles + "backup.nmconnection~", "[connection]\ntype=ethernet\n[ethernet]\nwake-on-lan=0\n")
      // The name matches, the MAC does not: both must.
      .write(kProfiles + "other-card.nmconnection",
             "[connection]\nid=o\ntype=ethernet\ninterface-name=enp3s0\n[ethernet]\nmac-address=00:11:22:33:44:55\n"
             "wake-on-lan=0\n")
      .write(kProfiles + "not-eth.nmconnection",
             "[connection]\nid=n\ntype=ethernet\n[match]\ninterface-name=eth* wl*\n[ethernet]\nwake-on-lan=0\n");
  Persistence p = judge(t);
  ASSERT_EQ(p.owners.size(), 1u);
  EXPECT_EQ(p.owners[0].effect, BootWake::None);
  EXPECT_NE(p.owners[0].note.find("autoconnect=false"), std::string::npos);
  // Exclusions alone match every other name.
  t.write(kProfiles + "not-eth.nmconnection",
          "[connection]\nid=n\ntype=ethernet\n[match]\ninterface-name=!eth*\n[ethernet]\nwake-on-lan=0\n");
  EXPECT_EQ(verdict(judge(t)), "off@0");

  // Debian's ifupdown plugin leaves interfaces of /etc/network/interfaces
  // alone.
  FixtureTree d;
  d.program("/usr/sbin/NetworkManager")
      .program("/sbin/ifup")
      .put(kProfiles + "Wired connection 1.nmconnection", "Wired connection 1.nmconnection")
      .write("/etc/NetworkManager/NetworkManager.conf", "[main]\nplugins=ifupdown,keyfile\n\n[ifupdown]\nmanaged=false\n")
      .write("/etc/network/interfaces", "iface enp3s0 inet dhcp\n");
  EXPECT_EQ(verdict(judge(d)), "unmanaged");
}

TEST(NetworkManagerOwners, UnreadableProfileMakesItUnknown) {
  FixtureTree t;
  // A folder where a file should be cannot be read, whoever runs the test.
  t.program("/usr/sbin/NetworkManager").folder(kProfiles + "secret.nmconnection");
  Persistence p = judge(t);
  ASSERT_EQ(p.owners.size(), 1u);
  EXPECT_EQ(p.owners[0].effect, BootWake::Unknown);
  EXPECT_EQ(p.owners[0].file, kProfiles + "secret.nmconnection");
  EXPECT_EQ(p.owners[0].note.rfind("无法读取（", 0), 0u);
  EXPECT_EQ(verdict(p), "unknown@0");
}

TEST(LinkFiles, FirstMatchInFileNameOrderWins) {
  FixtureTree t;
  t.put("/run/systemd/network/10-netplan-lan.link", "10-netplan-lan.link")
      .put("/etc/systemd/network/50-wired-wol.link", "50-wired-wol.link")
      .put("/usr/lib/systemd/network/99-default.link", "99-default.link");
  Persistence p = judge(t);
  // 50-wired-wol.link looks as if it applied; the earlier file wins.
  EXPECT_EQ(owners(p), (std::vector<std::string>{
                           "systemd-link /run/systemd/network/10-netplan-lan.link:6 off",
                           "systemd-link /etc/systemd/network/50-wired-wol.link:7 none"}));
  EXPECT_EQ(p.owners[1].note, "被 10-netplan-lan.link 抢先匹配，不生效");
  EXPECT_EQ(verdict(p), "off@0");

  // Masked by the same name in an earlier folder: the next file applies.
  t.link("/etc/systemd/network/10-netplan-lan.link", "/dev/null");
  EXPECT_EQ(verdict(judge(t)), "on@0");
  // An empty file masks too; a file of the same name in /etc replaces the
  // one in /usr/lib.
  FixtureTree u;
  u.put("/usr/lib/systemd/network/99-default.link", "99-default.link");
  EXPECT_EQ(owners(judge(u)), (std::vector<std::string>{"systemd-link /usr/lib/systemd/network/99-default.link:0 none"}));
  EXPECT_EQ(verdict(judge(u)), "unmanaged");
  u.write("/etc/systemd/network/99-default.link", "[Match]\nOriginalName=*\n[Link]\nWakeOnLan=magic phy\n");
  EXPECT_EQ(verdict(judge(u)), "on@0");
  u.write("/etc/systemd/network/99-default.link", "");
  EXPECT_TRUE(judge(u).owners.empty());
}

TEST(LinkFiles, MatchKeys) {
  const struct {
    const char* match;
    const char* verdict;
  } cases[] = {
      {"OriginalName=enp*", "on"},
      {"OriginalName=eth*", "unmanaged"},
      {"OriginalName=!enp*", "unmanaged"},
      {"MACAddress=3C:7C:3F:1A:2B:3C 00:11:22:33:44:55", "on"},
      {"MACAddress=00:11:22:33:44:55", "unmanaged"},
      {"PermanentMACAddress=3c:7c:3f:1a:2b:3c", "on"},
      {"Driver=r81*", "on"},
      {"Driver=e1000e", "unmanaged"},
      {"Type=ether", "on"},
      {"Type=wlan", "unmanaged"},
      {"Kind=vlan", "unmanaged"},
      {"Path=pci-0000:03:00.0", "unknown"},  // not evaluated
      {"Driver=e1000e\nPath=pci-*", "unmanaged"},  // one key that surely fails is enough
      {"Host=nas", "unknown"},
      {"OriginalName=", "unmanaged"},  // an empty [Match]: systemd ignores the file
  };
  for (const auto& c : cases) {
    FixtureTree t;
    t.write("/etc/systemd/network/60-wol.link", std::string("[Match]\n") + c.match + "\n[Link]\nWakeOnLan=magic\n");
    EXPECT_EQ(verdict(judge(t)).substr(0, std::string(c.verdict).size()), c.verdict) << c.match;
  }
  // A renamed card's kernel name is gone: a name that does not match now
  // may have matched then.
  FixtureTree t;
  t.write("/etc/systemd/network/60-wol.link", "[Match]\nOriginalName=eth0\n[Link]\nWakeOnLan=magic\n");
  LinkFacts renamed = enp3s0();
  renamed.renamed = true;
  EXPECT_EQ(verdict(judge(t, renamed)), "unknown@0");
  // Without the permanent address a PermanentMACAddress match cannot be
  // judged: unknown when the files disagree, and no harm when they agree.
  FixtureTree n;
  n.put("/run/systemd/network/10-netplan-lan.link", "10-netplan-lan.link")
      .put("/etc/systemd/network/50-wired-wol.link", "50-wired-wol.link");
  EXPECT_EQ(verdict(judge(n, enp3s0(""))), "unknown@0");
  n.write("/run/systemd/network/10-netplan-lan.link",
          "[Match]\nPermanentMACAddress=3c:7c:3f:1a:2b:3c\n[Link]\nWakeOnLan=magic\n");
  EXPECT_EQ(verdict(judge(n, enp3s0(""))), "on@1");
}

TEST(Netplan, BothRenderers) {
  FixtureTree t;
  t.program("/usr/sbin/netplan").put("/etc/netplan/00-installer-config.yaml", "00-installer-config.yaml");
  Persistence p = judge(t);
  EXPECT_EQ(owners(p), (std::vector<std::string>{"netplan /etc/netplan/00-installer-config.yaml:6 on"}));
  EXPECT_EQ(p.owners[0].profile, "enp3s0");
  EXPECT_EQ(verdict(p), "on@0");

  // The global renderer is the last file's, for every definition that
  // names none: the NetworkManager renderer without wakeonlan makes
  // netplan write wake-on-lan=0, after (and over) networkd's link file.
  FixtureTree n;
  n.program("/usr/sbin/netplan").program("/usr/sbin/NetworkManager")
      .put("/etc/netplan/01-network-manager-all.yaml", "01-network-manager-all.yaml");
  p = judge(n);
  EXPECT_EQ(owners(p), (std::vector<std::string>{"netplan /etc/netplan/01-network-manager-all.yaml:5 off"}));
  EXPECT_EQ(p.owners[0].profile, "lan");  // matched by MAC
  EXPECT_EQ(verdict(p), "off@0");
  t.program("/usr/sbin/NetworkManager").put("/etc/netplan/01-network-manager-all.yaml", "01-network-manager-all.yaml");
  EXPECT_EQ(owners(judge(t)), (std::vector<std::string>{"netplan /etc/netplan/00-installer-config.yaml:6 none",
                                                         "netplan /etc/netplan/01-network-manager-all.yaml:5 off"}));
  // wakeonlan: true with NetworkManager is its "default": the global
  // setting decides.
  n.write("/etc/netplan/02-wol.yaml", "network:\n  ethernets:\n    lan:\n      wakeonlan: true\n");
  EXPECT_EQ(verdict(judge(n)), "unmanaged");
  n.put("/etc/NetworkManager/conf.d/wol.conf", "NetworkManager-conf.d-wol.conf");
  p = judge(n);
  EXPECT_EQ(verdict(p), "on@0");
  EXPECT_EQ(p.owners[0].file, "/etc/netplan/02-wol.yaml");
  EXPECT_EQ(p.owners[0].line, 4);

  // A file in /run hides the one of the same name in /etc.
  n.write("/run/netplan/02-wol.yaml", "network:\n  ethernets:\n    lan:\n      wakeonlan: false\n");
  EXPECT_EQ(verdict(judge(n)), "off@0");
}

TEST(Netplan, UnreadableOrBrokenYAMLIsUnknown) {
  FixtureTree t;
  t.program("/usr/sbin/netplan").write("/etc/netplan/50-bad.yaml", "network: {ethernets: [\n");
  Persistence p = judge(t);
  ASSERT_EQ(p.owners.size(), 1u);
  EXPECT_EQ(p.owners[0].effect, BootWake::Unknown);
  EXPECT_NE(p.owners[0].note.find("YAML"), std::string::npos);
  // Deep nesting is refused by the parser, not by the stack.
  t.write("/etc/netplan/50-bad.yaml", std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_EQ(judge(t).owners.size(), 1u);
}

TEST(TLP, DefaultIsYAndLaterFilesWin) {
  FixtureTree t;
  t.program("/usr/sbin/tlp").put("/etc/tlp.conf", "tlp.conf");
  std::vector<std::string> notes;
  TLPReport tlp = readTLP(RootedFiles(t.root()), notes);
  EXPECT_EQ(tlp.wolDisable, "Y");  // only a commented line: the default
  EXPECT_EQ(tlp.source, "default");
  Persistence p = judge(t);
  EXPECT_EQ(owners(p), (std::vector<std::string>{"tlp :0 off"}));
  EXPECT_EQ(p.owners[0].setting, "WOL_DISABLE 未设置（TLP 默认 Y）");

  t.put("/etc/tlp.d/10-wol.conf", "tlp.d-10-wol.conf");
  tlp = readTLP(RootedFiles(t.root()), notes);
  EXPECT_EQ(tlp.wolDisable, "N");
  EXPECT_EQ(tlp.source, "/etc/tlp.d/10-wol.conf:2");
  EXPECT_EQ(verdict(judge(t)), "unmanaged");
  // /etc/tlp.conf is read last.
  t.write("/etc/tlp.conf", "WOL_DISABLE=\"Y\"\n");
  EXPECT_EQ(readTLP(RootedFiles(t.root()), notes).source, "/etc/tlp.conf:1");
  // Only Ethernet hardware, and only when TLP is installed.
  LinkFacts wifi = enp3s0();
  wifi.type = "wlan";
  EXPECT_TRUE(judge(t, wifi).owners.empty());
  FixtureTree none;
  none.put("/etc/tlp.conf", "tlp.conf");
  EXPECT_FALSE(readTLP(RootedFiles(none.root()), notes).installed);
  EXPECT_TRUE(judge(none).owners.empty());
}

TEST(Scripts, UdevRulesAndIfupdown) {
  FixtureTree t;
  t.put("/etc/udev/rules.d/70-wol.rules", "70-wol.rules");
  EXPECT_EQ(owners(judge(t)), (std::vector<std::string>{"udev /etc/udev/rules.d/70-wol.rules:1 on"}));
  LinkFacts eth = enp3s0();
  eth.name = "eth0";
  EXPECT_TRUE(judge(t, eth).owners.empty());  // NAME=="enp*"
  t.write("/etc/udev/rules.d/71-other.rules",
          "ACTION==\"add\", ATTR{address}==\"3c:7c:3f:1a:2b:3c\", RUN+=\"/sbin/ethtool -s %k wol d\"\n"
          "ACTION==\"add\", RUN+=\"/sbin/ethtool -s eth7 wol d\"\n"
          "ENV{ID_NET_DRIVER}==\"r8169\", RUN+=\"/sbin/ethtool -s $name wol g\"\n");
  EXPECT_EQ(owners(judge(t)), (std::vector<std::string>{"udev /etc/udev/rules.d/70-wol.rules:1 on",
                                                         "udev /etc/udev/rules.d/71-other.rules:1 off",
                                                         "udev /etc/udev/rules.d/71-other.rules:3 unknown"}));

  FixtureTree i;
  i.program("/sbin/ifup").program("/etc/network/if-pre-up.d/ethtool").put("/etc/network/interfaces", "interfaces");
  EXPECT_EQ(owners(judge(i)), (std::vector<std::string>{"ifupdown /etc/network/interfaces:11 on"}));
  // "source" brings in stanzas at its place, before the main file's.
  i.write("/etc/network/interfaces.d/enp3s0",
          "iface enp3s0 inet6 auto\n    post-up /usr/sbin/ethtool -s $IFACE \\\n      wol d\n");
  EXPECT_EQ(owners(judge(i)), (std::vector<std::string>{"ifupdown /etc/network/interfaces.d/enp3s0:2 off",
                                                         "ifupdown /etc/network/interfaces:11 on"}));
  i.write("/etc/network/interfaces", "source interfaces.d/*\niface enp3s0 inet dhcp\n  up ethtool -s enp3s0 wol d\n");
  EXPECT_EQ(verdict(judge(i)), "off@1");
  // Without the ethtool hook, "ethernet-wol" does nothing.
  FixtureTree h;
  h.program("/sbin/ifup").put("/etc/network/interfaces", "interfaces");
  EXPECT_EQ(verdict(judge(h)), "unmanaged");
  // A file that cannot be read is named, wherever it lies: a rules file,
  // or a file that "source" brings in from outside /etc/network.
  FixtureTree u;
  u.folder("/etc/udev/rules.d/70-locked.rules");
  EXPECT_EQ(owners(judge(u)), (std::vector<std::string>{"udev /etc/udev/rules.d/70-locked.rules:0 unknown"}));
  u.program("/sbin/ifup").write("/etc/network/interfaces", "source /srv/net/wired\n").folder("/srv/net/wired");
  EXPECT_EQ(owners(judge(u)), (std::vector<std::string>{"udev /etc/udev/rules.d/70-locked.rules:0 unknown",
                                                         "ifupdown /srv/net/wired:0 unknown"}));
  // Without ifupdown, the file is not read.
  FixtureTree n;
  n.put("/etc/network/interfaces", "interfaces");
  EXPECT_TRUE(judge(n).owners.empty());
}

TEST(NextBoot, OwnersActInOrder) {
  // A .link file turns WoL on; NetworkManager's profile then turns it off.
  FixtureTree t;
  t.program("/usr/sbin/NetworkManager")
      .put("/etc/systemd/network/50-wired-wol.link", "50-wired-wol.link")
      .put(kProfiles + "Wired connection 1.nmconnection", "Wired connection 1.nmconnection");
  EXPECT_EQ(verdict(judge(t)), "off@1");
  // TLP comes last of all.
  FixtureTree u;
  u.program("/usr/sbin/tlp").program("/usr/sbin/NetworkManager")
      .put(kProfiles + "office-lan.nmconnection", "office-lan.nmconnection");
  EXPECT_EQ(verdict(judge(u)), "off@1");
  // An unreadable profile after a sure "on" leaves it open.
  FixtureTree v;
  v.program("/usr/sbin/NetworkManager")
      .put("/etc/systemd/network/50-wired-wol.link", "50-wired-wol.link")
      .folder(kProfiles + "locked.nmconnection");
  EXPECT_EQ(verdict(judge(v)), "unknown@1");
}

TEST(NextBoot, AlternativesDisagreeOnlyAmongThemselves) {
  auto owner = [](const char* name, BootWake e) {
    WakeOwnerReport o;
    o.owner = name;
    o.effect = e;
    return o;
  };
  const std::vector<WakeOwnerReport> list = {owner("systemd-link", BootWake::Off),
                                             owner("networkmanager", BootWake::On),
                                             owner("networkmanager", BootWake::None),
                                             owner("networkmanager", BootWake::On),
                                             owner("tlp", BootWake::None)};
  NextBootVerdict v = decideNextBoot(list, 1, 4);
  EXPECT_EQ(v.wake, BootWake::On);
  EXPECT_EQ(v.decider, 1u);
  v = decideNextBoot(list, 0, 0);  // no alternatives: the last decides
  EXPECT_EQ(v.decider, 3u);
  EXPECT_EQ(decideNextBoot({}, 0, 0).wake, BootWake::None);
}

}  // namespace
}  // namespace netrouse
