/*
 * Checks the small readers of machine facts (distribution name, sleep states, firmware identity)
 * against one filled tree and one empty tree, and the os-release quoting rules on plain strings.
 */
#include "collect/linux/distribution.h"

#include <gtest/gtest.h>

#include "collect/linux/firmware.h"
#include "collect/linux/sleep_states.h"
#include "tests/support/fixture_tree.h"

namespace netrouse {
namespace {

using testing::FixtureTree;

TEST(LinuxMachine, DistributionSleepAndFirmware) {
  FixtureTree t;
  t.put("/etc/os-release", "os-release")
      .put("/sys/power/state", "sys-power-state.txt")
      .put("/sys/power/mem_sleep", "sys-power-mem_sleep.txt")
      .write("/sys/class/dmi/id/bios_vendor", "American Megatrends International, LLC.\n")
      .write("/sys/class/dmi/id/bios_version", "F12 \n")
      .write("/sys/class/dmi/id/bios_date", "03/15/2024\n")
      .folder("/sys/firmware/efi");
  const RootedFiles files(t.root());
  EXPECT_EQ(linuxDistribution(files), "Debian GNU/Linux 12 (bookworm)");
  LinuxReport r;
  readSleepStates(files, r);
  // The names come out in the order expected here, since the vectors are compared element by
  // element.
  EXPECT_EQ(r.sleepStates, (std::vector<std::string>{"freeze", "mem", "disk"}));
  EXPECT_EQ(r.memSleep, (std::vector<std::string>{"s2idle", "deep"}));
  // The kernel marks the current mode in mem_sleep with brackets; the list above holds the bare
  // names.
  EXPECT_EQ(r.memSleepDefault, "s2idle");
  const FirmwareReport f = linuxFirmware(files);
  EXPECT_EQ(f.vendor, "American Megatrends International, LLC.");
  // The blank after F12 in the fixture is trimmed away with the line end.
  EXPECT_EQ(f.version, "F12");
  EXPECT_EQ(f.releaseDate, "03/15/2024");
  EXPECT_EQ(f.source, "dmi");
  EXPECT_EQ(f.bootMode, "UEFI");
  EXPECT_EQ(f.wolSetting, "not-readable");

  // Nothing there: empty values and a note, never an error.
  FixtureTree empty;
  const RootedFiles none(empty.root());
  EXPECT_EQ(linuxDistribution(none), "");
  LinuxReport e;
  readSleepStates(none, e);
  EXPECT_TRUE(e.sleepStates.empty() && e.memSleep.empty() && e.memSleepDefault.empty());
  const FirmwareReport g = linuxFirmware(none);
  // Boot mode has no unknown value: without /sys/firmware/efi it reads as legacy.
  EXPECT_EQ(g.bootMode, "Legacy BIOS/CSM");
  EXPECT_EQ(g.source, "");
  // One of the three is the note linuxFirmware adds when all DMI fields are empty; the other two
  // are there from firmwareMenusUnread.
  EXPECT_EQ(g.notes->size(), 3u);
}

TEST(LinuxMachine, OsReleaseQuoting) {
  EXPECT_EQ(osReleaseValue("PRETTY_NAME=\"Ubuntu 24.04.1 LTS\"\n", "PRETTY_NAME"), "Ubuntu 24.04.1 LTS");
  EXPECT_EQ(osReleaseValue("PRETTY_NAME='A \"b\"'\n", "PRETTY_NAME"), "A \"b\"");
  // The raw text is say \"hi\" \$5 within double quotes, so each backslash goes and the character
  // after it stays.
  EXPECT_EQ(osReleaseValue("PRETTY_NAME=\"say \\\"hi\\\" \\$5\"", "PRETTY_NAME"), "say \"hi\" $5");
  EXPECT_EQ(osReleaseValue("PRETTY_NAME=Arch\n", "PRETTY_NAME"), "Arch");
  // PRETTY_NAMES starts with the key but has S where "=" must follow, and NAME is a different key.
  EXPECT_EQ(osReleaseValue("PRETTY_NAMES=x\nNAME=y\n", "PRETTY_NAME"), "");
}

}  // namespace
}  // namespace netrouse
