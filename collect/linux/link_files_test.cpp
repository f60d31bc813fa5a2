#include "collect/linux/link_files.h"

#include <gtest/gtest.h>

#include "tests/support/owner_summary.h"
#include "util/text.h"

namespace netrouse {
namespace {

using testing::enp3s0;
using testing::FixtureTree;
using testing::hasReason;
using testing::judge;
using testing::owners;
using testing::verdict;

// The WakeOnLan words as udev leaves them after each file's lines, in
// order (systemd v252, config_parse_wol; the same cases run against the
// real udevadm in tests/oracles).
TEST(LinkWakeOnLan, AssignmentsAddUp) {
  const struct {
    std::vector<const char*> lines;
    const char* words;  // nullptr: the card is left alone
    const char* unknown;
  } cases[] = {
      {{"magic"}, "magic", ""},
      {{"magic", "phy"}, "phy magic", ""},
      {{"magic", "", "phy"}, "phy", ""},       // an empty assignment resets
      {{"magic", "off", "phy"}, "phy", ""},    // off clears, later words add
      {{"off", "magic"}, "magic", ""},
      {{"magic bogus"}, "magic", "bogus"},
      {{"magic", "bogus"}, "magic", "bogus"},  // an unknown line adds nothing
      {{"bogus"}, "off", "bogus"},              // only unknown words: off
      {{""}, nullptr, ""},
      {{"magic off"}, "magic", "off"},          // "off" only as the whole value
      {{"unicast multicast broadcast arp secureon"}, "unicast multicast broadcast arp secureon", ""},
  };
  for (const auto& c : cases) {
    std::optional<std::uint32_t> bits;
    std::vector<std::string> unknown;
    for (const char* line : c.lines) bits = assignWakeOnLan(bits, line, unknown);
    const std::string shown = bits ? wakeOnLanWords(*bits) : "";
    EXPECT_EQ(shown, c.words ? c.words : "") << c.lines.size() << " " << c.lines[0];
    EXPECT_EQ(bits.has_value(), c.words != nullptr) << c.lines[0];
    EXPECT_EQ(joinTexts(unknown, " "), c.unknown) << c.lines[0];
  }
}

LinkFacts veth() {
  LinkFacts f;
  f.name = "wol0";
  f.mac = "02:00:00:00:50:05";
  f.driver = "veth";
  f.type = "ether";
  f.kind = "veth";
  return f;
}

const char* matchWord(Match m) { return m == Match::Yes ? "yes" : m == Match::No ? "no" : "cannot judge"; }

TEST(LinkMatch, ConditionsAsUdevTestsThem) {
  const struct {
    const char* match;
    const char* result;
  } cases[] = {
      {"OriginalName=wol*", "yes"},
      {"OriginalName=eth*", "no"},
      {"OriginalName=!eth* !veth*", "yes"},          // a leading ! negates every pattern
      {"OriginalName=!eth* wol*", "no"},              // ... the later ones too
      {"OriginalName=wol* !wol0", "no"},              // a later ! negates its own pattern
      {"OriginalName=!wol*\nOriginalName=eth*", "no"},  // lines add up
      {"OriginalName=eth*\nOriginalName=", "no"},     // an empty list: the file is ignored
      {"MACAddress=02:00:00:00:50:05", "yes"},
      {"MACAddress=02-00-00-00-50-05 00:11:22:33:44:55", "yes"},
      {"MACAddress=!02:00:00:00:50:05", "no"},        // no "!": the word is no address, nothing is left
      {"PermanentMACAddress=02:00:00:00:50:05", "no"},  // a veth has none
      {"Driver=veth", "yes"},
      {"Driver=!veth", "no"},
      {"Kind=veth", "yes"},
      {"Type=wlan", "no"},
      {"Path=pci-0000:03:00.0", "cannot judge"},
      {"Driver=e1000e\nPath=pci-*", "no"},            // one condition that surely fails is enough
      {"Host=nas", "cannot judge"},
      {"", "no"},                                     // no condition: udev ignores the file
  };
  for (const auto& c : cases) {
    const LinkFile f = parseLinkFile("/etc/systemd/network/50-wol.link",
                                     std::string("[Match]\n") + c.match + "\n[Link]\nWakeOnLan=magic\n");
    EXPECT_STREQ(matchWord(matchLink(f.match, veth()).match), c.result) << c.match;
  }
}

TEST(LinkMatch, RenamedCardCannotBeJudgedByItsOriginalName) {
  // At the first "add" event udev sees the kernel's name; at a replayed one
  // (coldplug after the initramfs renamed it) the name the card has now.
  LinkFacts renamed = veth();
  renamed.renamed = true;
  for (const char* pattern : {"wol0", "eth0"}) {
    const LinkFile f = parseLinkFile("x.link", std::string("[Match]\nOriginalName=") + pattern + "\n");
    const MatchResult m = matchLink(f.match, renamed);
    EXPECT_EQ(m.match, Match::CannotJudge) << pattern;
    EXPECT_EQ(m.reason, OwnerReason::LinkOriginalNameRenamed);
  }
  EXPECT_EQ(matchLink(parseLinkFile("x.link", "[Match]\nOriginalName=*\n").match, renamed).match, Match::Yes);
}

TEST(LinkFiles, DropInsAddToTheFile) {
  LinkFile f = parseLinkFile("/usr/lib/systemd/network/50-wol.link", "[Match]\nOriginalName=wol*\n[Link]\nWakeOnLan=magic\n");
  applyLinkDropIn(f, "/etc/systemd/network/50-wol.link.d/10-phy.conf", "[Link]\nWakeOnLan=phy\n");
  EXPECT_EQ(wakeOnLanWords(*f.wakeOnLan), "phy magic");
  EXPECT_EQ(f.wakeFile, "/etc/systemd/network/50-wol.link.d/10-phy.conf");
  applyLinkDropIn(f, "/etc/systemd/network/50-wol.link.d/20-match.conf", "[Match]\nDriver=e1000e\n");
  EXPECT_EQ(matchLink(f.match, veth()).match, Match::No);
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
  EXPECT_TRUE(hasReason(p.owners[1], OwnerReason::LinkBeatenBy));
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

TEST(LinkFiles, DropInsMergeByNameAcrossFolders) {
  FixtureTree t;
  t.write("/usr/lib/systemd/network/50-wol.link", "[Match]\nOriginalName=enp*\n[Link]\nWakeOnLan=magic\n")
      .write("/usr/lib/systemd/network/50-wol.link.d/10-wol.conf", "[Link]\nWakeOnLan=off\n")
      .write("/etc/systemd/network/50-wol.link.d/10-wol.conf", "[Link]\nWakeOnLan=phy magic\n")
      .write("/usr/lib/systemd/network/50-wol.link.d/20-more.conf", "[Link]\nWakeOnLan=arp\n");
  Persistence p = judge(t);
  // /etc's 10-wol.conf hides /usr/lib's; the drop-ins follow in name order.
  ASSERT_EQ(p.owners.size(), 1u);
  EXPECT_EQ(p.owners[0].setting, "WakeOnLan=phy arp magic");
  EXPECT_EQ(p.owners[0].file, "/usr/lib/systemd/network/50-wol.link.d/20-more.conf");
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::LinkDropIns));
  EXPECT_EQ(verdict(p), "on@0");
}

TEST(LinkFiles, AppliedRecordOfThisBoot) {
  // udev's record names the file it applied: that one is the owner, even
  // where the prediction would pick another.
  FixtureTree t;
  t.write("/etc/systemd/network/10-first.link", "[Match]\nPath=pci-*\n[Link]\nWakeOnLan=off\n")
      .put("/etc/systemd/network/50-wired-wol.link", "50-wired-wol.link")
      .write("/run/udev/data/n2", "I:123\nE:ID_NET_LINK_FILE=/etc/systemd/network/50-wired-wol.link\nE:ID_NET_NAME=enp3s0\n");
  Persistence p = judge(t);
  EXPECT_EQ(owners(p), (std::vector<std::string>{"systemd-link /etc/systemd/network/50-wired-wol.link:7 on"}));
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::LinkAppliedAtBoot));
  // Without the record, the first file cannot be judged and disagrees.
  t.write("/run/udev/data/n2", "I:123\n");
  EXPECT_EQ(verdict(judge(t)), "unknown@0");
  // Files changed after boot: the next boot is predicted, and said so.
  t.write("/run/udev/data/n2", "E:ID_NET_LINK_FILE=/etc/systemd/network/50-wired-wol.link\n")
      .write("/proc/stat", "cpu  1 2 3\nbtime 1000\n");
  p = judge(t);
  EXPECT_EQ(verdict(p), "unknown@0");
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::LinkChangedSinceBoot));
  // A record that names a file no longer there: predicted as well.
  FixtureTree gone;
  gone.put("/etc/systemd/network/50-wired-wol.link", "50-wired-wol.link")
      .write("/run/udev/data/n2", "E:ID_NET_LINK_FILE=/etc/systemd/network/40-removed.link\n");
  p = judge(gone);
  EXPECT_EQ(verdict(p), "on@0");
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::LinkFirstMatch));
}

