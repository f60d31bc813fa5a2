/*
 * Checks, on fixture file trees, which boot services and scripts are named as owners of a card's
 * Wake-on-LAN and which verdict follows from them together. A test builds a tree with withEthtool,
 * adds units, scripts, modes or links, and judges it. Several tests then change the same tree and
 * judge it again, so their later expectations rest on the earlier steps and the order of the steps
 * matters.
 */
#include "collect/linux/service_owners.h"

#include <gtest/gtest.h>

#include "tests/support/owner_summary.h"
#include "tests/support/systemd_boot.h"

namespace netrouse {
namespace {

using testing::enabledService;
using testing::FixtureTree;
using testing::hasReason;
using testing::judge;
using testing::kEtcUnits;
using testing::kLibUnits;
using testing::owners;
using testing::systemdBoot;
using testing::verdict;

// Both programs are needed: without ethtool its writes are reported as ones that cannot run, and a
// script that begins with "#!/bin/sh" counts as having no interpreter unless /bin/sh exists. The
// tree is returned so that calls can be chained.
FixtureTree& withEthtool(FixtureTree& t) { return systemdBoot(t).program("/usr/sbin/ethtool").program("/bin/sh"); }

// The type matters to the ordering cases: a unit ordered after a oneshot service can count on its
// write being done, which Type=simple does not give.
const char* const kOneshot = "[Service]\nType=oneshot\nExecStart=/usr/sbin/ethtool -s enp3s0 wol g\n";

TEST(ServiceOwners, TheServicesBootStarts) {
  const struct {
    const char* label;
    const char* unit;
    const char* verdict;
  } cases[] = {
      {"a oneshot service", kOneshot, "on@0"},
      {"a script it runs", "[Service]\nExecStart=/bin/sh -c 'ethtool -s enp3s0 wol g'\n", "on@0"},
      {"ethtool where it is not", "[Service]\nExecStart=/sbin/ethtool -s enp3s0 wol g\n", "unmanaged"},
      {"a relative ethtool, found in systemd's PATH", "[Service]\nExecStart=ethtool -s enp3s0 wol g\n", "on@0"},
      {"another card", "[Service]\nExecStart=/usr/sbin/ethtool -s eth1 wol g\n", "unmanaged"},
      {"letters ethtool refuses", "[Service]\nExecStart=/usr/sbin/ethtool -s enp3s0 wol G\n", "unmanaged"},
      {"a condition that fails", "[Unit]\nConditionPathExists=/etc/wol-on\n[Service]\nExecStart=/usr/sbin/ethtool -s enp3s0 wol g\n",
       "unmanaged"},
      {"a condition not judged", "[Unit]\nConditionVirtualization=!vm\n[Service]\nExecStart=/usr/sbin/ethtool -s enp3s0 wol g\n",
       "unknown@0"},
      {"another user", "[Service]\nUser=nobody\nExecStart=/usr/sbin/ethtool -s enp3s0 wol g\n", "unmanaged"},
      {"the last Exec line", "[Service]\nType=oneshot\nExecStart=/usr/sbin/ethtool -s enp3s0 wol g\n"
                             "ExecStartPost=/usr/sbin/ethtool -s enp3s0 wol d\n", "off@1"},
  };
  for (const auto& c : cases) {
    // A fresh tree for each case keeps one case's unit from adding owners to the next.
    FixtureTree t;
    enabledService(withEthtool(t), "wol.service", c.unit);
    // The streamed message is evaluated only when the comparison fails, so a passing case is
    // judged once.
    EXPECT_EQ(verdict(judge(t)), c.verdict) << c.label << "\n" << testing::joined(owners(judge(t)));
  }
}

TEST(ServiceOwners, TemplatesAndServicesThatDoNotStart) {
  FixtureTree t;
  withEthtool(t).write(kEtcUnits + "wol@.service", "[Service]\nType=oneshot\nExecStart=/usr/sbin/ethtool -s %i wol g\n");
  // A template with no instance enabled is named, and runs nothing.
  Persistence p = judge(t);
  // ASSERT rather than EXPECT: the lines below index the list and must not run on an empty one.
  ASSERT_EQ(p.owners.size(), 1u);
  EXPECT_EQ(p.owners[0].effect, BootWake::None);
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::UnitNotEnabled));
  // The link's name holds the instance and its target is the template, so %i stands for enp3s0 and
  // the write now concerns the card.
  t.link(kEtcUnits + "multi-user.target.wants/wol@enp3s0.service", kEtcUnits + "wol@.service");
  p = judge(t);
  // Only one owner is expected: once an instance starts, readBootServices leaves out the entry for
  // the template that is not enabled. ExecStart is the template's third line, hence ":3".
  EXPECT_EQ(owners(p), (std::vector<std::string>{"systemd-service /etc/systemd/system/wol@.service:3 on"}));
  // The setting is shown as the administrator wrote it, with %i not replaced.
  EXPECT_EQ(p.owners[0].setting, "ExecStart=/usr/sbin/ethtool -s %i wol g");
  // Masked in /etc: it runs nothing and is not listed.
  t.link(kEtcUnits + "wol@enp3s0.service", "/dev/null");
  EXPECT_EQ(verdict(judge(t)), "unmanaged");
  // A service written but never enabled.
  FixtureTree u;
  withEthtool(u).write(kEtcUnits + "wol.service", kOneshot);
  p = judge(u);
  ASSERT_EQ(p.owners.size(), 1u);
  // The unit is the same as one that would turn Wake-on-LAN on, so only the missing link that
  // enables it explains the verdict below.
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::UnitNotEnabled));
  EXPECT_EQ(verdict(p), "unmanaged");
  // One that never runs and only sources a file by a name not known here
  // (as every init script with Debian's LSB functions does) is not listed.
  u.write(kEtcUnits + "wol.service", "[Service]\nExecStart=/bin/sh -c '. $(cat /etc/hook)'\n");
  // Sourcing an unknown name gives a write without a program, and keepWrittenOnes drops those for
  // units that are not started.
  EXPECT_TRUE(judge(u).owners.empty());
}

