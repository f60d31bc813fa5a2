#include "collect/linux/tlp.h"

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

// A line as tlp-readconfs takes it (its regular expression; the same
// lines run through TLP itself in tests/oracles).
TEST(TLPLine, OnlyPlainAssignments) {
  const struct {
    const char* line;
    const char* name;  // nullptr: not read
    const char* value;
    bool append;
  } cases[] = {
      {"WOL_DISABLE=N", "WOL_DISABLE", "N", false},
      {"WOL_DISABLE=\"N\"", "WOL_DISABLE", "N", false},
      {"WOL_DISABLE=N   ", "WOL_DISABLE", "N", false},
      {"USB_DENYLIST+=\"1-2\"", "USB_DENYLIST", "1-2", true},
      {"WOL_DISABLE=N # keep", nullptr, nullptr, false},
      {"WOL_DISABLE = N", nullptr, nullptr, false},
      {"  WOL_DISABLE=N", nullptr, nullptr, false},
      {"WOL_DISABLE='N'", nullptr, nullptr, false},
      {"#WOL_DISABLE=Y", nullptr, nullptr, false},
      {"wol_disable=N", nullptr, nullptr, false},
      {"WOL_DISABLE=\"N", nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    const auto l = parseTLPLine(c.line);
    ASSERT_EQ(l.has_value(), c.name != nullptr) << c.line;
    if (!l) continue;
    EXPECT_EQ(l->name, c.name);
    EXPECT_EQ(l->value, c.value);
    EXPECT_EQ(l->append, c.append);
  }
}

FixtureTree& installed(FixtureTree& t) {
  return t.program("/usr/sbin/tlp").program("/usr/sbin/ethtool")
      .program("/usr/share/tlp/tlp-readconfs")
      .write("/usr/share/tlp/defaults.conf", "TLP_ENABLE=1\nWOL_DISABLE=Y\n");
}

TLPReport readReport(const FixtureTree& t) { return readTLP(RootedFiles(t.root())).report; }

TEST(TLP, FilesInTheirOrder) {
  FixtureTree t;
  installed(t).put("/etc/tlp.conf", "tlp.conf");
  TLPReport tlp = readReport(t);
  EXPECT_EQ(tlp.wolDisable, "Y");  // only a commented line: the default
  EXPECT_EQ(tlp.file, "");
  Persistence p = judge(t);
  EXPECT_EQ(owners(p), (std::vector<std::string>{"tlp :0 off"}));
  EXPECT_EQ(p.owners[0].setting, "");

  t.put("/etc/tlp.d/10-wol.conf", "tlp.d-10-wol.conf");
  tlp = readReport(t);
  EXPECT_EQ(tlp.wolDisable, "N");
  EXPECT_EQ(tlp.file, "/etc/tlp.d/10-wol.conf");
  EXPECT_EQ(tlp.line, 2);
  EXPECT_EQ(verdict(judge(t)), "unmanaged");
  // /etc/tlp.conf is read last.
  t.write("/etc/tlp.conf", "WOL_DISABLE=\"Y\"\n");
  EXPECT_EQ(readReport(t).file, "/etc/tlp.conf");
  // /etc/default/tlp only where tlp.conf is missing.
  t.write("/etc/default/tlp", "WOL_DISABLE=N\n");
  EXPECT_EQ(readReport(t).wolDisable, "Y");
  FixtureTree old;
  installed(old).write("/etc/default/tlp", "WOL_DISABLE=N\n");
  EXPECT_EQ(readReport(old).file, "/etc/default/tlp");
}

TEST(TLP, IgnoredLinesAndWhatDisables) {
  const struct {
    const char* conf;
    const char* verdict;
    std::size_t ignored;
  } cases[] = {
      {"WOL_DISABLE=N # keep\n", "off", 1},  // TLP skips the line: its default Y stands
      {"WOL_DISABLE = N\n", "off", 1},
      {"WOL_DISABLE=N\n", "unmanaged", 0},
      {"WOL_DISABLE=y\n", "unmanaged", 0},   // only exactly Y disables
      {"WOL_DISABLE=1\n", "unmanaged", 0},
      {"TLP_ENABLE=0\n", "unmanaged", 0},
  };
  for (const auto& c : cases) {
    FixtureTree t;
    installed(t).write("/etc/tlp.conf", c.conf);
    const Persistence p = judge(t);
    EXPECT_EQ(verdict(p).substr(0, std::string(c.verdict).size()), c.verdict) << c.conf;
    EXPECT_EQ(readReport(t).ignoredLines.size(), c.ignored) << c.conf;
    if (c.ignored) {
      EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::TLPLineIgnored));
    }
  }
}

TEST(TLP, StopsWithoutItsFiles) {
  FixtureTree t;
  installed(t);  // neither /etc/tlp.conf nor /etc/default/tlp
  EXPECT_EQ(readReport(t).missing, "/etc/tlp.conf");
  Persistence p = judge(t);
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::TLPConfigMissing));
  EXPECT_EQ(verdict(p), "unmanaged");
  FixtureTree d;
  d.program("/usr/sbin/tlp").program("/usr/share/tlp/tlp-readconfs").write("/etc/tlp.conf", "\n");
  EXPECT_EQ(readReport(d).missing, "/usr/share/tlp/defaults.conf");
  // TLP before 1.3 kept its defaults in the script: it runs without them.
  FixtureTree old;
  old.program("/usr/sbin/tlp").program("/usr/sbin/ethtool").write("/etc/default/tlp", "\n");
  EXPECT_EQ(readReport(old).missing, "");
  EXPECT_EQ(verdict(judge(old)), "off@0");
}

TEST(TLP, OnlyPCIEthernetCards) {
  FixtureTree t;
  installed(t).write("/etc/tlp.conf", "\n");
  EXPECT_EQ(verdict(judge(t)), "off@0");
  LinkFacts wifi = enp3s0();
  wifi.wireless = true;
  EXPECT_TRUE(judge(t, wifi).owners.empty());
  LinkFacts usb = enp3s0();
  usb.pciClass = "";
  EXPECT_TRUE(judge(t, usb).owners.empty());
  LinkFacts other = enp3s0();
  other.pciClass = "0x028000";
  EXPECT_TRUE(judge(t, other).owners.empty());
  // Only when TLP is installed.
  FixtureTree none;
  none.put("/etc/tlp.conf", "tlp.conf");
  EXPECT_FALSE(readReport(none).installed);
  EXPECT_TRUE(judge(none).owners.empty());
}

}  // namespace
}  // namespace netrouse

namespace netrouse {
namespace {

// TLP runs "ethtool" from PATH and only recommends its package: without
// it, WOL_DISABLE=Y changes nothing (the oracle in tests/oracles runs TLP's
// own function with a stand-in ethtool; without one the command is not
// found).
TEST(TLP, WithoutEthtoolItChangesNothing) {
  FixtureTree t;
  t.program("/usr/sbin/tlp").program("/usr/share/tlp/tlp-readconfs")
      .write("/usr/share/tlp/defaults.conf", "TLP_ENABLE=1\nWOL_DISABLE=Y\n").write("/etc/tlp.conf", "\n");
  Persistence p = testing::judge(t);
  EXPECT_EQ(testing::verdict(p), "unmanaged");
  ASSERT_EQ(p.owners.size(), 1u);
  EXPECT_TRUE(testing::hasReason(p.owners[0], OwnerReason::EthtoolMissing));
  t.program("/usr/sbin/ethtool");
  EXPECT_EQ(testing::verdict(testing::judge(t)), "off@0");
}

}  // namespace
}  // namespace netrouse
