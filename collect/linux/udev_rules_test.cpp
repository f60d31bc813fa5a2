#include "collect/linux/udev_rules.h"

#include <gtest/gtest.h>

#include "tests/support/owner_summary.h"

namespace netrouse {
namespace {

using testing::enp3s0;
using testing::FixtureTree;
using testing::hasReason;
using testing::judge;
using testing::owners;

const char* matchWord(Match m) { return m == Match::Yes ? "yes" : m == Match::No ? "no" : "cannot judge"; }

// The conditions of a rule for the card's "add" event at boot (the same
// rules run through udevadm test in tests/oracles, on a veth).
TEST(UdevRule, Conditions) {
  const struct {
    const char* rule;
    const char* result;
    std::optional<std::vector<std::string>> names = std::vector<std::string>{""};
  } cases[] = {
      {R"(ACTION=="add", SUBSYSTEM=="net", KERNEL=="enp*")", "yes"},
      {R"(SUBSYSTEM=="net")", "yes"},                        // every event, add among them
      {R"(ACTION=="remove", SUBSYSTEM=="net")", "no"},
      {R"(KERNEL=="eth*", ACTION=="remove")", "no"},         // the event counts wherever it stands
      {R"(ACTION!="remove")", "yes"},
      {R"(ACTION=="change|add")", "yes"},
      {R"(ATTR{address}=="3c:7c:3f:1a:2b:3c")", "yes"},
      {R"(ATTR{address}=="3C:7C:3F:1A:2B:3C")", "no"},      // case counts: sysfs writes lower case
      {R"(SUBSYSTEMS=="pci")", "yes"},                      // a parent of the card
      {R"(SUBSYSTEMS=="usb")", "no"},
      {R"(DRIVERS=="r8169")", "yes"},
      {R"(DRIVER=="r8169")", "no"},                         // the interface itself has no driver
      {R"(NAME=="enp3s0")", "no"},                          // no rule before it assigned NAME
      {R"(NAME=="")", "yes"},
      {R"(NAME=="enp3s0")", "cannot judge", std::nullopt},
      {R"(NAME=="enp3s0")", "yes", std::vector<std::string>{"enp3s0"}},
      {R"(NAME=="enp*")", "cannot judge", std::vector<std::string>{"", "enp3s0"}},
      {R"(NAME=="?*")", "cannot judge", std::vector<std::string>{"", "enp3s0"}},
      {R"(NAME=="*")", "yes", std::vector<std::string>{"", "enp3s0"}},
      {R"(ENV{INTERFACE}=="enp3s0")", "yes"},
      {R"(ENV{ID_NET_DRIVER}=="r8169")", "yes"},  // the net_driver builtin's: the card's driver
      {R"(ENV{ID_NET_DRIVER}=="veth")", "no"},
      {R"(ENV{DEVTYPE}=="gadget")", "no"},         // a plain Ethernet card has no device type
      {R"(ENV{ID_BUS}=="pci")", "cannot judge"},
      {R"(ENV{ID_BUS}=="pci", KERNEL=="eth*")", "no"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(matchWord(udevRuleMatches(ruleKeys(c.rule), enp3s0(), c.names).match), c.result) << c.rule;
  }
  const MatchResult remove = udevRuleMatches(ruleKeys(R"(ACTION=="remove")"), enp3s0(), std::vector<std::string>{""});
  EXPECT_EQ(remove.reason, OwnerReason::UdevNotOnAdd);
  EXPECT_EQ(remove.condition, R"(ACTION=="remove")");
}

TEST(UdevRule, ParsedOnce) {
  const auto rule = parseUdevRule({"/etc/udev/rules.d/70-wol.rules", 3,
                                   R"(ACTION=="add", NAME=="enp*", RUN+="/usr/sbin/ethtool -s $name wol g")"});
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->wol.program, "/usr/sbin/ethtool");
  EXPECT_EQ(rule->wol.device, "$name");
  EXPECT_EQ(rule->wol.letters, "g");
  EXPECT_EQ(rule->keys.size(), 3u);
  EXPECT_FALSE(parseUdevRule({"x", 1, R"(ACTION=="add", RUN+="/bin/echo wol")"}));
  EXPECT_EQ(logicalLines("a \\\n  b\nc\n"), (std::vector<std::pair<int, std::string>>{{1, "a   b"}, {3, "c"}}));
}

TEST(UdevRules, WhatRunsAtBoot) {
  FixtureTree t;
  // The fixture tests NAME in 70-*, before anything assigned NAME: at boot
  // it never matches (udevadm test shows it runs nothing).
  t.put("/etc/udev/rules.d/70-wol.rules", "70-wol.rules").program("/sbin/ethtool").program("/usr/bin/ethtool");
  Persistence p = judge(t);
  EXPECT_TRUE(p.owners.empty());
  // After a rule that assigns NAME, it cannot be judged.
  t.write("/usr/lib/udev/rules.d/60-name.rules", "SUBSYSTEM==\"net\", NAME=\"$env{ID_NET_NAME}\"\n");
  p = judge(t);
  EXPECT_EQ(owners(p), (std::vector<std::string>{"udev /etc/udev/rules.d/70-wol.rules:1 unknown"}));
  t.write("/etc/udev/rules.d/71-other.rules",
          "ACTION==\"add\", ATTR{address}==\"3c:7c:3f:1a:2b:3c\", RUN+=\"/sbin/ethtool -s %k wol d\"\n"
          "ACTION==\"add\", RUN+=\"/sbin/ethtool -s eth7 wol d\"\n"
          "ACTION==\"remove\", RUN+=\"/sbin/ethtool -s enp3s0 wol d\"\n");
  p = judge(t);
  EXPECT_EQ(owners(p), (std::vector<std::string>{"udev /etc/udev/rules.d/70-wol.rules:1 unknown",
                                                 "udev /etc/udev/rules.d/71-other.rules:1 off",
                                                 "udev /etc/udev/rules.d/71-other.rules:3 none"}));
  EXPECT_TRUE(hasReason(p.owners[2], OwnerReason::UdevNotOnAdd));
}

TEST(UdevRules, RelativeEthtoolNeverRuns) {
  // udev runs a relative program from /usr/lib/udev (udev_event_spawn);
  // udevadm test lists it but runs nothing, so this stays a unit case.
  FixtureTree t;
  t.write("/etc/udev/rules.d/70-wol.rules", "ACTION==\"add\", RUN+=\"ethtool -s $name wol g\"\n");
  Persistence p = judge(t);
  ASSERT_EQ(p.owners.size(), 1u);
  EXPECT_EQ(p.owners[0].effect, BootWake::None);
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::UdevRelativeEthtool));
  t.program("/usr/lib/udev/ethtool");
  EXPECT_EQ(judge(t).owners[0].effect, BootWake::On);
}