TEST(LinkFiles, RecordAndBootTimeParsing) {
  FixtureTree t;
  t.write("/run/udev/data/n7",
          "E:ID_NET_LINK_FILE=/usr/lib/systemd/network/99-default.link\n"
          "E:ID_NET_LINK_FILE_DROPINS=/etc/systemd/network/99-default.link.d/a.conf:/run/x.conf\n")
      .write("/proc/stat", "cpu 1\nbtime 1734300000\nprocesses 5\n");
  const RootedFiles files(t.root());
  const auto a = appliedLink(files, 7);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->file, "/usr/lib/systemd/network/99-default.link");
  EXPECT_EQ(a->dropIns, (std::vector<std::string>{"/etc/systemd/network/99-default.link.d/a.conf", "/run/x.conf"}));
  EXPECT_FALSE(appliedLink(files, 8));
  EXPECT_FALSE(appliedLink(files, 0));
  EXPECT_EQ(bootTime(files), 1734300000);
  t.write("/proc/stat", "btime 12x\n");
  EXPECT_FALSE(bootTime(RootedFiles(t.root())));
}

TEST(LinkFiles, MatchKeysThroughTheWholeReader) {
  const struct {
    const char* match;
    const char* verdict;
  } cases[] = {
      {"OriginalName=enp*", "on"},
      {"MACAddress=3C:7C:3F:1A:2B:3C 00:11:22:33:44:55", "on"},
      {"PermanentMACAddress=3c:7c:3f:1a:2b:3c", "on"},
      {"Driver=r81*", "on"},
      {"Type=ether", "on"},
      {"Kind=vlan", "unmanaged"},
      {"Path=pci-0000:03:00.0", "unknown"},
  };
  for (const auto& c : cases) {
    FixtureTree t;
    t.write("/etc/systemd/network/60-wol.link", std::string("[Match]\n") + c.match + "\n[Link]\nWakeOnLan=magic\n");
    EXPECT_EQ(verdict(judge(t)).substr(0, std::string(c.verdict).size()), c.verdict) << c.match;
  }
  // Without the permanent address a PermanentMACAddress match fails: the
  // next file applies.
  FixtureTree n;
  n.put("/run/systemd/network/10-netplan-lan.link", "10-netplan-lan.link")
      .put("/etc/systemd/network/50-wired-wol.link", "50-wired-wol.link");
  EXPECT_EQ(verdict(judge(n, enp3s0(""))), "on@0");
}

