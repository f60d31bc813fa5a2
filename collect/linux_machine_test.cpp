/*
 * Runs the Linux readings on two kinds of input: temporary file trees that stand for /etc, /proc
 * and /sys, and hand-made kernel answers for wake, VLAN and neighbour data. Each test builds its
 * own input, so the tests do not depend on one another or on the host's network setup. Most of
 * them pair a normal answer with a missing or unusable one, to pin down the fallback values.
 */
#include "collect/linux_machine.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/fixture_tree.h"

namespace netrouse {
namespace {

using testing::FixtureTree;

// Reads one filled tree and one empty tree with the same functions, so both the values and their
// fallbacks are covered.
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
  EXPECT_EQ(r.SleepStates, (std::vector<std::string>{"freeze", "mem", "disk"}));
  EXPECT_EQ(r.MemSleep, (std::vector<std::string>{"s2idle", "deep"}));
  EXPECT_EQ(r.MemSleepDefault, "s2idle");
  const FirmwareReport f = linuxFirmware(files);
  EXPECT_EQ(f.Vendor, "American Megatrends International, LLC.");
  // The file holds "F12 " with a trailing blank, so this also checks the trimming.
  EXPECT_EQ(f.Version, "F12");
  EXPECT_EQ(f.ReleaseDate, "03/15/2024");
  EXPECT_EQ(f.Source, "dmi");
  EXPECT_EQ(f.BootMode, "UEFI");
  // linuxFirmware does not set this field; the value comes from the record it starts with.
  EXPECT_EQ(f.WOLSetting, "not-readable");

