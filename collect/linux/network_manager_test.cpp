#include "collect/linux/network_manager.h"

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

const std::string kProfiles = "/etc/NetworkManager/system-connections/";

// A keyfile as NetworkManager wants it: root's (the tree's owner's), mode 0600.
FixtureTree& profile(FixtureTree& t, const std::string& path, const std::string& text) {
  return t.write(path, text).mode(path, 0600);
}
FixtureTree& fixtureProfile(FixtureTree& t, const std::string& name) {
  return t.put(kProfiles + name, name).mode(kProfiles + name, 0600);
}

// How NetworkManager reads a flags number (checked with nmcli --offline in
// tests/oracles): decimal, 0x and 0 prefixes, blanks and "+"; names are no
// number and the line counts as unset.
TEST(NetworkManagerFlags, Numbers) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> flags;
  } cases[] = {
      {"0", 0},          {"64", 0x40},         {"0x40", 0x40},        {" 64 ", 0x40},       {"+64", 0x40},
      {"0100", 0x40},    {"32768", 0x8000},    {"4294967295", 0xFFFFFFFFu},
      {"magic", std::nullopt},     {"phy,unicast", std::nullopt}, {"64,2", std::nullopt}, {"", std::nullopt},
      {"0x", std::nullopt},        {"4294967296", std::nullopt},  {"-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseNMNumber(c.text), c.flags) << c.text;
}

TEST(NetworkManagerFlags, Effects) {
  const struct {
    std::uint32_t flags;
    NMWake effect;
    bool conflict;
  } cases[] = {
      {0, NMWake::Off, false},         {0x40, NMWake::On, false},      {0x42, NMWake::On, false},
      {0x2, NMWake::Off, false},       // wake on unicast, not on a magic packet
      {0x1, NMWake::Default, false},   {0x8000, NMWake::Ignore, false},
      {0x100, NMWake::Off, false},     // bits NetworkManager does not know are dropped
      {0x10040, NMWake::On, false},
      {0x8040, NMWake::Ignore, true},  // ignore with another flag: the profile is invalid
      {0x3, NMWake::Off, true},        // so is default with another
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nmWakeEffect(c.flags), c.effect) << c.flags;
    EXPECT_EQ(nmWakeConflict(c.flags), c.conflict) << c.flags;
  }
}

TEST(NetworkManagerProfile, ParsedOnce) {
  const NMProfile p = parseNMProfile(kProfiles + "x.nmconnection",
                                     "[connection]\nid=x\nuuid=u-1\ntype=ethernet\ninterface-name=enp3s0\n"
                                     "autoconnect=false\n[ethernet]\nmac-address=3C:7C:3F:1A:2B:3C\nwake-on-lan=magic\n"
                                     "[match]\ninterface-name=eth*;!eth1\ndriver=e1000e\n");
  EXPECT_EQ(p.id, "x");
  EXPECT_EQ(p.uuid, "u-1");
  EXPECT_EQ(p.interfaceName, "enp3s0");
  EXPECT_EQ(p.macAddress, "3C:7C:3F:1A:2B:3C");
  EXPECT_FALSE(p.autoconnect);
  EXPECT_EQ(p.wakeWritten, "magic");
  EXPECT_EQ(p.wakeLine, 9);
  EXPECT_FALSE(p.wakeOnLan);
  EXPECT_TRUE(p.wakeNotANumber);
  EXPECT_EQ(p.matchInterfaceNames, (std::vector<std::string>{"eth*", "!eth1"}));
  EXPECT_EQ(p.unevaluatedMatch, (std::vector<std::string>{"driver=e1000e"}));
}

