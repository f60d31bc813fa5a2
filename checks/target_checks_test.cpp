/*
 * Runs wake requests through locateTarget and then addTargetChecks, and compares both the record
 * and the checks that come out. Checks are compared as a list of "id/status/severity" texts, so a
 * test fixes their order and the absence of extra ones as well as each verdict. The neighbour
 * table is scripted and notes its lookups, which lets a test show what address was asked for, or
 * that none was. The last test leaves this path and hands send outcomes straight to sendCheck.
 */
#include "checks/target_checks.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/checks.h"
#include "tests/support/printers.h"
#include "tests/support/report_fixtures.h"

namespace netrouse {
namespace {

using testing::interfaceRecord;
using testing::targetMachine;

using testing::checkByID;

std::vector<std::string> ids(const TargetReport& t) { return testing::checkIDs(t.checks); }

// A neighbour table with scripted entries; every lookup is noted.
struct Neighbors {
  // The key is the exact text of the address: an entry is found only if the lookup asks in the
  // same spelling.
  std::map<std::string, Neighbor> entries;
  // Grows over every inspection that uses the same object, so a test that compares it counts all
  // its earlier calls too.
  std::vector<std::string> asked;
  NeighborLookup lookup() {
    // The lambda holds a pointer to this object, so the Neighbors must outlive every use of the
    // lookup.
    return [this](const std::string& ip) {
      asked.push_back(ip);
      auto it = entries.find(ip);
      // A miss is an entry with an empty MAC that still names its source, not an error.
      return it == entries.end() ? Neighbor{"", "", "scripted"} : it->second;
    };
  }
};

// What the target step does: locate, then judge.
TargetReport inspect(const Report& r, const TargetRequest& q, Neighbors& neighbors) {
  // The order matters: the checks judge what locateTarget has put into the inspection, so they
  // can't run on their own.
  TargetInspection in = locateTarget(r, q, neighbors.lookup());
  addTargetChecks(in, q);
  return in.report;
}

TEST(InspectTarget, ValidMACAndSubnet) {
  Neighbors neighbors;
  TargetRequest c;
  // Outer spaces, hyphens and capitals are accepted in a MAC and normalised to lower case with
  // colons.
  c.mac = " 00-1A-2B-3C-4D-5E ";
  c.ip = "::ffff:192.168.1.20";
  // Zero is a requested VLAN, not the lack of one. The check appears, and stays manual because the
  // interface's own VLAN is unknown.
  c.vlan = 0;
  TargetReport t = inspect(targetMachine(), c, neighbors);
  EXPECT_EQ(t.mac, "00:1a:2b:3c:4d:5e");
  EXPECT_EQ(t.macSource, "command line");
  EXPECT_TRUE(t.ipValid);
  EXPECT_EQ(t.selectedInterface, "Ethernet");
  EXPECT_EQ(t.sameSubnet, true);
  EXPECT_EQ(t.suggestedBroadcast, "192.168.1.255");
  EXPECT_EQ(t.vlanID, 0);
  EXPECT_EQ(ids(t), (std::vector<std::string>{"target-vlan/manual/manual", "target-mac-valid/pass/info",
                                              "target-subnet/pass/info"}));
  EXPECT_EQ(checkByID(t.checks, "target-vlan").evidence, "目标 VLAN=0；接口 Ethernet 的 VLAN 信息未知。");
  EXPECT_EQ(checkByID(t.checks, "target-mac-valid").evidence, "00:1a:2b:3c:4d:5e（command line）");
  EXPECT_EQ(checkByID(t.checks, "target-subnet").evidence, "::ffff:192.168.1.20 -> Ethernet");
  EXPECT_EQ(neighbors.asked, (std::vector<std::string>{"192.168.1.20"}));
}

TEST(InspectTarget, NeighbourTableFillsTheMACOrDisagrees) {
  Neighbors neighbors;
  // The first field is the MAC. With none in the request, it becomes the target's MAC and the
  // evidence names the table as its source.
  neighbors.entries["192.168.1.20"] = {"aa:bb:cc:dd:ee:ff", "", "arp.exe"};
  TargetRequest c;
  c.ip = "192.168.1.20";
  TargetReport t = inspect(targetMachine(), c, neighbors);
  EXPECT_EQ(t.mac, "aa:bb:cc:dd:ee:ff");
  EXPECT_EQ(t.macSource, "neighbor table");
  EXPECT_EQ(ids(t), (std::vector<std::string>{"target-mac-valid/pass/info", "target-subnet/pass/info"}));
  EXPECT_EQ(checkByID(t.checks, "target-mac-valid").evidence, "aa:bb:cc:dd:ee:ff（neighbor table）");

  // A MAC from the request wins over the table. The disagreement only adds a warning at the end of
  // the list; target-mac-valid still passes.
  c.mac = "00:11:22:33:44:55";
  t = inspect(targetMachine(), c, neighbors);
  EXPECT_EQ(ids(t), (std::vector<std::string>{"target-mac-valid/pass/info", "target-subnet/pass/info",
                                              "neighbor-mac-match/warn/warning"}));
  EXPECT_EQ(checkByID(t.checks, "neighbor-mac-match").evidence,
            "邻居表=aa:bb:cc:dd:ee:ff，目标参数=00:11:22:33:44:55。可能是旧 ARP、目标换网卡或填写了错误 MAC。");

  c.mac = "001A2B3C4D5E";  // invalid: kept raw, never replaced
  t = inspect(targetMachine(), c, neighbors);
  EXPECT_EQ(t.mac, "001A2B3C4D5E");
  EXPECT_FALSE(t.macValid);
  // The table still holds a different MAC, but an invalid one is not compared with it, so there is
  // no neighbor-mac-match. Without a send, target-mac-valid only warns.
  EXPECT_EQ(ids(t), (std::vector<std::string>{"target-mac/fail/critical", "target-mac-valid/warn/warning",
                                              "target-subnet/pass/info"}));
}

TEST(InspectTarget, InvalidInputs) {
  Neighbors neighbors;
  TargetRequest c;
  c.ip = "fe80::1";
  c.broadcast = "ff02::1";
  // The send raises the missing MAC from a warning to a critical failure; BroadcastFallbackAndVLAN
  // shows the same gap without a send as warn/warning.
  c.send = true;
  TargetReport t = inspect(targetMachine(), c, neighbors);
  EXPECT_EQ(ids(t), (std::vector<std::string>{"target-ip/fail/critical", "broadcast/fail/critical",
                                              "target-mac-valid/fail/critical"}));
  EXPECT_FALSE(t.sameSubnet);
  EXPECT_TRUE(neighbors.asked.empty());  // no neighbour lookup without an address
  EXPECT_EQ(t.selectedInterface, "Ethernet");
  EXPECT_EQ(t.suggestedBroadcast, "10.255.255.255");  // the derived value stays
  // The refused text is kept here as it was typed, apart from the suggestion, which it must not
  // replace.
  EXPECT_EQ(t.requestedBroadcast, "ff02::1");

  // Addresses are read strictly: leading zeros and a trailing space are refused, although a MAC
  // may have spaces around it.
  for (const char* bad : {"192.168.001.020", "192.168.1.20 "}) {
    c = TargetRequest{};
    c.ip = bad;
    EXPECT_EQ(ids(inspect(targetMachine(), c, neighbors))[0], "target-ip/fail/critical") << bad;
  }
}

TEST(InspectTarget, NoUsableInterface) {
  // A machine whose only card is down: no source interface.
  Report machine;
  machine.interfaces = std::vector<InterfaceReport>{interfaceRecord("eth0", {}, false)};
  // The evidence below lists eth0 before lo, so the message does not follow the order of
  // enumeration.
  machine.enumeratedNames = {"lo", "eth0"};
  const struct {
    std::string interfaceName, broadcast, ip;
    std::vector<std::string> checks;
    std::string evidence;  // of selected-interface, when there is one
  } cases[] = {
      // --broadcast and no --target-ip: no interface is needed, and nothing
      // has to be derived.
      {"", "127.255.255.255", "", {"target-mac-valid/pass/info"}, ""},
      {"Ethernet 9", "192.168.1.255", "",
       {"selected-interface/warn/warning", "target-mac-valid/pass/info"},
       "没有名为 \"Ethernet 9\" 的接口（名称区分大小写）；本机接口：eth0、lo。"},
      // Else the interface is needed.
      {"", "", "",
       {"selected-interface/fail/critical", "target-mac-valid/pass/info", "target-broadcast/warn/warning"},
       "没有处于 up、非 loopback、有 MAC 地址的接口；本机接口：eth0、lo。"},
      {"", "192.168.1.255", "192.168.1.20",
       {"selected-interface/fail/critical", "target-mac-valid/pass/info"},
       "没有处于 up、非 loopback、有 MAC 地址的接口；本机接口：eth0、lo。"},
      // An invalid --broadcast has its own check, which says what to do.
      {"", "x", "", {"broadcast/fail/critical", "selected-interface/fail/critical", "target-mac-valid/pass/info"},
       "没有处于 up、非 loopback、有 MAC 地址的接口；本机接口：eth0、lo。"},
  };
  // The MAC is valid and a send is asked for in each case, so the results differ only by interface
  // name, broadcast and address.
  for (const auto& c : cases) {
    Neighbors neighbors;
    TargetRequest q;
    q.mac = "00:11:22:33:44:55";
    q.interfaceName = c.interfaceName;
    q.broadcast = c.broadcast;
    q.ip = c.ip;
    q.send = true;
    Report r = machine;
    // The evidence still names eth0 and lo after this, so the list of local interfaces must come
    // from enumeratedNames.
    if (!c.interfaceName.empty()) r.interfaces.reset();  // --interface left them all out
    TargetReport t = inspect(r, q, neighbors);
    EXPECT_EQ(ids(t), c.checks) << c.interfaceName << "|" << c.broadcast << "|" << c.ip;
    if (!c.evidence.empty()) {
      EXPECT_EQ(checkByID(t.checks, "selected-interface").evidence, c.evidence);
    }
    for (const auto& check : t.checks) EXPECT_FALSE(check.evidence.empty()) << check.id;
    // With no interface nothing can be derived, so the suggestion is just the valid request, or
    // empty when there was none. "x" is left out because it is refused.
    if (c.broadcast != "x") {
      EXPECT_EQ(t.suggestedBroadcast, c.broadcast);
    }
  }
}

TEST(InspectTarget, MACOfNoCard) {
  // These are well formed but belong to no card. 0x01 and 0x33 both have the lowest bit of the
  // first byte set, which marks a group address. 0xff has it too, yet gets the broadcast text, so
  // broadcast has to be told apart before multicast.
  const struct {
    const char* mac;
    const char* evidence;
  } cases[] = {
      {"FF-FF-FF-FF-FF-FF", "ff:ff:ff:ff:ff:ff 是广播地址，不是某块网卡的 MAC。"},
      {"01:00:5e:00:00:fb", "01:00:5e:00:00:fb 是组播地址（第一个字节的最低位为 1），不是某块网卡的 MAC。"},
      {"33:33:00:00:00:01", "33:33:00:00:00:01 是组播地址（第一个字节的最低位为 1），不是某块网卡的 MAC。"},
      {"00:00:00:00:00:00", "00:00:00:00:00:00 全为零，不是某块网卡的 MAC。"},
  };
  for (const auto& c : cases) {
    Neighbors neighbors;
    TargetRequest q;
    q.mac = c.mac;
    q.send = true;
    TargetReport t = inspect(targetMachine(), q, neighbors);
    EXPECT_FALSE(t.macValid) << c.mac;
    // Two checks share the work: target-mac says what is wrong with the value, and
    // target-mac-valid only points to it.
    EXPECT_EQ(ids(t), (std::vector<std::string>{"target-mac/fail/critical", "target-mac-valid/fail/critical"}));
    EXPECT_EQ(checkByID(t.checks, "target-mac").evidence, c.evidence);
    EXPECT_EQ(checkByID(t.checks, "target-mac").title, "目标 MAC 不是某块网卡的地址");
    EXPECT_EQ(checkByID(t.checks, "target-mac-valid").evidence, "--target-mac 的值不能用于魔术包（见“目标 MAC”一项）。");
  }
}

TEST(InspectTarget, BroadcastFallbackAndVLAN) {
  Report r;
  InterfaceReport e = interfaceRecord("Ethernet", {{"192.168.1.5", "192.168.1.5/24", "", ""},
                                       {"10.0.0.5", "10.0.0.5/8", "10.0.0.0/8", "10.255.255.255"}});
  e.vlan.id = 20;
  r.interfaces = std::vector<InterfaceReport>{e};
  Neighbors neighbors;
  TargetRequest c;
  c.ip = "192.168.1.20";
  c.vlan = 20;
  TargetReport t = inspect(r, c, neighbors);
  EXPECT_EQ(t.sameSubnet, true);
  EXPECT_EQ(t.suggestedBroadcast, "10.255.255.255");  // from a later address
  // Only the first check is compared here: request and interface both say 20, which passes.
  EXPECT_EQ(ids(t)[0], "target-vlan/pass/info");
  EXPECT_EQ(checkByID(t.checks, "target-vlan").evidence, "VLAN 20");
  c.vlan = 30;
  c.ip = "172.16.0.1";
  c.broadcast = "::ffff:10.0.0.255";
  t = inspect(r, c, neighbors);
  EXPECT_EQ(t.suggestedBroadcast, "10.0.0.255");
  EXPECT_EQ(ids(t), (std::vector<std::string>{"target-vlan/fail/critical", "target-mac-valid/warn/warning",
                                              "target-subnet/warn/warning"}));
  EXPECT_EQ(checkByID(t.checks, "target-vlan").evidence, "目标 VLAN=30，本机接口 VLAN=20。");
  EXPECT_EQ(checkByID(t.checks, "target-subnet").evidence, "172.16.0.1 不属于 Ethernet 的本地网段。");
}

TEST(SendCheck, EveryOutcome) {
  // A refusal is a failed check: --strict must end with 1.
  auto refused = sendCheck({CheckStatus::Fail, "目标 MAC 无效，未发送。", false, ""});
  // ASSERT ends the test here if there is no check; going on would dereference an empty optional.
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, CheckStatus::Fail);
  EXPECT_EQ(refused->title, "WoL 魔术包未发送");
  EXPECT_EQ(refused->evidence, "目标 MAC 无效，未发送。");
  // Sent to this subnet's broadcast for a target on another: a warning
  // that names the way that reaches it.
  auto elsewhere = sendCheck({CheckStatus::Pass, "已向 192.168.1.255:9 发送 1 个 magic packet（目标 00:11:22:33:44:55）。",
                              true, "10.20.0.7"});
  ASSERT_TRUE(elsewhere);
  // The outcome itself is a Pass. The address in its last field is what turns the check into a
  // warning.
  EXPECT_EQ(elsewhere->status, CheckStatus::Warn);
  EXPECT_NE(elsewhere->action.find("netrouse-wake --ip 10.20.0.7/前缀长度"), std::string::npos);
  auto sent = sendCheck({CheckStatus::Pass, "已向 192.168.1.255:9 发送 1 个 magic packet（目标 00:11:22:33:44:55）。", true, ""});
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->id, "send-wol");
  EXPECT_EQ(sent->status, CheckStatus::Pass);
  EXPECT_EQ(sent->severity, CheckSeverity::Info);
  EXPECT_EQ(sent->title, "WoL 魔术包已发送");
  EXPECT_EQ(sent->evidence, "已向 192.168.1.255:9 发送 1 个 magic packet（目标 00:11:22:33:44:55）。");
  // The status is Fail as in the refusal above; the third field, now true, changes the title from
  // not sent to failed to send. The system's error text becomes the evidence unchanged.
  auto failed = sendCheck({CheckStatus::Fail, "打开 UDP socket 失败: Permission denied", true, ""});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->id, "send-wol");
  EXPECT_EQ(failed->status, CheckStatus::Fail);
  EXPECT_EQ(failed->severity, CheckSeverity::Critical);
  EXPECT_EQ(failed->title, "WoL 魔术包发送失败");
  EXPECT_EQ(failed->evidence, "打开 UDP socket 失败: Permission denied");
}

}  // namespace
}  // namespace netrouse
