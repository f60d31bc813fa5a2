/*
 * Sets up small file trees, runs bootGenerated over them and checks the units, wants and skipped
 * files it returns. Where the question is what a boot then reaches, or in which order, the result
 * goes on into readSystemdUnits, which joins it with the unit files of the same tree. Most
 * expected lists are compared as whole vectors, so an extra entry, a repeated one or a changed
 * order fails as well as a missing one.
 */
#include "collect/linux/boot_generators.h"

#include <gtest/gtest.h>

#include "tests/support/systemd_boot.h"

namespace netrouse {
namespace {

using testing::FixtureTree;

const std::string& kLib = testing::kLibUnits;

// Keeps the targets in the order of g.wants and drops no repeats, so a unit wanted twice by the
// same target shows up as two entries and fails the comparison.
std::vector<std::string> wantedBy(const Generated& g, const std::string& unit) {
  std::vector<std::string> targets;
  for (const auto& [u, target] : g.wants) {
    if (u == unit) targets.push_back(target);
  }
  return targets;
}

// Null means that no unit of this name was generated. The pointer goes into g.units, so g must
// outlive it: bind the Generated to a variable first, as the tests do, and don't pass a temporary.
const SystemdUnit* unitOf(const Generated& g, const std::string& name) {
  for (const auto& u : g.units) {
    if (u.name == name) return &u;
  }
  return nullptr;
}

TEST(BootGenerators, RcLocal) {
  FixtureTree t;
  testing::systemdBoot(t)
      .write(kLib + "rc-local.service", "[Unit]\nConditionFileIsExecutable=/etc/rc.local\nAfter=network.target\n"
                                        "[Service]\nType=forking\nExecStart=/etc/rc.local start\n")
      .write("/etc/rc.local", "#!/bin/sh\n");
  const RootedFiles files(t.root());
  // No want may appear until the mode below gives the script an execute bit, although
  // rc-local.service itself is already in the tree.
  EXPECT_TRUE(bootGenerated(files).wants.empty());
  t.mode("/etc/rc.local", 0705);  // any execute bit: the generator runs as root
  EXPECT_EQ(wantedBy(bootGenerated(files), "rc-local.service"), (std::vector<std::string>{"multi-user.target"}));
  // The generator adds only the want; the unit's text comes from the file under kLib. Its
  // ConditionFileIsExecutable looks at the same /etc/rc.local, so it must hold once the mode is
  // set.
  const SystemdUnits s = readSystemdUnits(files, bootGenerated(files));
  EXPECT_TRUE(s.reached("rc-local.service"));
  EXPECT_TRUE(s.find("rc-local.service")->conditionFails.empty());
}

// Has no LSB header, so any order between scripts with this text would come from their S links.
const char* const kScript = "#!/bin/sh\n/usr/sbin/ethtool -s eth0 wol g\n";

// Which init scripts become services, and which targets want them.
TEST(BootGenerators, InitScripts) {
  FixtureTree t;
  testing::systemdBoot(t)
      .write("/etc/init.d/wol", kScript).mode("/etc/init.d/wol", 0755)
      .link("/etc/rc2.d/S01wol", "../init.d/wol")
      .write("/etc/init.d/wol2.sh", kScript).mode("/etc/init.d/wol2.sh", 0755)
      .link("/etc/rc5.d/S20wol2.sh", "../init.d/wol2.sh")
      .write("/etc/init.d/rescue", kScript).mode("/etc/init.d/rescue", 0755)
      .link("/etc/rc1.d/S01rescue", "../init.d/rescue")
      .write("/etc/init.d/off", kScript).mode("/etc/init.d/off", 0755)
      .link("/etc/rc2.d/K01off", "../init.d/off")
      .write("/etc/init.d/groupx", kScript).mode("/etc/init.d/groupx", 0655)  // no execute bit for the owner
      .link("/etc/rc2.d/S01groupx", "../init.d/groupx")
      .write("/etc/init.d/native", kScript).mode("/etc/init.d/native", 0755)
      .write(kLib + "native.service", "[Service]\nExecStart=/bin/true\n")
      .link("/etc/rc2.d/S01native", "../init.d/native")
      .write("/etc/init.d/wol.dpkg-old", kScript).mode("/etc/init.d/wol.dpkg-old", 0755)
      .link("/etc/rc2.d/S01wol.dpkg-old", "../init.d/wol.dpkg-old")
      .link("/etc/rc3.d/S02wol", "../init.d/wol")
      .link("/etc/rc6.d/S01wol", "../init.d/wol")      // reboot's run level: not a boot
      .link("/etc/rc2.d/Sxywol", "../init.d/wol")      // no digits
      .link("/etc/rc2.d/S01elsewhere", "../init.d/wol");  // the link's name decides, not its target
  const Generated g = bootGenerated(RootedFiles(t.root()));
  // The S links in rc2.d and rc3.d both stand for multi-user.target and must give one want, not
  // two. Those in rc6.d and with the name Sxywol must add none.
  EXPECT_EQ(wantedBy(g, "wol.service"), (std::vector<std::string>{"multi-user.target"}));
  // The script is wol2.sh, but its unit drops the ".sh"; the link S20wol2.sh still has to be
  // matched to it.
  EXPECT_EQ(wantedBy(g, "wol2.service"), (std::vector<std::string>{"graphical.target"}));
  EXPECT_EQ(wantedBy(g, "rescue.service"), (std::vector<std::string>{"rescue.target"}));
  EXPECT_TRUE(wantedBy(g, "off.service").empty());
  ASSERT_TRUE(unitOf(g, "off.service"));  // made all the same: something else may pull it in
  EXPECT_FALSE(unitOf(g, "groupx.service"));
  // A unit file of the same name wins over the script, even with an S link in rc2.d.
  EXPECT_FALSE(unitOf(g, "native.service"));
  EXPECT_FALSE(unitOf(g, "wol.dpkg-old.service"));
  EXPECT_FALSE(unitOf(g, "elsewhere.service"));
  // What it passes over is named with why, so its lines are not lost.
  std::vector<std::string> skipped;
  for (const auto& [path, why] : g.skipped) skipped.push_back(path);
  // The script off is not in this list: a K link leaves it without a want, but its unit is still
  // made.
  EXPECT_EQ(skipped, (std::vector<std::string>{"/etc/init.d/groupx", "/etc/init.d/native", "/etc/init.d/wol.dpkg-old"}));
  const SystemdUnit* wol = unitOf(g, "wol.service");
  // Stops the test here on null, since the lines below dereference the pointer.
  ASSERT_TRUE(wol);
  EXPECT_EQ(wol->type, "forking");
  EXPECT_EQ(wol->generator, "systemd-sysv-generator");
  ASSERT_EQ(wol->exec.size(), 1u);
  EXPECT_EQ(wol->exec[0].command, "/etc/init.d/wol start");

  // The wants only matter if the default target leads to them: wol.service is reached through
  // multi-user.target, while nothing on the way to graphical.target pulls in rescue.target.
  const SystemdUnits s = readSystemdUnits(RootedFiles(t.root()), g);
  EXPECT_TRUE(s.reached("wol.service"));
  EXPECT_TRUE(s.reached("wol2.service"));  // the default target is graphical.target
  EXPECT_FALSE(s.reached("rescue.service"));
  EXPECT_FALSE(s.reached("off.service"));
  // A forking service counts as started only when its ExecStart process has exited, so a unit
  // ordered after this one also comes after the script's write.
  EXPECT_TRUE(s.waitsForExecStart("wol.service"));
  EXPECT_EQ(s.generated.size(), g.units.size());
}

// The LSB header orders a script; S link digits only where a header is missing.
TEST(BootGenerators, InitScriptOrder) {
  // One header line, or two, per row, with the exact lists expected from it. The rows also show
  // that keywords match in any case ("should-start"), that extra blanks after "#" do no harm, that
  // $syslog and $local_fs add nothing, and that "other.sh" becomes other.service.
  const struct {
    const char* header;
    std::vector<std::string> after, before, pulls;
  } cases[] = {
      {"", {}, {}, {}},
      {"# Required-Start: $network $remote_fs $syslog $local_fs\n",
       {"network-online.target", "remote-fs.target"}, {}, {"network-online.target"}},
      {"# should-start: $named $time $portmap\n", {"nss-lookup.target", "time-sync.target", "rpcbind.target"}, {}, {}},
      {"#   X-Start-After: NetworkManager other.sh\n", {"NetworkManager.service", "other.service"}, {}, {}},
      {"# X-Start-Before: $network display-manager\n", {}, {"network-online.target", "display-manager.service"}, {}},
      {"# Required-Start: $all wol\n", {"all.target"}, {}, {}},  // its own name is skipped
      {"# Provides: wol $network\n", {}, {"network-online.target", "network.target"},
       {"network-online.target", "network.target"}},
      {"# Required-Stop: $network\n# Default-Start: 2 3 4 5\n", {}, {}, {}},
  };
  for (const auto& c : cases) {
    FixtureTree t;
    // The Required-Start after the END mark must be ignored; if it were read, time-sync.target
    // would turn up in the after list of each row, even the empty one.
    testing::systemdBoot(t)
        .write("/etc/init.d/wol", std::string("#!/bin/sh\n### BEGIN INIT INFO\n") + c.header +
                                      "### END INIT INFO\n# Required-Start: $time\n")
        .mode("/etc/init.d/wol", 0755);
    const Generated g = bootGenerated(RootedFiles(t.root()));
    const SystemdUnit* u = unitOf(g, "wol.service");
    ASSERT_TRUE(u) << c.header;
    EXPECT_EQ(u->after, c.after) << c.header;
    EXPECT_EQ(u->before, c.before) << c.header;
    EXPECT_EQ(u->pulls, c.pulls) << c.header;
  }
  // Priorities: 10 before 20 where either has no header; both with headers: none.
  FixtureTree t;
  // Script a has no header, while b and c have empty ones, so the digits 10, 20 and 30 count only
  // for pairs that include a.
  testing::systemdBoot(t)
      .write("/etc/init.d/a", "#!/bin/sh\n").mode("/etc/init.d/a", 0755).link("/etc/rc2.d/S10a", "../init.d/a")
      .write("/etc/init.d/b", "#!/bin/sh\n### BEGIN INIT INFO\n### END INIT INFO\n")
      .mode("/etc/init.d/b", 0755).link("/etc/rc2.d/S20b", "../init.d/b")
      .write("/etc/init.d/c", "#!/bin/sh\n### BEGIN INIT INFO\n### END INIT INFO\n")
      .mode("/etc/init.d/c", 0755).link("/etc/rc2.d/S30c", "../init.d/c");
  const SystemdUnits s = readSystemdUnits(RootedFiles(t.root()), bootGenerated(RootedFiles(t.root())));
  EXPECT_TRUE(s.orderedBefore("a.service", "b.service"));
  EXPECT_TRUE(s.orderedBefore("a.service", "c.service"));
  // By digits alone b (20) would come before c (30). Both directions are checked, because
  // unordered means that neither holds.
  EXPECT_FALSE(s.orderedBefore("b.service", "c.service"));
  EXPECT_FALSE(s.orderedBefore("c.service", "b.service"));
}

}  // namespace
}  // namespace netrouse
