/*
 * Checks the firewall judgement on policies built in memory, so no real firewall is read. udpRule
 * and policyWith build a plain rule and a policy with one active profile, and each test changes
 * only the fields it is about. The tests go from the port list parser, through single rules and
 * their combinations, to the choice of state and the exact text and JSON. The expected strings are
 * compared whole, so a change of wording in the code has to be made here too.
 */
#include "listen/firewall_verdict.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

const char* const kProgram = "C:\\Tools\\netrouse-listen.exe";

// Builds an enabled inbound UDP rule for the private profile unless told otherwise. The program,
// service, address and interface fields keep their defaults, which must count as no restriction
// for the "allow rule" case to give Allowed.
FirewallRule udpRule(const char* name, bool allow, const char* ports,
                     std::vector<FirewallProfile> profiles = {FirewallProfile::Private}) {
  FirewallRule r;
  r.name = name;
  r.enabled = true;
  r.inbound = true;
  r.allow = allow;
  r.protocol = 17;
  r.localPorts = ports;
  r.profiles = std::move(profiles);
  return r;
}

// The one active profile is private, with its firewall on and not blocking everything;
// defaultAllow sets what happens to a port without a rule.
FirewallPolicy policyWith(std::vector<FirewallRule> rules, bool defaultAllow = false) {
  FirewallPolicy p;
  p.active = {{FirewallProfile::Private, true, false, defaultAllow}};
  p.rules = std::move(rules);
  p.program = kProgram;
  return p;
}

// Covers wildcards, lists with spaces, ranges and text that is no port. "RPC-EPMap" has a dash but
// no numbers, "99999" is a number beyond any port, and "90" shows that 9 is compared as a number
// and not as a prefix.
TEST(FirewallVerdict, LocalPorts) {
  const struct {
    const char* ports;
    std::uint16_t port;
    bool covered;
  } cases[] = {
      {"*", 9, true}, {"", 9, true}, {"9", 9, true}, {"7,9", 9, true}, {" 7 , 9 ", 9, true},
      {"1000-2000", 1500, true}, {"1000-2000", 2001, false}, {"9", 7, false}, {"RPC", 9, false},
      {"RPC-EPMap", 135, false}, {"99999", 9, false}, {"9-", 9, false}, {"x,9", 9, true}, {"90", 9, false},
  };
  for (const auto& c : cases) EXPECT_EQ(localPortsCover(c.ports, c.port), c.covered) << c.ports << " " << c.port;
}