TEST(UdevRules, UnreadableFilesAreNamed) {
  FixtureTree u;
  u.folder("/etc/udev/rules.d/70-locked.rules").fifo("/etc/udev/rules.d/71-pipe.rules");
  EXPECT_EQ(owners(judge(u)), (std::vector<std::string>{"udev /etc/udev/rules.d/70-locked.rules:0 unknown",
                                                        "udev /etc/udev/rules.d/71-pipe.rules:0 unknown"}));
}

}  // namespace
}  // namespace netrouse

namespace netrouse {
namespace {

// udev substitutes %k and $name while it reads the rules; a card renamed by
// 80-net-setup-link.rules is renamed after that, so a command for its old
// kernel name reaches no card, and $name is the new name only after the
// rule that assigned it (the order udevadm test shows; the rename itself
// cannot happen on a veth in a namespace here).
TEST(UdevRules, RenamedCards) {
  LinkFacts renamed = testing::enp3s0();
  renamed.renamed = true;
  const std::string setupLink = "SUBSYSTEM==\"net\", ACTION==\"add\", NAME==\"\", ENV{ID_NET_NAME}!=\"\", "
                                "NAME=\"$env{ID_NET_NAME}\"\n";
  const struct {
    const char* file;
    const char* rule;
    const char* effect;
    std::optional<OwnerReason> reason;
  } cases[] = {
      {"70-wol.rules", "ACTION==\"add\", SUBSYSTEM==\"net\", RUN+=\"/usr/sbin/ethtool -s %k wol g\"", "none",
       OwnerReason::UdevOldName},
      {"70-wol.rules", "ACTION==\"add\", SUBSYSTEM==\"net\", RUN+=\"/usr/sbin/ethtool -s $name wol g\"", "none",
       OwnerReason::UdevOldName},
      {"81-wol.rules", "ACTION==\"add\", SUBSYSTEM==\"net\", NAME==\"enp*\", RUN+=\"/usr/sbin/ethtool -s $name wol g\"",
       "on", std::nullopt},
      {"81-wol.rules", "ACTION==\"add\", KERNEL==\"eth*\", RUN+=\"/usr/sbin/ethtool -s $name wol g\"", "unknown",
       OwnerReason::UdevKeyNotJudged},
  };
  for (const auto& c : cases) {
    FixtureTree t;
    t.program("/usr/sbin/ethtool")
        .write("/usr/lib/udev/rules.d/80-net-setup-link.rules", setupLink)
        .write(std::string("/etc/udev/rules.d/") + c.file, std::string(c.rule) + "\n");
    const Persistence p = judge(t, renamed);
    ASSERT_EQ(p.owners.size(), 1u) << c.rule;
    EXPECT_EQ(bootWakeWord(p.owners[0].effect), c.effect) << c.rule;
    if (c.reason) {
      EXPECT_TRUE(hasReason(p.owners[0], *c.reason)) << c.rule;
    }
  }
}

TEST(UdevRules, RunIsGoneAtReboot) {
  FixtureTree t;
  t.program("/usr/sbin/ethtool")
      .write("/run/udev/rules.d/70-wol.rules", "ACTION==\"add\", RUN+=\"/usr/sbin/ethtool -s %k wol g\"\n");
  EXPECT_TRUE(judge(t).owners.empty());
  // netplan writes its rules again at every boot.
  t.write("/run/udev/rules.d/90-netplan.rules", "ACTION==\"add\", RUN+=\"/usr/sbin/ethtool -s %k wol g\"\n");
  EXPECT_EQ(testing::verdict(judge(t)), "on@0");
}

}  // namespace
}  // namespace netrouse

