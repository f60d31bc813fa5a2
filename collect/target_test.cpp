/*
 * Checks which source interface is chosen and what the target record holds for good and bad
 * requests. Both tests work on the targetMachine fixture; scripted lookups stand in for the
 * neighbour table, so no system is asked.
 */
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
  // The subnet rule would pick "Ethernet" for this target, so the result shows that a name goes
  // first.
  EXPECT_EQ(selectInterface(r, "Down", lan)->name, "Down");  // by name, whatever its state
  EXPECT_EQ(selectInterface(r, "lo", std::nullopt)->name, "lo");
  EXPECT_EQ(selectInterface(r, "", lan)->name, "Ethernet");  // by subnet, up and not loopback
  EXPECT_EQ(selectInterface(r, "nope", lan)->name, "Ethernet");
  EXPECT_EQ(selectInterface(r, "", far)->name, "Ethernet");  // fallback
  EXPECT_EQ(selectInterface(r, "", std::nullopt), &(*r.interfaces)[1]);  // a reference, not a copy
  (*r.interfaces)[1].hardwareAddr = "";
  EXPECT_EQ(selectInterface(r, "", lan)->name, "Ethernet");  // a MAC is not needed by subnet
  // The interface at index 1 has just lost its MAC, so the fallback passes over it to the next
  // active one.
  EXPECT_EQ(selectInterface(r, "", far)->name, "Wi-Fi");
  // A default report holds no interface list at all, which gives null and not a fallback.
  EXPECT_EQ(selectInterface(Report{}, "", lan), nullptr);
}

TEST(LocateTarget, ParsedValuesBesideTheRecord) {
  TargetRequest c;
  c.mac = " 00-1A-2B-3C-4D-5E ";
  // An IPv4-mapped IPv6 text counts as IPv4, and the lookup must receive the plain dotted form.
  c.ip = "::ffff:192.168.1.20";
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
  EXPECT_TRUE(in.report.checks.empty());  // the rules judge, not the collector

  c.mac = "zz";
  c.ip = "1.2.3";
  // "1.2.3" yields no address, so this lookup is never called.
  const TargetInspection bad = locateTarget(targetMachine(), c, [](const std::string&) { return Neighbor{}; });
  EXPECT_NE(bad.macError, "");
  EXPECT_TRUE(bad.ipInvalid);
  EXPECT_EQ(bad.report.mac, "zz");
}

}  // namespace
}  // namespace netrouse
