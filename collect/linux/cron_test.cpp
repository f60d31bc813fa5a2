/*
 * Tests cron in two steps: parseCrontab on plain text, then the whole judgement of a card on trees
 * that hold a crontab, the programs and /etc/passwd. The second step compares only the final
 * verdict for most cases, so it covers reading, refusal, the shell's PATH lookup and the choice
 * between writers together.
 */
#include "collect/linux/cron.h"

#include <gtest/gtest.h>

#include "tests/support/owner_summary.h"
#include "tests/support/systemd_boot.h"

namespace netrouse {
namespace {

using testing::FixtureTree;
using testing::hasReason;
using testing::judge;
using testing::owners;
using testing::verdict;

TEST(Cron, CrontabLines) {
  const auto entries = parseCrontab("SHELL=/bin/bash\n# comment\n@reboot /usr/sbin/ethtool -s enp3s0 wol g\n"
                                    "PATH = \"/usr/sbin:/usr/bin\"\n@reboot root ethtool -s x wol g%input\\%\n"
                                    "*/5 * * * * root ethtool -s enp3s0 wol d\n@rebooted nothing\n",
                                    false, "root");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].line, 3);
  EXPECT_EQ(entries[0].command, "/usr/sbin/ethtool -s enp3s0 wol g");
  // The first bare "%" ends the command, so the "\%" after it is part of the input and is never
  // unescaped.
  EXPECT_EQ(entries[1].command, "root ethtool -s x wol g");  // no user field in a user's crontab
  // The variables set above the line, and only those.
  EXPECT_EQ(entries[0].environment.back(), (std::pair<std::string, ShellValue>{"SHELL", "/bin/bash"}));
  EXPECT_EQ(entries[1].environment.back(), (std::pair<std::string, ShellValue>{"PATH", "/usr/sbin:/usr/bin"}));
  const auto system = parseCrontab("@reboot nobody /usr/sbin/ethtool -s enp3s0 wol g\n", true, "root");
  ASSERT_EQ(system.size(), 1u);
  EXPECT_EQ(system[0].user, "nobody");
  EXPECT_EQ(parseCrontab("@reboot echo 100\\% done%\n", false, "root")[0].command, "echo 100% done");
}

// The same lines run through Debian's cron in tests/oracles/cron_cases.py.
TEST(Cron, WhatCronRunsAtBoot) {
  const std::string root = "/var/spool/cron/crontabs/root";
  // Most rows differ from a working crontab in one point: path, mode, user, file name or PATH. The
  // trees hold no systemd, so whether cron.service starts isn't asked here.
  const struct {
    const char* label;
    const char* file;
    const char* text;
    unsigned mode;
    const char* verdict;
  } cases[] = {
      {"root's crontab", "/var/spool/cron/crontabs/root", "@reboot /usr/sbin/ethtool -s enp3s0 wol g\n", 0600, "on@0"},
      {"cron's PATH has no /usr/sbin", "/var/spool/cron/crontabs/root", "@reboot ethtool -s enp3s0 wol g\n", 0600,
       "unmanaged"},
      {"a PATH of its own", "/var/spool/cron/crontabs/root",
       "PATH=/usr/sbin:/usr/bin\n@reboot ethtool -s enp3s0 wol g\n", 0600, "on@0"},
      {"a crontab others can read", "/var/spool/cron/crontabs/root", "@reboot /usr/sbin/ethtool -s enp3s0 wol g\n",
       0644, "unmanaged"},
      {"another user's crontab", "/var/spool/cron/crontabs/nobody", "@reboot /usr/sbin/ethtool -s enp3s0 wol g\n", 0600,
       "unmanaged"},
      {"/etc/cron.d", "/etc/cron.d/wol", "@reboot root /usr/sbin/ethtool -s enp3s0 wol g\n", 0644, "on@0"},
      {"/etc/cron.d with a dot", "/etc/cron.d/wol.cron", "@reboot root /usr/sbin/ethtool -s enp3s0 wol g\n", 0644,
       "unmanaged"},
      {"/etc/cron.d as another user", "/etc/cron.d/wol", "@reboot nobody /usr/sbin/ethtool -s enp3s0 wol g\n", 0644,
       "unmanaged"},
      {"/etc/cron.d others may write", "/etc/cron.d/wol", "@reboot root /usr/sbin/ethtool -s enp3s0 wol g\n", 0666,
       "unmanaged"},
      {"/etc/crontab", "/etc/crontab", "@reboot root /usr/sbin/ethtool -s enp3s0 wol d\n", 0644, "off@0"},
      // cron starts the @reboot jobs at once: which writes last is not known.
      {"two lines that disagree", "/var/spool/cron/crontabs/root",
       "@reboot /usr/sbin/ethtool -s enp3s0 wol g\n@reboot /usr/sbin/ethtool -s enp3s0 wol d\n", 0600, "unknown@1"},
  };
  for (const auto& c : cases) {
    FixtureTree t;
    // readCron looks for /usr/sbin/cron before anything else. Both users are in passwd, so the
    // rows for nobody don't fail as an unknown user: in /etc/cron.d the line is stopped for not
    // being root's, and in the spool folder the file belongs to the tree's owner instead of uid
    // 65534.
    t.program("/usr/sbin/cron").program("/usr/sbin/ethtool").program("/bin/sh")
        .write("/etc/passwd", "root:x:0:0:root:/root:/bin/bash\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n")
        .write(c.file, c.text).mode(c.file, c.mode);
    const Persistence p = judge(t);
    EXPECT_EQ(verdict(p), c.verdict) << c.label << "\n" << testing::joined(owners(p));
    // Holds for the "unmanaged" rows too: a line without effect must still be listed with its
    // reason.
    EXPECT_FALSE(p.owners.empty()) << c.label << ": every @reboot line with ethtool is named";
  }
  // Without cron, crontabs do nothing and are not read.
  FixtureTree none;
  // Same crontab as the first row, but without /usr/sbin/cron.
  none.program("/usr/sbin/ethtool").write(root, "@reboot /usr/sbin/ethtool -s enp3s0 wol g\n").mode(root, 0600);
  EXPECT_EQ(verdict(judge(none)), "unmanaged");
  // With systemd, only where cron.service starts.
  FixtureTree t;
  testing::systemdBoot(t).program("/usr/sbin/cron").program("/usr/sbin/ethtool").program("/bin/sh")
      .write("/etc/passwd", "root:x:0:0:root:/root:/bin/bash\n")
      .write(root, "@reboot /usr/sbin/ethtool -s enp3s0 wol g\n").mode(root, 0600);
  // cron is installed but no cron.service exists yet, so the line is kept with UnitNotAtBoot as
  // its reason.
  Persistence p = judge(t);
  EXPECT_EQ(verdict(p), "unmanaged");
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::UnitNotAtBoot));
  // Changes the same tree and judges it again; the enabled unit is the only difference between the
  // two verdicts.
  testing::enabledService(t, "cron.service", "[Service]\nExecStart=/usr/sbin/cron -f\n");
  EXPECT_EQ(verdict(judge(t)), "on@0");
}

}  // namespace
}  // namespace netrouse
