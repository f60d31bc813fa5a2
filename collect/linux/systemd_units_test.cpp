/*
 * Builds small systemd folder trees in a fixture, reads them back through readSystemdUnits, and
 * checks which units boot reaches, how they are ordered and what their services run. Three of the
 * tests start from the shared boot tree and add units to it. A unit file alone does not join the
 * boot, so they also link it into a .wants/ folder before reading. The result is a snapshot: after
 * changing the tree, a test reads again. The last test needs no tree, since it hands Exec lines
 * straight to parseExecLine.
 */
#include "collect/linux/systemd_units.h"

#include <gtest/gtest.h>

#include "tests/support/systemd_boot.h"

namespace netrouse {
namespace {

using testing::FixtureTree;

// Both prefixes end in a slash, as file names are appended to them directly.
const std::string& kEtc = testing::kEtcUnits;
const std::string& kLib = testing::kLibUnits;

FixtureTree& boot(FixtureTree& t) { return testing::systemdBoot(t); }


const char* const kWolUnit = "[Service]\nType=oneshot\nExecStart=/usr/sbin/ethtool -s %i wol g\n";

TEST(SystemdUnits, WhatBootPullsIn) {
  FixtureTree t;
  // The name of a .wants/ link decides which unit is pulled in, not the file it points to. The
  // masked.service link leads to the intact file in kLib, yet the /dev/null link of that name in
  // kEtc still masks it.
  boot(t).write(kEtc + "wol@.service", kWolUnit)
      .link(kEtc + "multi-user.target.wants/wol@enp3s0.service", kEtc + "wol@.service")
      .write(kEtc + "late.service", "[Unit]\nWants=network-online.target\nAfter=network-online.target\n[Service]\n")
      .write(kEtc + "lonely.service", "[Service]\nExecStart=/bin/true\n")
      .write(kEtc + "online-only.service", "[Service]\nExecStart=/bin/true\n")
      .link(kEtc + "network-online.target.wants/online-only.service", kEtc + "online-only.service")
      .write("/run/systemd/system/multi-user.target.wants/runtime.service", "")
      .write(kLib + "masked.service", "[Service]\nExecStart=/bin/true\n")
      .link(kEtc + "masked.service", "/dev/null")
      .link(kEtc + "multi-user.target.wants/masked.service", kLib + "masked.service");
  const RootedFiles files(t.root());
  SystemdUnits s = readSystemdUnits(files);
  EXPECT_TRUE(s.present);
  EXPECT_EQ(s.defaultTarget, "graphical.target");
  EXPECT_TRUE(s.reached("wol@enp3s0.service"));
  // An instance without a file of its own is defined by its template, so the fragment is the
  // wol@.service path.
  EXPECT_EQ(s.find("wol@enp3s0.service")->fragment, kEtc + "wol@.service");
  EXPECT_FALSE(s.reached("wol@eth0.service"));
  EXPECT_FALSE(s.reached("lonely.service"));       // not enabled
  EXPECT_FALSE(s.reached("masked.service"));       // masked in /etc
  EXPECT_FALSE(s.reached("runtime.service"));      // /run is gone at reboot
  // Wanted by network-online.target: only where something pulls that in.
  EXPECT_FALSE(s.reached("online-only.service"));
  EXPECT_FALSE(s.reached("NetworkManager-wait-online.service"));
  // This one link completes a chain: multi-user.target wants late.service, whose Wants= pulls in
  // network-online.target, whose own folder wants online-only.service. After= alone would order
  // the units but pull in nothing.
  t.link(kEtc + "multi-user.target.wants/late.service", kEtc + "late.service");
  s = readSystemdUnits(files);
  EXPECT_TRUE(s.reached("online-only.service"));
  EXPECT_TRUE(s.reached("NetworkManager-wait-online.service"));
  // Without systemd, nothing.
  FixtureTree none;
  EXPECT_FALSE(readSystemdUnits(RootedFiles(none.root())).present);
}

TEST(SystemdUnits, Order) {
  FixtureTree t;
  boot(t).write(kEtc + "a.service", "[Unit]\nAfter=network.target\n[Service]\nType=oneshot\n")
      .write(kEtc + "b.service", "[Unit]\nAfter=a.service\n[Service]\n")
      .write(kEtc + "c.service", "[Unit]\nBefore=a.service\n[Service]\n")
      .write(kEtc + "d.service", "[Unit]\nWants=network-online.target\nAfter=network-online.target\n[Service]\n")
      .write(kEtc + "e.service", "[Service]\n")
      .write(kEtc + "last.service", "[Unit]\nAfter=multi-user.target\n[Service]\n")
      .write(kEtc + "early.service", "[Unit]\nDefaultDependencies=no\n[Service]\n");
  // Order is followed through units that are in the boot, so each one has to be enabled before its
  // order can be asked about.
  for (const char* u : {"a", "b", "c", "d", "e", "last", "early"}) {
    t.link(kEtc + "multi-user.target.wants/" + u + ".service", kEtc + u + ".service");
  }
  const SystemdUnits s = readSystemdUnits(RootedFiles(t.root()));
  // Each row asks about one direction, since a false answer may mean the reverse order or none.
  // For c before b, b waits for a through After=, and a waits for c through c's Before=. For e
  // before last, multi-user.target waits for e, and last waits for multi-user.target.
  const struct {
    const char *earlier, *later;
    bool ordered;
  } cases[] = {
      {"a.service", "b.service", true},      // After=
      {"c.service", "a.service", true},      // Before=
      {"c.service", "b.service", true},      // through a.service
      {"b.service", "a.service", false},
      {"a.service", "e.service", false},     // nothing orders them
      {"e.service", "a.service", false},
      {"NetworkManager.service", "a.service", true},           // before network.target
      {"NetworkManager-wait-online.service", "a.service", false},
      {"NetworkManager-wait-online.service", "d.service", true},
      {"e.service", "last.service", true},   // multi-user.target waits for what it pulls in
      {"sysinit.target", "e.service", true}, // default dependencies
      {"sysinit.target", "early.service", false},
      {"early.service", "last.service", false},  // DefaultDependencies=no: the target does not wait for it
  };
  for (const auto& c : cases) EXPECT_EQ(s.orderedBefore(c.earlier, c.later), c.ordered) << c.earlier << " " << c.later;
  EXPECT_TRUE(s.waitsForExecStart("a.service"));
  EXPECT_FALSE(s.waitsForExecStart("b.service"));  // Type=simple: started once it runs
}

TEST(SystemdUnits, WhatAServiceRuns) {
  FixtureTree t;
  boot(t).write(kEtc + "wol.service",
                "[Service]\nType=oneshot\nEnvironment=\"DEV=enp3s0\" MODE=g\nEnvironmentFile=-/etc/default/wol\n"
                "ExecStartPre=/bin/true\nExecStart=/usr/sbin/ethtool -s $DEV wol ${MODE}\n"
                "ExecStart=-/usr/sbin/ethtool \\\n  -s enp4s0 wol g\nUser=nobody\n")
      .write(kEtc + "wol.service.d/10-reset.conf", "[Service]\nExecStartPre=\n")
      .write(kEtc + "cond.service", "[Unit]\nConditionPathExists=/etc/wol-enabled\n[Service]\nExecStart=/bin/true\n")
      .write(kEtc + "env.service", "[Service]\nEnvironmentFile=/etc/default/missing\nExecStart=/bin/true\n")
      .write(kEtc + "virt.service", "[Unit]\nConditionVirtualization=!container\n[Service]\nExecStart=/bin/true\n");
  for (const char* u : {"wol", "cond", "env", "virt"}) {
    t.link(kEtc + "multi-user.target.wants/" + u + ".service", kEtc + u + ".service");
  }
  const SystemdUnits s = readSystemdUnits(RootedFiles(t.root()));
  const SystemdUnit* wol = s.find("wol.service");
  ASSERT_TRUE(wol);
  // An empty assignment clears what was collected for that key alone: of three Exec entries the
  // two ExecStart ones remain. The assertion is fatal because exec[0] and exec[1] are read below.
  ASSERT_EQ(wol->exec.size(), 2u);  // the drop-in cleared ExecStartPre
  EXPECT_EQ(wol->exec[0].key, "ExecStart");
  // A continued line is reported by the line it starts on.
  EXPECT_EQ(wol->exec[1].line, 7);
  EXPECT_EQ(wol->user, "nobody");
  EXPECT_EQ(wol->dropIns, (std::vector<std::string>{kEtc + "wol.service.d/10-reset.conf"}));
  // The command is stored unexpanded; $DEV and ${MODE} get their values here, from the environment
  // gathered with the unit.
  const auto c = parseExecLine(wol->exec[0].command, "wol.service", wol->environment, wol->environmentKnown);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->words, (std::vector<ShellValue>{"/usr/sbin/ethtool", "-s", "enp3s0", "wol", "g"}));
  EXPECT_TRUE(parseExecLine(wol->exec[1].command, "wol.service", {}, true)->ignoreFailure);
  EXPECT_EQ(s.find("cond.service")->conditionFails, "ConditionPathExists=/etc/wol-enabled");
  // A required environment file that is missing stops the service from starting, so it is reported
  // in the same field as a failed condition.
  EXPECT_EQ(s.find("env.service")->conditionFails, "EnvironmentFile=/etc/default/missing");
  EXPECT_EQ(s.find("virt.service")->conditionUnknown, "ConditionVirtualization=!container");
  // The file's existence is what the condition tests, so a fresh read finds nothing failing.
  t.write("/etc/wol-enabled", "");
  EXPECT_EQ(readSystemdUnits(RootedFiles(t.root())).find("cond.service")->conditionFails, "");
}

TEST(SystemdUnits, ExecLines) {
  // After "@", the second word is the name the program sees as its own, so "wol" is dropped from
  // the words. "%%i" gives "%i", which is not expanded again. An unknown value such as %H keeps
  // its place as nullopt, so later words do not shift.
  const struct {
    const char* line;
    const char* unit;
    std::vector<ShellValue> words;
  } cases[] = {
      {"/usr/sbin/ethtool -s %i wol g", "wol@enp3s0.service", {"/usr/sbin/ethtool", "-s", "enp3s0", "wol", "g"}},
      {"/usr/sbin/ethtool -s %I wol g", "wol@br-lan.service", {"/usr/sbin/ethtool", "-s", "br/lan", "wol", "g"}},
      {"-/sbin/ethtool -s eth0 wol g", "x.service", {"/sbin/ethtool", "-s", "eth0", "wol", "g"}},
      {"@/bin/sh wol -c 'ethtool -s eth0 wol g'", "x.service", {"/bin/sh", "-c", "ethtool -s eth0 wol g"}},
      {"+!/bin/sh -c \"ethtool -s %i wol g\"", "w@eth1.service", {"/bin/sh", "-c", "ethtool -s eth1 wol g"}},
      // An unset variable as a whole word is no word at all.
      {"/usr/sbin/ethtool -s $IF wol g", "x.service", {"/usr/sbin/ethtool", "-s", "wol", "g"}},
      {":/usr/sbin/ethtool -s $IF wol g", "x.service", {"/usr/sbin/ethtool", "-s", "$IF", "wol", "g"}},
      {"/usr/sbin/ethtool -s %H wol g", "x.service", {"/usr/sbin/ethtool", "-s", std::nullopt, "wol", "g"}},
      {"/usr/bin/wol %%i", "x.service", {"/usr/bin/wol", "%i"}},
  };
  // An empty environment marked as known proves $IF unset, so its word vanishes. Marked as not
  // known, the same line keeps an unknown word at index 2.
  for (const auto& c : cases) {
    const auto e = parseExecLine(c.line, c.unit, {}, true);
    ASSERT_TRUE(e) << c.line;
    EXPECT_EQ(e->words, c.words) << c.line;
  }
  // A variable from an EnvironmentFile= that could not be read.
  EXPECT_EQ(parseExecLine("/usr/sbin/ethtool -s $IF wol g", "x.service", {}, false)->words[2], std::nullopt);
  // The escape takes exactly two hex digits, leaving the final 1 as text, and the dash it yields
  // is not turned into a slash.
  EXPECT_EQ(unescapeInstance("br-lan\\x2d1"), "br/lan-1");
}

}  // namespace
}  // namespace netrouse