TEST(NetworkManagerOwners, ProfilesByNameAndPermanentMAC) {
  FixtureTree t;
  t.program("/usr/sbin/NetworkManager");
  fixtureProfile(t, "Wired connection 1.nmconnection");
  Persistence p = judge(t);
  ASSERT_EQ(owners(p), (std::vector<std::string>{
                           "networkmanager " + kProfiles + "Wired connection 1.nmconnection:10 off"}));
  EXPECT_EQ(p.owners[0].profile, "Wired connection 1");
  EXPECT_EQ(p.owners[0].setting, "wake-on-lan=0");
  EXPECT_EQ(verdict(p), "off@0");
  EXPECT_EQ(verdict(judge(t, [] { auto f = enp3s0(); f.name = "eth1"; return f; }())), "unmanaged");

  // The MAC profile matches the permanent address, even when the card
  // runs with another one now; of the two, NetworkManager activates the
  // one of the higher autoconnect-priority (0 over the first one's -999).
  fixtureProfile(t, "office-lan.nmconnection");
  LinkFacts cloned = enp3s0();
  cloned.mac = "02:00:00:00:00:01";
  p = judge(t, cloned);
  EXPECT_EQ(owners(p), (std::vector<std::string>{
                           "networkmanager " + kProfiles + "Wired connection 1.nmconnection:10 none",
                           "networkmanager " + kProfiles + "office-lan.nmconnection:8 on"}));
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::NMNotChosen));
  EXPECT_EQ(verdict(p), "on@1");
  LinkFacts other = enp3s0("00:11:22:33:44:55");
  other.mac = "00:11:22:33:44:55";
  other.name = "eth9";
  EXPECT_EQ(verdict(judge(t, other)), "unmanaged");

  // Without NetworkManager the profiles are only files.
  FixtureTree bare;
  fixtureProfile(bare, "office-lan.nmconnection");
  EXPECT_TRUE(judge(bare).owners.empty());
}

TEST(NetworkManagerOwners, DefaultDefersToTheGlobalSetting) {
  const std::string text = "[connection]\nid=lan\ntype=ethernet\ninterface-name=enp3s0\n\n[ethernet]\n";
  const std::string conf = "/etc/NetworkManager/conf.d/wol.conf";
  const struct {
    std::string wol;   // the profile's line, if any
    std::string conf;  // conf.d/wol.conf, if any
    const char* verdict;
    std::optional<OwnerReason> reason;
  } cases[] = {
      {"", "", "unmanaged", OwnerReason::NMGlobalUnset},  // default, no global: ignore
      {"", "[connection]\nethernet.wake-on-lan=64\n", "on", OwnerReason::NMGlobalDecides},
      {"wake-on-lan=1\n", "[connection]\nethernet.wake-on-lan=0x40\n", "on", OwnerReason::NMGlobalDecides},
      {"wake-on-lan=1\n", "[connection]\nethernet.wake-on-lan=0\n", "off", OwnerReason::NMGlobalDecides},
      {"wake-on-lan=32768\n", "[connection]\nethernet.wake-on-lan=64\n", "unmanaged", OwnerReason::NMIgnore},
      // A section for some devices counts where its devices hold the card
      // (NetworkManager.conf(5), "Device List Format").
      {"", "[connection-eth]\nmatch-device=interface-name:enp*\nethernet.wake-on-lan=64\n", "on",
       OwnerReason::NMGlobalDecides},
      {"", "[connection-eth]\nmatch-device=interface-name:eth*\nethernet.wake-on-lan=0\n[connection]\n"
           "ethernet.wake-on-lan=64\n", "on", OwnerReason::NMGlobalDecides},
      {"", "[connection-eth]\nmatch-device=except:interface-name:enp*\nethernet.wake-on-lan=0\n", "unmanaged",
       OwnerReason::NMGlobalUnset},
      {"", "[connection-eth]\nmatch-device=mac:3c:7c:3f:1a:2b:3c,interface-name:eth*\nethernet.wake-on-lan=64\n", "on",
       OwnerReason::NMGlobalDecides},
      {"", "[connection-eth]\nmatch-device=interface-name:enp*\nstop-match=yes\n[connection]\nethernet.wake-on-lan=64\n",
       "unmanaged", OwnerReason::NMGlobalUnset},
      {"", "[connection-eth]\nmatch-device=s390-subchannels:0.0.1\nethernet.wake-on-lan=64\n", "unknown",
       OwnerReason::NMGlobalUncertain},
      // A word where a number belongs is no value: the fixture's
      // "magic" is the common mistake (NetworkManager --print-config shows
      // it, and the device code reads no number from it).
      {"", "wol", "unmanaged", OwnerReason::NMGlobalNotANumber},
      {"", "[connection]\nethernet.wake-on-lan=3\n", "unmanaged", OwnerReason::NMGlobalNotANumber},
      {"", "[connection]\nethernet.wake-on-lan=2147483712\n", "unmanaged", OwnerReason::NMGlobalNotANumber},
      {"wake-on-lan=lots\n", "", "unmanaged", OwnerReason::NMValueNotANumber},
  };
  for (const auto& c : cases) {
    FixtureTree t;
    t.program("/usr/sbin/NetworkManager");
    profile(t, kProfiles + "lan.nmconnection", text + c.wol);
    if (c.conf == "wol") {
      t.put(conf, "NetworkManager-conf.d-wol.conf");
    } else if (!c.conf.empty()) {
      t.write(conf, c.conf);
    }
    const Persistence p = judge(t);
    EXPECT_EQ(verdict(p).substr(0, std::string(c.verdict).size()), c.verdict) << c.wol << c.conf;
    ASSERT_EQ(p.owners.size(), 1u);
    if (c.reason) {
      EXPECT_TRUE(hasReason(p.owners[0], *c.reason)) << c.wol << c.conf;
    }
  }
}