namespace netrouse {
namespace {

// GOTO passes over the rules up to its LABEL where it holds for the card;
// one without a later LABEL is ignored. NetworkManager leaves a card alone
// where the last ENV{NM_UNMANAGED} that holds set "1" (its own
// 85-nm-unmanaged.rules is one such file).
TEST(UdevRules, GotoAndNetworkManagersMark) {
  const std::string rule = "ACTION==\"add\", RUN+=\"/usr/sbin/ethtool -s %k wol g\"\n";
  const struct {
    const char* text;
    const char* verdict;
  } cases[] = {
      {"SUBSYSTEM!=\"net\", GOTO=\"end\"\n", "on@0"},
      {"SUBSYSTEM==\"net\", GOTO=\"end\"\n", "unmanaged"},
      {"ENV{ID_BUS}==\"pci\", GOTO=\"end\"\n", "unknown@0"},
      {"SUBSYSTEM==\"net\", GOTO=\"nowhere\"\n", "on@0"},
  };
  for (const auto& c : cases) {
    FixtureTree t;
    t.program("/usr/sbin/ethtool").write("/etc/udev/rules.d/70-wol.rules", std::string(c.text) + rule + "LABEL=\"end\"\n");
    EXPECT_EQ(testing::verdict(judge(t)), c.verdict) << c.text;
  }
  const std::string nm = "SUBSYSTEM!=\"net\", GOTO=\"nm_end\"\n"
                         "ENV{ID_NET_DRIVER}==\"veth\", ENV{INTERFACE}!=\"eth[0-9]*\", ENV{NM_UNMANAGED}=\"1\"\n"
                         "ENV{DEVTYPE}==\"gadget\", ENV{NM_UNMANAGED}=\"1\"\n"
                         "LABEL=\"nm_end\"\n";
  const RootedFiles none("/nonexistent");
  FixtureTree t;
  t.write("/usr/lib/udev/rules.d/80-net-setup-link.rules", "SUBSYSTEM==\"net\", IMPORT{builtin}=\"net_setup_link\"\n")
      .write("/usr/lib/udev/rules.d/85-nm-unmanaged.rules", nm);
  const UdevRules rules = readUdevRules(RootedFiles(t.root()));
  EXPECT_FALSE(udevNMUnmanaged(rules, testing::enp3s0()));
  LinkFacts veth = testing::enp3s0();
  veth.driver = "veth";
  veth.kind = "veth";
  const auto mark = udevNMUnmanaged(rules, veth);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->reason, OwnerReason::NMDeviceUnmanaged);
}

}  // namespace
}  // namespace netrouse