TEST(ServiceOwners, InitScripts) {
  FixtureTree t;
  const std::string script = "#!/bin/sh\ncase \"$1\" in start) ethtool -s enp3s0 wol g ;; esac\n";
  withEthtool(t).write("/etc/init.d/wol", script);
  // Not executable: named with why.
  Persistence p = judge(t);
  ASSERT_EQ(p.owners.size(), 1u);
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::InitScriptSkipped));
  EXPECT_EQ(verdict(p), "unmanaged");
  // Executable, without an S link: not enabled.
  t.mode("/etc/init.d/wol", 0755);
  p = judge(t);
  ASSERT_EQ(p.owners.size(), 1u);
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::UnitNotEnabled));
  // Started by its S link, with "start".
  t.link("/etc/rc3.d/S01wol", "../init.d/wol");
  p = judge(t);
  // The owner is the script's own line, not a line of the unit made for it.
  EXPECT_EQ(owners(p), (std::vector<std::string>{"systemd-service /etc/init.d/wol:2 on"}));
  EXPECT_EQ(verdict(p), "on@0");
}

TEST(ServiceOwners, RcLocal) {
  FixtureTree t;
  withEthtool(t)
      .write(kLibUnits + "rc-local.service", "[Unit]\nConditionFileIsExecutable=/etc/rc.local\nAfter=network.target\n"
                                             "[Service]\nType=forking\nExecStart=/etc/rc.local start\n")
      .write("/etc/rc.local", "#!/bin/sh -e\nethtool -s enp3s0 wol g\nexit 0\nethtool -s enp3s0 wol d\n");
  // Not executable: the generator leaves it out.
  Persistence p = judge(t);
  EXPECT_EQ(verdict(p), "unmanaged");
  // Two owners, because both ethtool lines are named, the one after "exit 0" included.
  ASSERT_EQ(p.owners.size(), 2u);
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::RcLocalNotExecutable));
  t.mode("/etc/rc.local", 0755);
  p = judge(t);
  // The line after "exit 0" would turn Wake-on-LAN off if it counted. It is listed with no effect,
  // so the verdict below stays on.
  EXPECT_EQ(owners(p), (std::vector<std::string>{"rc-local /etc/rc.local:2 on", "rc-local /etc/rc.local:4 none"}));
  EXPECT_TRUE(hasReason(p.owners[1], OwnerReason::ScriptAfterExit));
  EXPECT_EQ(verdict(p), "on@0");
  // Started by execve: without a #! line it does not run at all.
  t.write("/etc/rc.local", "ethtool -s enp3s0 wol g\n").mode("/etc/rc.local", 0755);
  p = judge(t);
  EXPECT_EQ(verdict(p), "unmanaged");
  // ExecStart names the file directly, so it is followed with ShellStart::Exec, which needs the
  // "#!" line. A shell given the same file would read it as sh.
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::ScriptNoInterpreter));
}