TEST(NetworkManagerOwners, ConfigurationOrder) {
  // Later wins: /usr/lib's conf.d, /run's, NetworkManager.conf, /etc's
  // conf.d; a name in /run or /etc hides /usr/lib's; [connection*]
  // sections of later files first, [connection] last (the same cases run
  // against NetworkManager --print-config in tests/oracles).
  const std::string c = "[connection]\nethernet.wake-on-lan=";
  const struct {
    std::vector<std::pair<std::string, std::string>> files;
    const char* used;  // file:line of the value used; empty: unset
  } cases[] = {
      {{{"/etc/NetworkManager/NetworkManager.conf", c + "64\n"}, {"/etc/NetworkManager/conf.d/a.conf", c + "0\n"}},
       "/etc/NetworkManager/conf.d/a.conf:2"},
      {{{"/etc/NetworkManager/conf.d/b.conf", c + "64\n"}, {"/etc/NetworkManager/conf.d/a.conf", c + "0\n"}},
       "/etc/NetworkManager/conf.d/b.conf:2"},
      {{{"/usr/lib/NetworkManager/conf.d/z.conf", c + "64\n"}, {"/etc/NetworkManager/conf.d/a.conf", c + "0\n"}},
       "/etc/NetworkManager/conf.d/a.conf:2"},
      {{{"/run/NetworkManager/conf.d/z.conf", c + "64\n"}, {"/etc/NetworkManager/NetworkManager.conf", c + "0\n"}},
       "/etc/NetworkManager/NetworkManager.conf:2"},
      {{{"/usr/lib/NetworkManager/conf.d/a.conf", c + "64\n"}, {"/run/NetworkManager/conf.d/a.conf", "[main]\n"}}, ""},
      {{{"/etc/NetworkManager/conf.d/a.conf", "[connection-x]\nethernet.wake-on-lan=64\n"},
        {"/etc/NetworkManager/conf.d/b.conf", c + "0\n"}},
       "/etc/NetworkManager/conf.d/a.conf:2"},
      {{{"/etc/NetworkManager/conf.d/a.conf", "[connection-a]\nethernet.wake-on-lan=0\n"},
        {"/etc/NetworkManager/conf.d/b.conf", "[connection-b]\nethernet.wake-on-lan=64\n"}},
       "/etc/NetworkManager/conf.d/b.conf:2"},
      {{{"/etc/NetworkManager/conf.d/a.conf",
         "[connection-a]\nethernet.wake-on-lan=0\n[connection.b]\nethernet.wake-on-lan=64\n"}},
       "/etc/NetworkManager/conf.d/a.conf:2"},
  };
  for (const auto& k : cases) {
    FixtureTree t;
    t.program("/usr/sbin/NetworkManager");
    for (const auto& [path, text] : k.files) t.write(path, text);
    const NMConfig nm = readNetworkManager(RootedFiles(t.root()), {});
    const std::string used = nm.global.written.empty() ? "" : nm.global.file + ":" + std::to_string(nm.global.line);
    EXPECT_EQ(used, k.used) << k.files[0].first;
  }
}