// Each rule below differs from a plain one in the field under test, so a wrong result points to
// that field. All the cases ask about port 9 in the private profile.
TEST(FirewallVerdict, PortsByRules) {
  FirewallRule otherProgram = udpRule("other program", true, "9");
  otherProgram.application = "C:\\Other\\x.exe";
  FirewallRule thisProgram = udpRule("this program", true, "9");
  // The same path as kProgram in other letter case; the rule must still be taken as this
  // program's.
  thisProgram.application = "c:\\tools\\NETROUSE-LISTEN.EXE";
  FirewallRule fromOneAddress = udpRule("one sender", true, "9");
  fromOneAddress.remoteAddresses = "192.168.1.10";
  FirewallRule disabled = udpRule("disabled", true, "9");
  disabled.enabled = false;
  FirewallRule tcp = udpRule("tcp", true, "9");
  // Protocol 6 is TCP, so the rule must not let UDP in although its port matches.
  tcp.protocol = 6;
  FirewallRule anyProtocol = udpRule("any protocol", true, "*");
  anyProtocol.protocol = 256;
  FirewallRule outbound = udpRule("outbound", true, "9");
  outbound.inbound = false;
  FirewallRule service = udpRule("service", true, "9");
  // Even "*", which names every service, does not make the rule one for an ordinary program.
  service.serviceName = "*";
  FirewallRule oneLocalAddress = udpRule("one local address", true, "9");
  oneLocalAddress.localAddresses = "192.168.1.5";
  FirewallRule oneSourcePort = udpRule("one source port", true, "9");
  oneSourcePort.remotePorts = "40000";
  FirewallRule oneInterface = udpRule("one interface", true, "9");
  oneInterface.interfaces = {"以太网 2"};
  FirewallRule wirelessOnly = udpRule("wireless only", true, "9");
  // Only the type "All" is no restriction, so a single named type makes the rule conditional.
  wirelessOnly.interfaceTypes = "Wireless";
  FirewallRule allTypes = udpRule("all types", true, "9");
  // Spells out "no restriction" in three fields, with "all" in lower case, and must give the same
  // result as leaving them empty.
  allTypes.interfaceTypes = "all";
  allTypes.localAddresses = "*";
  allTypes.remotePorts = "*";
  FirewallRule blockOneSender = udpRule("block one sender", false, "9");
  // A block limited to some senders. Its effect depends on the rest of the policy: it gives
  // PartlyBlocked where something lets the port in, and NoRule where nothing does.
  blockOneSender.remoteAddresses = "10.0.0.0/8";
  FirewallRule blockForService = udpRule("block for a service", false, "9");
  // A block rule for one service must not touch the listener, so the allow rule next to it still
  // decides.
  blockForService.serviceName = "wuauserv";
  // Each case gives the expected passage and the rule to be named. An empty name stands for no
  // rule or the profile's default, which is why "no rule" and "default allows" share it.
  const struct {
    const char* what;
    FirewallPolicy policy;
    PortPassage passage;
    const char* rule;
  } cases[] = {
      {"no rule", policyWith({}), PortPassage::NoRule, ""},
      {"default allows", policyWith({}, true), PortPassage::Allowed, ""},
      {"allow rule", policyWith({udpRule("WoL", true, "7,9")}), PortPassage::Allowed, "WoL"},
      {"another profile's rule", policyWith({udpRule("WoL", true, "9", {FirewallProfile::Public})}),
       PortPassage::NoRule, ""},
      {"another program's rule", policyWith({otherProgram}), PortPassage::NoRule, ""},
      {"this program's rule", policyWith({thisProgram}), PortPassage::Allowed, "this program"},
      {"one sender only", policyWith({fromOneAddress}), PortPassage::Conditional, "one sender"},
      {"conditional, then full", policyWith({fromOneAddress, udpRule("WoL", true, "9")}), PortPassage::Allowed, "WoL"},
      {"disabled, TCP, outbound", policyWith({disabled, tcp, outbound}), PortPassage::NoRule, ""},
      {"any protocol", policyWith({anyProtocol}), PortPassage::Allowed, "any protocol"},
      // A service rule holds for services only, not for this program.
      {"service rule", policyWith({service}), PortPassage::NoRule, ""},
      {"service block rule", policyWith({udpRule("WoL", true, "9"), blockForService}), PortPassage::Allowed, "WoL"},
      // Any named local address, source port, interface or type is a condition.
      {"one local address", policyWith({oneLocalAddress}), PortPassage::Conditional, "one local address"},
      {"one source port", policyWith({oneSourcePort}), PortPassage::Conditional, "one source port"},
      {"one interface", policyWith({oneInterface}), PortPassage::Conditional, "one interface"},
      {"one interface type", policyWith({wirelessOnly}), PortPassage::Conditional, "wireless only"},
      {"every type, any case", policyWith({allTypes}), PortPassage::Allowed, "all types"},
      // A block rule with conditions stops what an allow rule lets in, there.
      {"partly blocked", policyWith({udpRule("WoL", true, "9"), blockOneSender}), PortPassage::PartlyBlocked,
       "block one sender"},
      {"partly blocked default", policyWith({blockOneSender}, true), PortPassage::PartlyBlocked, "block one sender"},
      {"partly blocked, nothing allowed", policyWith({blockOneSender}), PortPassage::NoRule, ""},
      {"partly and fully blocked", policyWith({blockOneSender, udpRule("no UDP", false, "9")}), PortPassage::Blocked,
       "no UDP"},
      // A block rule wins over an allow rule and over the default.
      {"block wins", policyWith({udpRule("WoL", true, "9"), udpRule("no UDP", false, "1-100")}, true),
       PortPassage::Blocked, "no UDP"},
  };
  for (const auto& c : cases) {
    const FirewallFinding f = judgeFirewall(c.policy, {9});
    // These two checks stop the test on failure, because the lines after them read the first port,
    // which exists only in the On state.
    ASSERT_EQ(f.state, FirewallFinding::State::On) << c.what;
    ASSERT_EQ(f.ports.size(), 1u) << c.what;
    EXPECT_EQ(f.ports[0].passage, c.passage) << c.what;
    EXPECT_EQ(f.ports[0].rule, c.rule) << c.what;
  }
}

