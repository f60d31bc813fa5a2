/*
 * Runs the report queries on small hand-built reports and name lists, without reading the machine.
 * The address and adapter tests fill a report in memory and check which records come back; the
 * BIOS test holds names that must match next to similar ones that must not.
 */
#include "report/queries.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(Addresses, IPv4AddressesFilter) {
  InterfaceReport ifc;
  EXPECT_TRUE(ipv4Addresses(ifc).empty());  // absent list
  // Only the address field decides: the last record is kept although its cidr is "x".
  ifc.addresses = std::vector<AddressReport>{{"fe80::1", "fe80::1/64", "", ""},
                                             {"10.1.2.3", "10.1.2.3/8", "10.0.0.0/8", "10.255.255.255"},
                                             {"bogus", "bogus", "", ""},
                                             {"::ffff:10.0.0.9", "x", "", ""}};
  auto v4 = ipv4Addresses(ifc);
  // Asserted, not just expected, because the lines below index both elements.
  ASSERT_EQ(v4.size(), 2u);
  EXPECT_EQ(v4[0].cidr, "10.1.2.3/8");
  EXPECT_EQ(v4[0].broadcast, "10.255.255.255");
  // The record comes back with its text as written; the mapped form is not shortened to 10.0.0.9.
  EXPECT_EQ(v4[1].address, "::ffff:10.0.0.9");
}

TEST(BIOSSettings, NameTests) {
  for (const char* n : {"PCIe Wake", "Resume by LAN", "Power-On by PCI-E", "PME Event", "WakeOnLAN",
                        "Power On By Onboard LAN", "Magic Packet", "Wake-On-LAN", "Wake On LAN", "WakeOnLan",
                        "Wake on LAN from Dock", "Wake on Network", "Remote Wake Up (NIC)"}) {
    EXPECT_TRUE(isWOLSpecificSetting(n)) << n;
  }
  // Wake settings that are not the wired card's.
  for (const char* n : {"LAN Option ROM", "Deep Sleep", "Power  On", "USB Wake Support", "WakeOnDock",
                        "Num Lock State at Power-On", "Wake unit from sleep when lid is opened", "Wake on WLAN",
                        "WakeOnWlan", "Power On by RTC Alarm"}) {
    EXPECT_FALSE(isWOLSpecificSetting(n)) << n;
  }
  for (const char* n : {"ErP Ready", "Deep Sleep Control", "Deep Power Off", "EuP 2013", "Interpreter",
                        "Energy Efficient Ethernet", "DeepSleepCtrl", "S5 Maximum Power Savings"}) {
    EXPECT_TRUE(isPowerSavingSetting(n)) << n;
  }
  EXPECT_FALSE(isPowerSavingSetting("Wake on LAN"));
}

TEST(AdapterRow, FirstRowWhoseNameFoldsEqual) {
  WindowsReport w;
  // The last two names differ only in case, and outside ASCII, so looking up the third spelling
  // must still give the second row.
  for (const char* name : {"Ethernet 2", "ÄTHERNET", "äthernet"}) {
    WindowsAdapterReport row;
    row.name = name;
    w.adapters.push_back(row);
  }
  // Compares addresses: the result points into w.adapters, so the rows are all added before the
  // first lookup, as push_back may move them.
  EXPECT_EQ(findAdapterRow(w, "ethernet 2"), &w.adapters[0]);
  EXPECT_EQ(findAdapterRow(w, "äthernet"), &w.adapters[1]);
  // The whole name must match; being the start of "Ethernet 2" is not enough.
  EXPECT_EQ(findAdapterRow(w, "Ethernet"), nullptr);
  EXPECT_EQ(findAdapterRow(WindowsReport{}, ""), nullptr);
}

}  // namespace
}  // namespace netrouse
