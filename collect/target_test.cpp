#include "collect/target.h"

#include <gtest/gtest.h>

#include "tests/support/report_fixtures.h"

namespace netrouse {
namespace {

using testing::interfaceRecord;
using testing::targetMachine;

TEST(SelectInterface, Tiers) {
  Report r = targetMachine();
  const IPv4 lan{192, 168, 1, 20}, far{172, 16, 0, 1};
  EXPECT_EQ(selectInterface(r, "Down", lan)->Name, "Down");  // by name, whatever its state
  EXPECT_EQ(selectInterface(r, "lo", std::nullopt)->Name, "lo");
  EXPECT_EQ(selectInterface(r, "", lan)->Name, "Ethernet");  // by subnet, up and not loopback
  EXPECT_EQ(selectInterface(r, "nope", lan)->Name, "Ethernet");
  EXPECT_EQ(selectInterface(r, "", far)->Name, "Ethernet");  // fallback
  EXPECT_EQ(selectInterface(r, "", std::nullopt), &(*r.Interfaces)[1]);  // a reference, not a copy
  (*r.Interfaces)[1].HardwareAddr = "";
  EXPECT_EQ(selectInterface(r, "", lan)->Name, "Ethernet");  // a MAC is not needed by subnet
  EXPECT_EQ(selectInterface(r, "", far)->Name, "Wi-Fi");
  EXPECT_EQ(selectInterface(Report{}, "", lan), nullptr);
}

TEST(LocateTarget, ParsedValuesBesideTheRecord) {
  TargetRequest c;
  c.MAC = " 00-1A-2B-3C-4D-5E ";
  c.IP = "::ffff:192.168.1.20";
  std::vector<std::string> asked;
  const TargetInspection in = locateTarget(targetMachine(), c, [&](const std::string& ip) {
    asked.push_back(ip);
    return Neighbor{"", "", "scripted"};
  });
  EXPECT_EQ(in.mac, (MACBytes{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
  EXPECT_EQ(in.address, (IPv4{192, 168, 1, 20}));
  EXPECT_EQ(in.suggestedBroadcast, (IPv4{192, 168, 1, 255}));
  EXPECT_FALSE(in.requestedBroadcast);
  EXPECT_TRUE(in.interfaceFound);
  EXPECT_EQ(in.macError, "");
  EXPECT_FALSE(in.ipInvalid);
  EXPECT_EQ(asked, (std::vector<std::string>{"192.168.1.20"}));
  EXPECT_TRUE(in.report.Checks.empty());  // the rules judge, not the collector

  c.MAC = "zz";
  c.IP = "1.2.3";
  const TargetInspection bad = locateTarget(targetMachine(), c, [](const std::string&) { return Neighbor{}; });
  EXPECT_NE(bad.macError, "");
  EXPECT_TRUE(bad.ipInvalid);
  EXPECT_EQ(bad.report.MAC, "zz");
}

}  // namespace
}  // namespace netrouse
