/*
 * Checks interface selection and target inspection on hand-built reports, with the neighbour
 * lookup answered by a scripted runner instead of the real arp. Most cases go through inspect and
 * compare the compact list from ids, which fixes both which checks appear and their order. The
 * evidence texts are compared literally, so changing a message means changing the expectation too.
 */
#include "target/inspect.h"

#include <gtest/gtest.h>

#include "tests/support/printers.h"
#include "tests/support/scripted_runner.h"

namespace netrouse {
namespace {

using testing::fixture;
using testing::ScriptedRunner;

// The defaults describe a usable interface: up, not loopback and with a MAC. Each test overrides
// only what it is about.
InterfaceReport ifc(const std::string& name, std::vector<AddressReport> addresses, bool up = true,
                    bool loopback = false, const std::string& mac = "02:00:00:00:00:01") {
  InterfaceReport i;
  i.Name = name;
  i.Up = up;
  i.Loopback = loopback;
  i.HardwareAddr = mac;
  i.Addresses = std::move(addresses);
  return i;
}

const AddressReport kLan{"192.168.1.5", "192.168.1.5/24", "192.168.1.0/24", "192.168.1.255"};
const AddressReport kOther{"10.0.0.5", "10.0.0.5/8", "10.0.0.0/8", "10.255.255.255"};

// The order is part of the test. "Down" comes first with a matching prefix to show that it is
// skipped, and "Wi-Fi" repeats the prefix of "Ethernet" to show that the first match wins.
// "Ethernet" lists kOther before kLan, so the subnet match has to look past the first address.
Report machine() {
  Report r;
  r.Interfaces = std::vector<InterfaceReport>{
      ifc("Down", {kLan}, false), ifc("Ethernet", {kOther, kLan}), ifc("Wi-Fi", {kLan}),
      ifc("lo", {{"127.0.0.1", "127.0.0.1/8", "127.0.0.0/8", "127.255.255.255"}}, true, true, "")};
  return r;
}

// Each check as id/status/severity.
std::vector<std::string> ids(const TargetReport& t) {
  std::vector<std::string> out;
  for (const auto& c : t.Checks) {
    out.push_back(c.ID + "/" + std::string(statusWord(c.Status)) + "/" +
                  std::string(severityWord(c.Severity)));
  }
  return out;
}

// The Windows lookup (arp) through the scripted runner.
NeighborLookup arpLookup(const CommandRunner& run) {
  // Captures the runner by value, so the returned lookup does not depend on the caller's argument
  // staying alive.
  return [run](const std::string& ip) { return detectNeighbor(ip, run); };
}

TargetReport inspect(const Report& r, const TargetRequest& q, const CommandRunner& run) {
  return inspectTarget(r, q, arpLookup(run)).report;
}

TEST(SelectInterface, Tiers) {
  Report r = machine();
  const IPv4 lan{192, 168, 1, 20}, far{172, 16, 0, 1};
  EXPECT_EQ(selectInterface(r, "Down", lan)->Name, "Down");  // by name, whatever its state
  EXPECT_EQ(selectInterface(r, "lo", std::nullopt)->Name, "lo");
  EXPECT_EQ(selectInterface(r, "", lan)->Name, "Ethernet");  // by subnet, up and not loopback
  EXPECT_EQ(selectInterface(r, "nope", lan)->Name, "Ethernet");
  EXPECT_EQ(selectInterface(r, "", far)->Name, "Ethernet");  // fallback
  EXPECT_EQ(selectInterface(r, "", std::nullopt), &(*r.Interfaces)[1]);  // a reference, not a copy
  (*r.Interfaces)[1].HardwareAddr = "";
  EXPECT_EQ(selectInterface(r, "", lan)->Name, "Ethernet");  // a MAC is not needed by subnet
  // Without its MAC, "Ethernet" no longer qualifies for the fallback, and "Down" is not up, so
  // "Wi-Fi" is next.
  EXPECT_EQ(selectInterface(r, "", far)->Name, "Wi-Fi");
  EXPECT_EQ(selectInterface(Report{}, "", lan), nullptr);
}

TEST(InspectTarget, ValidMACAndSubnet) {
  ScriptedRunner runner;
  TargetRequest c;
  c.MAC = " 00-1A-2B-3C-4D-5E ";
  c.IP = "::ffff:192.168.1.20";
  c.VLAN = 0;
  TargetReport t = inspect(machine(), c, runner.runner());
  EXPECT_EQ(t.MAC, "00:1a:2b:3c:4d:5e");
  EXPECT_EQ(t.MACSource, "command line");
  EXPECT_TRUE(t.IPValid);
  EXPECT_EQ(t.SelectedInterface, "Ethernet");
  EXPECT_EQ(t.SameSubnet, true);
  EXPECT_EQ(t.SuggestedBroadcast, "192.168.1.255");
  EXPECT_EQ(t.VLANID, 0);
  EXPECT_EQ(ids(t), (std::vector<std::string>{"target-vlan/manual/manual", "target-mac-valid/pass/info",
                                              "target-subnet/pass/info"}));
  EXPECT_EQ(t.Checks[0].Evidence, "目标 VLAN=0；接口 Ethernet 的 VLAN 信息未知。");
  EXPECT_EQ(t.Checks[1].Evidence, "00:1a:2b:3c:4d:5e（command line）");
  EXPECT_EQ(t.Checks[2].Evidence, "::ffff:192.168.1.20 -> Ethernet");
  // The parsed values stand beside the record.
  const TargetInspection in = inspectTarget(machine(), c, arpLookup(runner.runner()));
  EXPECT_EQ(in.mac, (MACBytes{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
  EXPECT_EQ(in.address, (IPv4{192, 168, 1, 20}));
  EXPECT_EQ(in.suggestedBroadcast, (IPv4{192, 168, 1, 255}));
  EXPECT_FALSE(in.requestedBroadcast);
  // Two inspections ran, one through inspect and one directly, each with a single lookup.
  ASSERT_EQ(runner.calls.size(), 2u);
  EXPECT_EQ(runner.calls[0].args, (std::vector<std::string>{"-a", "192.168.1.20"}));
}

// One scripted neighbour entry meets three requests: no MAC, where the entry is adopted; a
// different valid MAC, where it is reported as a mismatch; and an invalid MAC, where it neither
// replaces the text nor raises a mismatch, as there is no valid MAC to compare.
TEST(InspectTarget, NeighbourTableFillsTheMACOrDisagrees) {
  ScriptedRunner runner;
  runner.on("arp", "", {"192.168.1.20  aa-bb-cc-dd-ee-ff  dynamic", std::nullopt});
  TargetRequest c;
  c.IP = "192.168.1.20";
  TargetReport t = inspect(machine(), c, runner.runner());
  EXPECT_EQ(t.MAC, "aa:bb:cc:dd:ee:ff");
  EXPECT_EQ(t.MACSource, "neighbor table");
  EXPECT_EQ(ids(t), (std::vector<std::string>{"target-mac-valid/pass/info", "target-subnet/pass/info"}));
  EXPECT_EQ(t.Checks[0].Evidence, "aa:bb:cc:dd:ee:ff（neighbor table）");

  c.MAC = "00:11:22:33:44:55";
  t = inspect(machine(), c, runner.runner());
  EXPECT_EQ(ids(t), (std::vector<std::string>{"target-mac-valid/pass/info", "target-subnet/pass/info",
                                              "neighbor-mac-match/warn/warning"}));
  EXPECT_EQ(t.Checks[2].Evidence,
            "邻居表=aa:bb:cc:dd:ee:ff，目标参数=00:11:22:33:44:55。可能是旧 ARP、目标换网卡或填写了错误 MAC。");

  c.MAC = "001A2B3C4D5E";  // invalid: kept raw, never replaced
  t = inspect(machine(), c, runner.runner());
  EXPECT_EQ(t.MAC, "001A2B3C4D5E");
  EXPECT_FALSE(t.MACValid);
  EXPECT_EQ(ids(t), (std::vector<std::string>{"target-mac/fail/critical", "target-mac-valid/warn/warning",
                                              "target-subnet/pass/info"}));
}

// Both addresses are valid IPv6 but have no IPv4 form, so they are refused. Because Send is set,
// the missing MAC is a failure instead of a warning.
TEST(InspectTarget, InvalidInputs) {
  ScriptedRunner runner;
  TargetRequest c;
  c.IP = "fe80::1";
  c.Broadcast = "ff02::1";
  c.Send = true;
  TargetReport t = inspect(machine(), c, runner.runner());
  EXPECT_EQ(ids(t), (std::vector<std::string>{"target-ip/fail/critical", "broadcast/fail/critical",
                                              "target-mac-valid/fail/critical"}));
  // Unset, not false: without a parsed target there is nothing to compare, and no subnet check
  // appears.
  EXPECT_FALSE(t.SameSubnet);
  EXPECT_TRUE(runner.calls.empty());  // no neighbour lookup without an address
  EXPECT_EQ(t.SelectedInterface, "Ethernet");
  // With no target to match, this is the first broadcast address of "Ethernet", which comes from
  // kOther.
  EXPECT_EQ(t.SuggestedBroadcast, "10.255.255.255");  // the derived value stays
  EXPECT_EQ(t.RequestedBroadcast, "ff02::1");

  // Leading zeros and a trailing space are refused; the address is not trimmed the way the MAC is.
  for (const char* bad : {"192.168.001.020", "192.168.1.20 "}) {
    c = TargetRequest{};
    c.IP = bad;
    EXPECT_EQ(ids(inspect(machine(), c, runner.runner()))[0], "target-ip/fail/critical") << bad;
  }
}

// A report without interfaces leaves nothing to compare the VLAN with, so VLAN 5 yields no check.
// The requested broadcast is recorded, but no suggestion is made.
TEST(InspectTarget, NoUsableInterface) {
  ScriptedRunner runner;
  TargetRequest c;
  c.Interface = "Ethernet 9";
  c.Broadcast = "192.168.1.255";
  c.VLAN = 5;
  Report empty;
  TargetReport t = inspect(empty, c, runner.runner());
  EXPECT_EQ(ids(t), (std::vector<std::string>{"selected-interface/fail/critical", "target-mac-valid/warn/warning",
                                              "target-broadcast/warn/warning"}));
  EXPECT_EQ(t.Checks[0].Evidence, "Ethernet 9");
  EXPECT_EQ(t.RequestedBroadcast, "192.168.1.255");
  EXPECT_EQ(t.SuggestedBroadcast, "");
}

TEST(InspectTarget, BroadcastFallbackAndVLAN) {
  Report r;
  // The first address holds the target's prefix but has no broadcast address, so subnet and
  // broadcast must come from different entries.
  InterfaceReport e = ifc("Ethernet", {{"192.168.1.5", "192.168.1.5/24", "", ""},
                                       {"10.0.0.5", "10.0.0.5/8", "10.0.0.0/8", "10.255.255.255"}});
  e.VLAN.ID = 20;
  r.Interfaces = std::vector<InterfaceReport>{e};
  ScriptedRunner runner;
  TargetRequest c;
  c.IP = "192.168.1.20";
  c.VLAN = 20;
  TargetReport t = inspect(r, c, runner.runner());
  EXPECT_EQ(t.SameSubnet, true);
  EXPECT_EQ(t.SuggestedBroadcast, "10.255.255.255");  // from a later address
  EXPECT_EQ(ids(t)[0], "target-vlan/pass/info");
  EXPECT_EQ(t.Checks[0].Evidence, "VLAN 20");
  c.VLAN = 30;
  // Outside both prefixes, so the subnet check turns into a warning, while the mapped broadcast is
  // accepted and stored in dotted form.
  c.IP = "172.16.0.1";
  c.Broadcast = "::ffff:10.0.0.255";
  t = inspect(r, c, runner.runner());
  EXPECT_EQ(t.SuggestedBroadcast, "10.0.0.255");
  EXPECT_EQ(ids(t), (std::vector<std::string>{"target-vlan/fail/critical", "target-mac-valid/warn/warning",
                                              "target-subnet/warn/warning"}));
  EXPECT_EQ(t.Checks[0].Evidence, "目标 VLAN=30，本机接口 VLAN=20。");
  EXPECT_EQ(t.Checks[2].Evidence, "172.16.0.1 不属于 Ethernet 的本地网段。");
}

}  // namespace
}  // namespace netrouse