TEST(NetworkManagerOwners, ProfilesThatDoNotActivate) {
  FixtureTree t;
  t.program("/usr/sbin/NetworkManager");
  profile(t, kProfiles + "off.nmconnection",
          "[connection]\nid=off\ntype=ethernet\nautoconnect=false\ninterface-name=enp3s0\n[ethernet]\nwake-on-lan=0\n");
  profile(t, kProfiles + "wifi.nmconnection", "[connection]\nid=w\ntype=wifi\ninterface-name=enp3s0\n");
  profile(t, kProfiles + "backup.nmconnection~", "[connection]\ntype=ethernet\n[ethernet]\nwake-on-lan=0\n");
  // The name matches, the MAC does not: both must.
  profile(t, kProfiles + "other-card.nmconnection",
          "[connection]\nid=o\ntype=ethernet\ninterface-name=enp3s0\n[ethernet]\nmac-address=00:11:22:33:44:55\n"
          "wake-on-lan=0\n");
  profile(t, kProfiles + "not-eth.nmconnection",
          "[connection]\nid=n\ntype=ethernet\n[match]\ninterface-name=eth* wl*\n[ethernet]\nwake-on-lan=0\n");
  Persistence p = judge(t);
  ASSERT_EQ(p.owners.size(), 1u);
  EXPECT_EQ(p.owners[0].effect, BootWake::None);
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::NMAutoconnectOff));
  // Exclusions alone match every other name.
  profile(t, kProfiles + "not-eth.nmconnection",
          "[connection]\nid=n\ntype=ethernet\n[match]\ninterface-name=!eth*\n[ethernet]\nwake-on-lan=0\n");
  EXPECT_EQ(verdict(judge(t)), "off@0");

  // Debian's ifupdown plugin leaves interfaces of /etc/network/interfaces
  // alone.
  FixtureTree d;
  d.program("/usr/sbin/NetworkManager")
      .program("/sbin/ifup")
      .write("/etc/NetworkManager/NetworkManager.conf", "[main]\nplugins=ifupdown,keyfile\n\n[ifupdown]\nmanaged=false\n")
      .write("/etc/network/interfaces", "iface enp3s0 inet dhcp\n");
  fixtureProfile(d, "Wired connection 1.nmconnection");
  EXPECT_EQ(verdict(judge(d)), "unmanaged");
  // Both must hold: the plugin with managed=false, and a stanza for the
  // card. Otherwise the profile is NetworkManager's and decides.
  const struct {
    const char* conf;
    const char* interfaces;
    const char* verdict;
  } cases[] = {
      {"[main]\nplugins=ifupdown,keyfile\n\n[ifupdown]\nmanaged=false\n", "iface enp3s0 inet dhcp\n", "unmanaged"},
      {"[main]\nplugins=ifupdown,keyfile\n\n[ifupdown]\nmanaged=false\n", "iface eth9 inet dhcp\n", "off@0"},
      {"[main]\nplugins=ifupdown,keyfile\n\n[ifupdown]\nmanaged=false\n", "", "off@0"},
      {"[main]\nplugins=ifupdown,keyfile\n\n[ifupdown]\nmanaged=true\n", "iface enp3s0 inet dhcp\n", "off@0"},
      {"[main]\nplugins=keyfile\n\n[ifupdown]\nmanaged=false\n", "iface enp3s0 inet dhcp\n", "off@0"},
  };
  for (const auto& c : cases) {
    d.write("/etc/NetworkManager/NetworkManager.conf", c.conf).write("/etc/network/interfaces", c.interfaces);
    EXPECT_EQ(verdict(judge(d)), c.verdict) << c.conf << c.interfaces;
  }
}

TEST(NetworkManagerOwners, RefusedProfilesAreNamedAndDoNothing) {
  FixtureTree t;
  t.program("/usr/sbin/NetworkManager");
  const std::string on = "[connection]\nid=on\nuuid=u-1\ntype=ethernet\ninterface-name=enp3s0\n[ethernet]\nwake-on-lan=64\n";
  // Readable by others: NetworkManager refuses it ("insecure").
  t.write(kProfiles + "on.nmconnection", on).mode(kProfiles + "on.nmconnection", 0644);
  Persistence p = judge(t);
  // With no profile it can use, NetworkManager makes its own.
  ASSERT_EQ(p.owners.size(), 2u);
  EXPECT_TRUE(hasReason(p.owners[1], OwnerReason::NMAutoDefault));
  EXPECT_EQ(p.owners[0].effect, BootWake::None);
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::NMInsecure));
  EXPECT_EQ(p.owners[0].notes[0].detail, "mode 0644");
  EXPECT_EQ(verdict(p), "unmanaged");
  t.mode(kProfiles + "on.nmconnection", 0600);
  EXPECT_EQ(verdict(judge(t)), "on@0");
  // Conflicting flags fail NetworkManager's check of the profile.
  profile(t, kProfiles + "on.nmconnection",
          "[connection]\nid=on\ntype=ethernet\ninterface-name=enp3s0\n[ethernet]\nwake-on-lan=0x8040\n");
  p = judge(t);
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::NMInvalid));
  EXPECT_EQ(verdict(p), "unmanaged");
}