TEST(ServiceOwners, TheLastWriterDecides) {
  const std::string kProfile = "/etc/NetworkManager/system-connections/lan.nmconnection";
  const char* const off = "[connection]\nid=lan\ntype=ethernet\ninterface-name=enp3s0\n[ethernet]\nwake-on-lan=0\n";
  const struct {
    const char* label;
    const char* service;    // wol.service
    const char* second;     // late.service, empty for none
    bool nmProfile;         // a profile with wake-on-lan=0
    const char* verdict;
  } cases[] = {
      // NetworkManager sets WoL when it activates the profile; only
      // network-online.target (with NetworkManager-wait-online) comes after.
      {"a service beside the profile", kOneshot, "", true, "unknown@1"},
      {"after network.target only", "[Unit]\nAfter=network.target\n[Service]\nType=oneshot\n"
                                    "ExecStart=/usr/sbin/ethtool -s enp3s0 wol g\n", "", true, "unknown@1"},
      {"after network-online.target", "[Unit]\nWants=network-online.target\nAfter=network-online.target\n"
                                      "[Service]\nType=oneshot\nExecStart=/usr/sbin/ethtool -s enp3s0 wol g\n",
       "", true, "on@1"},
      {"before NetworkManager", "[Unit]\nBefore=NetworkManager.service\n[Service]\nType=oneshot\n"
                                "ExecStart=/usr/sbin/ethtool -s enp3s0 wol g\n", "", true, "off@0"},
      {"two services nothing orders", kOneshot, "[Service]\nType=oneshot\nExecStart=/usr/sbin/ethtool -s enp3s0 wol d\n",
       false, "unknown@1"},
      {"the one after the other", kOneshot, "[Unit]\nAfter=wol.service\n[Service]\nType=oneshot\n"
                                            "ExecStart=/usr/sbin/ethtool -s enp3s0 wol d\n", false, "off@1"},
      {"after a service that does not wait for its ExecStart",
       "[Service]\nType=simple\nExecStart=/usr/sbin/ethtool -s enp3s0 wol g\n",
       "[Unit]\nAfter=wol.service\n[Service]\nType=oneshot\nExecStart=/usr/sbin/ethtool -s enp3s0 wol d\n", false,
       "unknown@1"},
      {"two that agree", kOneshot, "[Service]\nType=oneshot\nExecStart=/usr/sbin/ethtool -s enp3s0 wol pg\n", false,
       "on@1"},
  };
  for (const auto& c : cases) {
    FixtureTree t;
    enabledService(withEthtool(t), "wol.service", c.service);
    // An empty string means no second service, so the case has just wol.service and perhaps the
    // profile.
    if (*c.second) enabledService(t, "late.service", c.second);
    // NetworkManager ignores key files that other users can read, hence mode 0600.
    if (c.nmProfile) t.program("/usr/sbin/NetworkManager").write(kProfile, off).mode(kProfile, 0600);
    const Persistence p = judge(t);
    EXPECT_EQ(verdict(p), c.verdict) << c.label << "\n" << testing::joined(owners(p));
    // A comparison at position 0 only, that is, "starts with": it picks the cases whose two
    // writers cannot be ordered.
    if (std::string(c.verdict).rfind("unknown", 0) == 0) {
      // Each of the two is told whom it cannot be ordered with.
      EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::OrderUnknown)) << c.label;
      EXPECT_TRUE(hasReason(p.owners[1], OwnerReason::OrderUnknown)) << c.label;
    }
  }
  // NetworkManager not enabled: its profile writes nothing at boot.
  FixtureTree t;
  withEthtool(t).program("/usr/sbin/NetworkManager").write(kProfile, off).mode(kProfile, 0600);
  // The program and the profile stay in place, so only the removed link can explain why the
  // profile does not count.
  t.remove(kEtcUnits + "multi-user.target.wants/NetworkManager.service");
  const Persistence p = judge(t);
  EXPECT_EQ(verdict(p), "unmanaged");
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::UnitNotAtBoot));
}

}  // namespace
}  // namespace netrouse