TEST(FirewallVerdict, ProfilesDecideTheState) {
  FirewallPolicy off = policyWith({});
  // The public profile is set to block everything, but its firewall is off, so that setting must
  // not count and the state is Off.
  off.active = {{FirewallProfile::Private, false, false, false}, {FirewallProfile::Public, false, true, false}};
  EXPECT_EQ(judgeFirewall(off, {9}).state, FirewallFinding::State::Off);
  // With the firewall off in all active profiles, the text still names each of them.
  EXPECT_EQ(firewallText(judgeFirewall(off, {9})), "Windows 防火墙: 当前网络配置文件（专用、公用）的防火墙已关闭，不会拦截 UDP。\n");

  FirewallPolicy blocksAll = policyWith({udpRule("WoL", true, "9")});
  // The profile is replaced by one that blocks everything, so the allow rule for port 9 cannot
  // change the result.
  blocksAll.active = {{FirewallProfile::Public, true, true, false}};
  EXPECT_EQ(judgeFirewall(blocksAll, {9}).state, FirewallFinding::State::BlocksAll);

  // Two active profiles: the worst of them counts.
  FirewallPolicy two = policyWith({udpRule("WoL", true, "9")});
  // The rule belongs to the private profile only. Port 9 is therefore Allowed there but NoRule in
  // the public one, and NoRule is the worse of the two.
  two.active.push_back({FirewallProfile::Public, true, false, false});
  const FirewallFinding f = judgeFirewall(two, {9});
  EXPECT_EQ(f.ports.at(0).passage, PortPassage::NoRule);
  // The profiles come in the order in which the policy lists them.
  EXPECT_EQ(f.profiles, (std::vector<FirewallProfile>{FirewallProfile::Private, FirewallProfile::Public}));

  // A policy that could not be read carries its error message into the finding, and the JSON then
  // holds only the state and that message.
  const FirewallFinding unread = judgeFirewall(tl::unexpected(std::string("INetFwPolicy2: 没有注册类")), {9});
  EXPECT_EQ(unread.state, FirewallFinding::State::Unread);
  EXPECT_EQ(firewallJSON(unread), R"({"state":"unread","error":"INetFwPolicy2: 没有注册类"})");
}

// Checks complete outputs, first for an allowed, a missing and a blocked port, then for the
// conditional and partly blocked ones.
TEST(FirewallVerdict, TextNamesEachPortAndTheCommandForTheMissingOnes) {
  FirewallPolicy p = policyWith({udpRule("WoL 9", true, "9"), udpRule("no 40000", false, "40000")});
  // The findings keep the order of the ports asked for, here 9, 7, 40000, not sorted. Only 7 lacks
  // a rule, so only 7 appears in the command; for 40000 an added allow rule would lose to the
  // block.
  const FirewallFinding f = judgeFirewall(p, {9, 7, 40000});
  EXPECT_EQ(firewallText(f),
            "Windows 防火墙: 当前网络配置文件（专用）已开启；UDP 9 有允许的入站规则（WoL 9）；UDP 7 没有允许的入站规则；"
            "UDP 40000 被入站规则“no 40000”阻止（阻止规则优先，须先停用它）。\n"
            "  以管理员身份运行以下命令可只为本程序放行这些端口:\n"
            "  netsh advfirewall firewall add rule name=\"netrouse-listen UDP 7\" dir=in action=allow protocol=UDP "
            "localport=7 program=\"C:\\Tools\\netrouse-listen.exe\" profile=private\n");
  // Port 7 has no "rule" member at all, because an empty name is left out.
  EXPECT_EQ(firewallJSON(f),
            R"({"state":"on","profiles":["private"],"ports":[{"port":9,"passage":"allowed","rule":"WoL 9"},)"
            R"({"port":7,"passage":"no-rule"},{"port":40000,"passage":"blocked","rule":"no 40000"}]})");
  // Conditional needs the command, a partial block does not (an allow rule cannot lift it).
  FirewallRule fromOne = udpRule("one sender", true, "7");
  fromOne.remoteAddresses = "192.168.1.10";
  FirewallRule blockSome = udpRule("not from 10/8", false, "9");
  blockSome.remoteAddresses = "10.0.0.0/8";
  const FirewallFinding mixed = judgeFirewall(policyWith({fromOne, udpRule("WoL 9", true, "9"), blockSome}), {7, 9});
  EXPECT_EQ(firewallText(mixed),
            "Windows 防火墙: 当前网络配置文件（专用）已开启；UDP 7 只在规则“one sender”限定的地址、端口或接口上允许；"
            "UDP 9 在入站规则“not from 10/8”限定的地址、端口或接口上被阻止（阻止规则优先，请核对该规则）。\n"
            "  以管理员身份运行以下命令可只为本程序放行这些端口:\n"
            "  netsh advfirewall firewall add rule name=\"netrouse-listen UDP 7\" dir=in action=allow protocol=UDP "
            "localport=7 program=\"C:\\Tools\\netrouse-listen.exe\" profile=private\n");
  EXPECT_EQ(firewallJSON(mixed),
            R"({"state":"on","profiles":["private"],"ports":[{"port":7,"passage":"conditional","rule":"one sender"},)"
            R"({"port":9,"passage":"partly-blocked","rule":"not from 10/8"}]})");
  // All let in: no command.
  EXPECT_EQ(firewallText(judgeFirewall(policyWith({}, true), {9})),
            "Windows 防火墙: 当前网络配置文件（专用）已开启；UDP 9 默认允许入站。\n");
}

}  // namespace
}  // namespace netrouse