  // Nothing there: empty values and a note, never an error.
  FixtureTree empty;
  const RootedFiles none(empty.root());
  EXPECT_EQ(linuxDistribution(none), "");
  LinuxReport e;
  readSleepStates(none, e);
  EXPECT_TRUE(e.SleepStates.empty() && e.MemSleep.empty() && e.MemSleepDefault.empty());
  const FirmwareReport g = linuxFirmware(none);
  EXPECT_EQ(g.BootMode, "Legacy BIOS/CSM");
  EXPECT_EQ(g.Source, "");
  // One of the three notes is the missing-DMI note; the other two are already in the starting
  // record.
  EXPECT_EQ(g.Notes->size(), 3u);
}

// Covers double quotes, single quotes, escapes and a bare value. The last case has a longer key
// and a shorter one around the wanted key, and neither may match.
TEST(LinuxMachine, OsReleaseQuoting) {
  EXPECT_EQ(osReleaseValue("PRETTY_NAME=\"Ubuntu 24.04.1 LTS\"\n", "PRETTY_NAME"), "Ubuntu 24.04.1 LTS");
  EXPECT_EQ(osReleaseValue("PRETTY_NAME='A \"b\"'\n", "PRETTY_NAME"), "A \"b\"");
  // After C++ unescaping the input reads "say \"hi\" \$5" inside double quotes, so each backslash
  // must vanish and the inner quotes must not end the value.
  EXPECT_EQ(osReleaseValue("PRETTY_NAME=\"say \\\"hi\\\" \\$5\"", "PRETTY_NAME"), "say \"hi\" $5");
  EXPECT_EQ(osReleaseValue("PRETTY_NAME=Arch\n", "PRETTY_NAME"), "Arch");
  EXPECT_EQ(osReleaseValue("PRETTY_NAMES=x\nNAME=y\n", "PRETTY_NAME"), "");
}

TEST(LinuxWake, DriverAnswers) {
  WakeReport w = linuxWake(WakeModes{kWakePhy | kWakeUnicast | kWakeMulticast | kWakeBroadcast | kWakeMagic,
                                     kWakeMagic});
  EXPECT_EQ(w.Support, WakeSupport::Yes);
  EXPECT_EQ(w.Current, WakeState::Enabled);
  EXPECT_TRUE(w.MagicPacketSupported && w.MagicPacketEnabled);
  EXPECT_EQ(w.Source, "ethtool");
  EXPECT_EQ(w.Raw, "Supports Wake-on: pumbg\nWake-on: g");

  // No enabled bits must read as Disabled and "d", while the supported letters stay.
  w = linuxWake(WakeModes{kWakePhy | kWakeMagic, 0});
  EXPECT_EQ(w.Current, WakeState::Disabled);
  EXPECT_EQ(w.Raw, "Supports Wake-on: pg\nWake-on: d");

  w = linuxWake(WakeModes{kWakePhy, kWakePhy});  // no magic packet at all
  EXPECT_EQ(w.Support, WakeSupport::Unknown);
  EXPECT_EQ(w.Current, WakeState::Unknown);
  EXPECT_FALSE(w.MagicPacketSupported);

  // The ENODEV row reaches the general message, whose ending comes from strerror and can differ by
  // system, so only its fixed beginning is compared.
  const struct {
    int error;
    const char* detail;
  } refusals[] = {{EOPNOTSUPP, "驱动不提供 Wake-on-LAN"}, {EPERM, "需要 root 权限"}, {ENODEV, "ETHTOOL_GWOL 查询失败"}};
  for (const auto& r : refusals) {
    w = linuxWake(tl::unexpected(r.error));
    EXPECT_EQ(w.Support, WakeSupport::Unknown);
    EXPECT_EQ(w.Source, "ethtool");
    // Stops the test before Details[0] is read from an empty list.
    ASSERT_EQ(w.Details.size(), 1u);
    EXPECT_NE(w.Details[0].find(r.detail), std::string::npos) << w.Details[0];
  }
  EXPECT_EQ(wakeLetters(0), "d");
  // All eight bits set must reproduce the letter table in bit order.
  EXPECT_EQ(wakeLetters(0xFF), "pumbagsf");
  EXPECT_EQ(wakeErrorName(EOPNOTSUPP), "EOPNOTSUPP");
}

TEST(LinuxVLAN, KernelLinkThenName) {
  LinkDetails vlan{"vlan", 20, "enp3s0"};
  // Both the link and the name say 20 here, so it is the Source check that shows the kernel's
  // answer was taken.
  VLANReport v = linuxVLAN("enp3s0.20", vlan);
  EXPECT_TRUE(v.Detected);
  EXPECT_EQ(v.ID, 20);
  EXPECT_EQ(v.Parent, "enp3s0");
  EXPECT_EQ(v.Source, "rtnetlink");
  // A link that is not a VLAN does not end the search; the number after the dot is still used.
  v = linuxVLAN("lan.30", LinkDetails{"bridge", std::nullopt, ""});
  EXPECT_EQ(v.ID, 30);
  EXPECT_EQ(v.Source, "interface-name (inferred)");
  // A default LinkDetails is a successful answer without VLAN data, which gives a different note
  // from the failed query below.
  v = linuxVLAN("enp3s0", LinkDetails{});
  EXPECT_FALSE(v.Detected);
  EXPECT_NE(v.Note.find("不带 VLAN 标记"), std::string::npos);
  v = linuxVLAN("enp3s0", tl::unexpected(std::string("netlink: Operation not permitted")));
  EXPECT_NE(v.Note.find("netlink: Operation not permitted"), std::string::npos);
}

TEST(LinuxGateway, DefaultRouteWithTheLowestMetric) {
  // Addresses are written as a little-endian kernel prints them, so 0232A8C0 stands for
  // 192.168.50.2.
  const std::string table =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "enp3s0\t00000000\t0132A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
      "enp3s0\t00000000\t0232A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
      "enp3s0\t0032A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
      "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t50\t00000000\t0\t0\t0\n"
      "tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"  // no gateway
      "enp3s0\t00000000\tZZ\t0003\t0\t0\t1\t00000000\t0\t0\t0\n";    // unreadable
  // Metric 100 beats 600. The subnet row also has metric 100 but a nonzero destination, and the
  // unreadable row has metric 1, so it would win if it were not skipped.
  EXPECT_EQ(gatewayFromRouteTable(table, "enp3s0"), "192.168.50.2");
  EXPECT_EQ(gatewayFromRouteTable(table, "wlan0"), "192.168.1.1");
  // Flags 0001 mean up but without a gateway, so this route gives no address.
  EXPECT_EQ(gatewayFromRouteTable(table, "tun0"), "");
  EXPECT_EQ(gatewayFromRouteTable(table, "eth9"), "");
  EXPECT_EQ(gatewayFromRouteTable("", "enp3s0"), "");
}

TEST(LinuxNeighbor, TableEntries) {
  const std::vector<std::uint8_t> ip{192, 168, 50, 20};
  // The failed row stands first on purpose: the lookup has to go on past it to find the MAC in the
  // third row. The middle row belongs to another address.
  std::vector<NeighborEntry> table = {
      {3, ip, {}, kNudFailed},
      {2, {192, 168, 50, 21}, {0x02, 0, 0, 0, 0, 0x21}, kNudReachable},
      {4, ip, {0x3c, 0x7c, 0x3f, 0x1a, 0x2b, 0x3c}, kNudPermanent},
  };
  Neighbor n = neighborFromTable(table, ip);
  EXPECT_EQ(n.MAC, "3c:7c:3f:1a:2b:3c");
  EXPECT_EQ(n.State, "PERMANENT");
  EXPECT_EQ(n.Source, "rtnetlink");
  // Removes the resolved row. The REACHABLE row of the other address remains and must not be
  // picked up.
  table.pop_back();
  n = neighborFromTable(table, ip);  // unresolved: the state alone
  EXPECT_EQ(n.MAC, "");
  EXPECT_EQ(n.State, "FAILED");
  n = neighborFromTable(tl::unexpected(std::string("netlink: denied")), ip);
  EXPECT_EQ(n.MAC + n.State, "");
  EXPECT_EQ(n.Source, "rtnetlink");
  EXPECT_EQ(neighborStateWord(kNudStale), "STALE");
  EXPECT_EQ(neighborStateWord(0), "UNKNOWN");
}

TEST(LinuxDevice, SysfsFacts) {
  // As in sysfs: the interface's device is a link into /sys/devices.
  const std::string device = "/sys/devices/pci0000:00/0000:03:00.0";
  FixtureTree t;
  // The links are relative, as in sysfs: three steps up from /sys/class/net/enp3s0 lead to /sys,
  // and substr(4) drops "/sys" from the target. The driver link climbs three levels from the
  // device folder in the same way.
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
      .write("/sys/class/net/wlan0/addr_assign_type", "3\n");

  const RootedFiles files(t.root());
  EXPECT_EQ(deviceWakeup(files, "enp3s0"), "enabled");
  EXPECT_EQ(acpiWakeupLine(files, "enp3s0"), "GLAN S4 *disabled pci:0000:03:00.0");
  EXPECT_EQ(addressAssignment(files, "enp3s0"), "permanent");
  const LinkFacts f = linkFacts(files, "enp3s0", "3c:7c:3f:1a:2b:3c", "", "");
  EXPECT_EQ(f.driver, "r8169");
  EXPECT_EQ(f.type, "ether");
  EXPECT_TRUE(f.renamed);
  // Type 1 alone would give "ether"; DEVTYPE in uevent must win.
  EXPECT_EQ(linkFacts(files, "wlan0", "", "", "").type, "wlan");
  EXPECT_EQ(addressAssignment(files, "wlan0"), "set");
  // wlan0 has no device link in this tree, so both wakeup readings are empty.
  EXPECT_EQ(deviceWakeup(files, "wlan0"), "");
  EXPECT_EQ(acpiWakeupLine(files, "wlan0"), "");
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(isPlainInterfaceName(bad)) << bad;
  EXPECT_TRUE(isPlainInterfaceName("以太网"));
}

}  // namespace
}  // namespace netrouse