TEST(NetworkManagerOwners, RunProfilesLastUntilReboot) {
  FixtureTree t;
  t.program("/usr/sbin/NetworkManager");
  const std::string etc = "[connection]\nid=lan\nuuid=u-1\ntype=ethernet\ninterface-name=enp3s0\n[ethernet]\nwake-on-lan=64\n";
  const std::string run = "[connection]\nid=lan\nuuid=u-1\ntype=ethernet\ninterface-name=enp3s0\n[ethernet]\nwake-on-lan=0\n";
  profile(t, kProfiles + "lan.nmconnection", etc);
  profile(t, "/run/NetworkManager/system-connections/lan.nmconnection", run);
  Persistence p = judge(t);
  // The /etc file decides the next boot; the /run one is gone by then.
  EXPECT_EQ(verdict(p), "on@0");
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::NMShadowedUntilReboot));
  EXPECT_TRUE(hasReason(p.owners[1], OwnerReason::NMGoneAtReboot));
  EXPECT_EQ(p.owners[1].effect, BootWake::None);
}

TEST(NetworkManagerOwners, ProfileActivatedAtThisBoot) {
  FixtureTree t;
  t.program("/usr/sbin/NetworkManager");
  fixtureProfile(t, "Wired connection 1.nmconnection");
  fixtureProfile(t, "office-lan.nmconnection");
  // Two profiles fit and disagree; NetworkManager picks by priority, and
  // the device record says which one ran.
  EXPECT_EQ(verdict(judge(t)), "on@1");
  t.write("/run/NetworkManager/devices/2",
          "[device]\nmanaged=true\nperm-hw-addr-fake=3C:7C:3F:1A:2B:3C\nconnection-uuid=0f6d1c2a-7e3b-4b8e-a1d4-3c5e9b2f7a61\n");
  Persistence p = judge(t);
  EXPECT_EQ(owners(p), (std::vector<std::string>{"networkmanager " + kProfiles + "office-lan.nmconnection:8 on"}));
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::NMActivatedAtBoot));
  // A record of a profile that is not on disk (in memory, or gone):
  // predicted from the files.
  t.write("/run/NetworkManager/devices/2", "[device]\nconnection-uuid=99999999-0000-0000-0000-000000000000\n");
  EXPECT_EQ(verdict(judge(t)), "on@1");
}