TEST(LinkFiles, WhatCannotBeReadIsNamedAndNothingHangs) {
  FixtureTree t;
  t.fifo("/etc/systemd/network/10-pipe.link").put("/etc/systemd/network/50-wired-wol.link", "50-wired-wol.link");
  Persistence p = judge(t);
  ASSERT_EQ(p.owners.size(), 2u);
  EXPECT_EQ(p.owners[0].file, "/etc/systemd/network/10-pipe.link");
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::UnreadableNotRegular));
  EXPECT_EQ(verdict(p), "unknown@0");
  // A name that links to a FIFO elsewhere is no mask either.
  FixtureTree l;
  l.fifo("/srv/pipe").link("/etc/systemd/network/10-pipe.link", "../../../srv/pipe");
  EXPECT_EQ(verdict(judge(l)), "unknown@0");
}

}  // namespace
}  // namespace netrouse

namespace netrouse {
namespace {

// A .link file only in /run decides this boot and is gone at the next:
// the /usr/lib file of the same name applies then.
TEST(LinkFiles, RunIsGoneAtReboot) {
  testing::FixtureTree t;
  t.write("/usr/lib/systemd/network/50-wol.link", "[Match]\nOriginalName=enp3s0\n[Link]\nWakeOnLan=off\n")
      .write("/run/systemd/network/50-wol.link", "[Match]\nOriginalName=enp3s0\n[Link]\nWakeOnLan=magic\n");
  Persistence p = testing::judge(t);
  EXPECT_EQ(testing::verdict(p), "off@0");
  EXPECT_EQ(p.owners[0].file, "/usr/lib/systemd/network/50-wol.link");
  // What udev recorded for this boot names the /run file: said, and predicted without it.
  t.write("/run/udev/data/n2", "E:ID_NET_LINK_FILE=/run/systemd/network/50-wol.link\n");
  p = testing::judge(t);
  EXPECT_EQ(testing::verdict(p), "off@0");
  EXPECT_TRUE(testing::hasReason(p.owners[0], OwnerReason::LinkGoneAtReboot));
  // netplan's own files there are written again at every boot.
  testing::FixtureTree n;
  n.write("/run/systemd/network/10-netplan-enp3s0.link", "[Match]\nOriginalName=enp3s0\n[Link]\nWakeOnLan=magic\n");
  EXPECT_EQ(testing::verdict(testing::judge(n)), "on@0");
}

}  // namespace
}  // namespace netrouse
