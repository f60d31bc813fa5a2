/*
 * Builds a small sysfs tree for a wired PCI card, enp3s0, and a wireless interface without a
 * device, wlan0, then checks the facts read from it. The same tree serves calls with and without
 * values from rtnetlink, which shows which source wins.
 */
#include "collect/linux/link_facts.h"

#include <gtest/gtest.h>

#include "collect/linux/device_wake.h"
#include "tests/support/fixture_tree.h"

namespace netrouse {
namespace {

using testing::FixtureTree;

TEST(LinuxDevice, SysfsFacts) {
  // As in sysfs: the interface's device is a link into /sys/devices.
  const std::string device = "/sys/devices/pci0000:00/0000:03:00.0";
  FixtureTree t;
  // substr(4) drops "/sys", so the link reads "../../../devices/pci0000:00/0000:03:00.0", relative
  // to the interface's own folder as in a real sysfs.
  t.put(device + "/power/wakeup", "sys-class-net-enp3s0-device-power-wakeup.txt")
      .link("/sys/class/net/enp3s0/device", "../../.." + device.substr(4))
      .folder("/sys/bus/pci/drivers/r8169")
      .link(device + "/driver", "../../../bus/pci/drivers/r8169")
      .put("/sys/class/net/enp3s0/addr_assign_type", "sys-class-net-enp3s0-addr_assign_type.txt")
      .put("/proc/acpi/wakeup", "proc-acpi-wakeup.txt")
      .write("/sys/class/net/enp3s0/type", "1\n")
      .write("/sys/class/net/enp3s0/name_assign_type", "4\n")
      .write("/sys/class/net/wlan0/uevent", "DEVTYPE=wlan\nINTERFACE=wlan0\n")
      .write("/sys/class/net/wlan0/type", "1\n")
      .write("/sys/class/net/wlan0/addr_assign_type", "3\n")
      .write(device + "/class", "0x020000\n")
      .link(device + "/subsystem", "../../../bus/pci")
      .write("/sys/class/net/enp3s0/uevent", "INTERFACE=enp3s0\nIFINDEX=2\n");

  const RootedFiles files(t.root());
  EXPECT_EQ(deviceWakeup(files, "enp3s0"), "enabled");
  EXPECT_EQ(acpiWakeupLine(files, "enp3s0"), "GLAN S4 *disabled pci:0000:03:00.0");
  EXPECT_EQ(addressAssignment(files, "enp3s0"), "permanent");
  // The two zeros are the index and the hardware type: they send linkFacts to the uevent file for
  // 2 and to the type file for 1, "ether".
  const LinkFacts f = linkFacts(files, {"enp3s0", "3c:7c:3f:1a:2b:3c", "", "", 0, 0});
  EXPECT_EQ(f.driver, "r8169");
  EXPECT_EQ(f.type, "ether");  // from the type file where rtnetlink did not say
  EXPECT_EQ(f.ifindex, 2);
  EXPECT_TRUE(f.renamed);
  EXPECT_TRUE(f.device);
  EXPECT_EQ(f.pciClass, "0x020000");
  EXPECT_EQ(f.parentSubsystems, (std::vector<std::string>{"pci"}));
  EXPECT_FALSE(f.wireless);
  // rtnetlink's index and type come first.
  const LinkFacts known = linkFacts(files, {"enp3s0", "", "", "", 7, 772});
  // The tree still says index 2 and type 1, so 7 and "loopback" can come from the arguments alone.
  EXPECT_EQ(known.ifindex, 7);
  EXPECT_EQ(known.type, "loopback");
  const LinkFacts wlan = linkFacts(files, {"wlan0", "", "", "", 3, 1});
  EXPECT_EQ(wlan.type, "wlan");  // DEVTYPE before the hardware type
  EXPECT_TRUE(wlan.wireless);
  // wlan0 has no device entry, so linkFacts returns early and the driver stays empty, while
  // wireless was already set from DEVTYPE.
  EXPECT_FALSE(wlan.device);
  EXPECT_EQ(wlan.driver, "");
  EXPECT_EQ(addressAssignment(files, "wlan0"), "set");
  EXPECT_EQ(deviceWakeup(files, "wlan0"), "");
  EXPECT_EQ(acpiWakeupLine(files, "wlan0"), "");
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(isPlainInterfaceName(bad)) << bad;
  // Names need not be ASCII.
  EXPECT_TRUE(isPlainInterfaceName("以太网"));
}

}  // namespace
}  // namespace netrouse