// Which profile NetworkManager activates on the card, and the one it makes
// itself where none can be used (the same cases run through the daemon in
// tests/oracles/nm_cases.py).
TEST(NetworkManagerOwners, WhichProfileActivates) {
  auto lan = [](const char* id, int priority, const char* wake, const char* extra = "") {
    return std::string("[connection]\nid=") + id + "\nuuid=" + id + "-uuid\ntype=ethernet\ninterface-name=enp3s0\n" +
           "autoconnect-priority=" + std::to_string(priority) + "\n" + extra + "[ethernet]\nwake-on-lan=" + wake + "\n";
  };
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    const char* verdict;
  } cases[] = {
      {"the higher priority", {{"a", lan("a", 0, "0")}, {"b", lan("b", 10, "64")}}, "on@1"},
      {"the same priority: the most recent", {{"a", lan("a", 5, "0")}, {"b", lan("b", 5, "64")},
                                               {"/var/lib/NetworkManager/timestamps", "[timestamps]\na-uuid=200\nb-uuid=100\n"}},
       "off@0"},
      {"the same priority and time: either", {{"a", lan("a", 5, "0")}, {"b", lan("b", 5, "64")}}, "unknown@0"},
      // The keyfile's own timestamp= is not read back.
      {"timestamp= in the keyfile", {{"a", lan("a", 5, "0", "timestamp=200\n")}, {"b", lan("b", 5, "64", "timestamp=100\n")}},
       "unknown@0"},
      {"autoconnect=false does not compete", {{"a", lan("a", 50, "0", "autoconnect=false\n")}, {"b", lan("b", 0, "64")}},
       "on@1"},
      {"no profile: Wired connection, the global setting decides",
       {{"/etc/NetworkManager/conf.d/wol.conf", "[connection]\nethernet.wake-on-lan=64\n"}}, "on@0"},
      {"no profile, no-auto-default",
       {{"/etc/NetworkManager/conf.d/wol.conf", "[main]\nno-auto-default=*\n[connection]\nethernet.wake-on-lan=64\n"}},
       "unmanaged"},
      {"no profile, no-auto-default names its permanent address",
       {{"/etc/NetworkManager/conf.d/wol.conf", "[main]\nno-auto-default=mac:3c:7c:3f:1a:2b:3c\n[connection]\n"
                                                "ethernet.wake-on-lan=64\n"}}, "unmanaged"},
      {"no profile, the card's default deleted by a user",
       {{"/etc/NetworkManager/conf.d/wol.conf", "[connection]\nethernet.wake-on-lan=64\n"},
        {"/var/lib/NetworkManager/no-auto-default.state", "3c:7c:3f:1a:2b:3c,\n"}}, "unmanaged"},
      {"a profile with autoconnect=false still stops the default",
       {{"a", lan("a", 0, "64", "autoconnect=false\n")},
        {"/etc/NetworkManager/conf.d/wol.conf", "[connection]\nethernet.wake-on-lan=64\n"}}, "unmanaged"},
      {"unmanaged-devices", {{"b", lan("b", 0, "64")},
                             {"/etc/NetworkManager/conf.d/u.conf", "[keyfile]\nunmanaged-devices=interface-name:enp3s0\n"}},
       "unmanaged"},
      {"[device] managed=false", {{"b", lan("b", 0, "64")},
                                  {"/etc/NetworkManager/conf.d/u.conf",
                                   "[device-wol]\nmatch-device=mac:3c:7c:3f:1a:2b:3c\nmanaged=false\n"}},
       "unmanaged"},
      {"[device] for another card", {{"b", lan("b", 0, "64")},
                                     {"/etc/NetworkManager/conf.d/u.conf",
                                      "[device-wol]\nmatch-device=interface-name:eth*\nmanaged=false\n"}},
       "on@0"},
  };
  for (const auto& c : cases) {
    FixtureTree t;
    t.program("/usr/sbin/NetworkManager");
    for (const auto& [name, text] : c.files) {
      if (name[0] == '/') {
        t.write(name, text);
      } else {
        profile(t, kProfiles + name + ".nmconnection", text);
      }
    }
    const Persistence p = judge(t);
    EXPECT_EQ(verdict(p), c.verdict) << c.label << "\n" << testing::joined(owners(p));
  }
}

TEST(NetworkManagerOwners, LibnmReadsTheFileWhereItCan) {
  FixtureTree t;
  t.program("/usr/sbin/NetworkManager");
  profile(t, kProfiles + "lan.nmconnection", "[connection]\nid=lan\ntype=ethernet\n[ethernet]\nwake-on-lan=0\n");
  // libnm's reading wins over this program's: here it says magic.
  NMKeyfileRead libnm = [](const std::string&, const std::string& folder)
      -> std::optional<tl::expected<NMKeyfileSettings, std::string>> {
    EXPECT_EQ(folder, "/etc/NetworkManager/system-connections");
    NMKeyfileSettings s;
    s.hasWired = true;
    s.wakeOnLan = 0x40;
    s.interfaceName = "enp3s0";
    return s;
  };
  Persistence p = judge(t, enp3s0(), libnm);
  EXPECT_EQ(verdict(p), "on@0");
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::NMReadByLibnm));
  p = judge(t);
  EXPECT_EQ(verdict(p), "off@0");
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::NMReadByNetrouse));
  // A file libnm refuses is unreadable, with its words.
  NMKeyfileRead refuses = [](const std::string&, const std::string&)
      -> std::optional<tl::expected<NMKeyfileSettings, std::string>> {
    return tl::unexpected(std::string("invalid connection"));
  };
  p = judge(t, enp3s0(), refuses);
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::UnreadableOther));
  EXPECT_EQ(verdict(p), "unknown@0");
}

TEST(NetworkManagerOwners, UnreadableProfileMakesItUnknown) {
  FixtureTree t;
  // A folder where a file should be cannot be read, whoever runs the test;
  // nor can a FIFO, which must not block the run.
  t.program("/usr/sbin/NetworkManager").folder(kProfiles + "secret.nmconnection").fifo(kProfiles + "pipe.nmconnection");
  Persistence p = judge(t);
  ASSERT_EQ(p.owners.size(), 2u);
  EXPECT_EQ(p.owners[0].effect, BootWake::Unknown);
  EXPECT_EQ(p.owners[0].file, kProfiles + "pipe.nmconnection");
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::UnreadableNotRegular));
  EXPECT_EQ(verdict(p), "unknown@0");
}

}  // namespace
}  // namespace netrouse
