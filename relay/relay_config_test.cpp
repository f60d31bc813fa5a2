/*
 * Checks the configuration parser from both sides: a good text whose values and defaults are read
 * back, and a table of faulty texts with the start of the message each must give. The parser takes
 * the text and a file name for its messages, so no file is read.
 */
#include "relay/relay_config.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// The two targets set different keys, so defaults can be seen where one leaves a key out, and
// their MACs use the two notations, colons and hyphens.
const char* const kExample =
    "# netrouse-relay\n"
    "[relay]\n"
    "listen = 0.0.0.0:8443\n"
    "tokens = /etc/netrouse/relay-tokens\n"
    "target_interval = 20\n"
    "\n"
    "[target nas]\n"
    "mac = 02:00:00:00:00:20\n"
    "ip = 192.0.2.20/24\n"
    "check = tcp:22\n"
    "\n"
    "[target pc-3]\n"
    "mac = 02-00-00-00-00-21\n"
    "interface = eth0, eth1\n"
    "ports = 9,7\n"
    "password = 1.2.3.4\n"
    "check = icmp\n";

TEST(RelayConfig, TheExampleAndItsDefaults) {
  const auto c = parseRelayConfig(kExample, "/etc/netrouse/relay.conf");
  // Stops the test on a failed parse, since the lines below dereference the result.
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->listenHost, "0.0.0.0");
  EXPECT_EQ(c->listenPort, 8443);
  EXPECT_TRUE(c->tls);
  EXPECT_EQ(c->limits.targetIntervalSeconds, 20);
  // The text has no max_wait, so this is the default.
  EXPECT_EQ(c->limits.maxWaitSeconds, 300);
  ASSERT_EQ(c->targets.size(), 2u);
  const RelayTarget* nas = c->target("nas");
  ASSERT_NE(nas, nullptr);
  EXPECT_EQ(nas->mac, (MACBytes{2, 0, 0, 0, 0, 0x20}));
  ASSERT_TRUE(nas->ip);
  EXPECT_EQ(nas->ip->prefix, 24);
  EXPECT_EQ(nas->checkTcp, std::vector<std::uint16_t>{22});
  // nas has no ports line, so the default port 9 remains.
  EXPECT_EQ(nas->ports, std::vector<std::uint16_t>{9});
  const RelayTarget* pc = c->target("pc-3");
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(pc->interfaces, (std::vector<std::string>{"eth0", "eth1"}));
  EXPECT_EQ(pc->ports, (std::vector<std::uint16_t>{9, 7}));
  EXPECT_EQ(pc->password, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  // check = icmp stores no port, as only tcp entries go into the list.
  EXPECT_TRUE(pc->checkTcp.empty());
  EXPECT_EQ(c->target("nope"), nullptr);
}

// Anything the relay would have to guess stops the start, with the file
// and the line.
TEST(RelayConfig, EveryMistakeNamedWithItsLine) {
  // says holds the start of the message. Rows with f:2: or the like tie the mistake to its line;
  // those with f: alone come from the checks made after the last line.
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"[relay]\nlisten 0.0.0.0:8443\n", "f:2: 这一行不是 键 = 值"},
      {"[relay]\nlisten = 8443\n", "f:2: listen 的值 \"8443\" 无效"},
      {"[relay]\nlisten = 0.0.0.0:70000\n", "f:2: listen 的值"},
      {"[relay]\nlistne = 0.0.0.0:8443\n", "f:2: [relay] 中没有键 listne"},
      {"[relay]\ntokens = relay-tokens\n", "f:2: tokens 的值 \"relay-tokens\" 无效：应为绝对路径"},
      {"[relay]\nmax_wait = 301\n", "f:2: max_wait 的值 \"301\" 无效：应为 0 到 300 的十进制整数"},
      {"[relay]\nmax_connections = 0x10\n", "f:2: max_connections 的值"},
      {"[relay]\ncertificate = /etc/c.pem\n", "f: certificate 与 key 须同时给出"},
      {"[relay]\nlisten = 0.0.0.0:8080\ntls = off\n", "f: tls = off 只能用于回环地址"},
      {"mac = 02:00:00:00:00:20\n", "f:1: 键 mac 不在任何段中"},
      {"[relays]\n", "f:1: 未知的段 [relays]"},
      {"[target nas\n", "f:1: 段名没有以 ] 结束"},
      {"[target ../x]\n", "f:1: 目标名称 \"../x\" 只能由字母、数字和 . _ - 组成"},
      {"[target nas]\nmac = 02:00:00:00:00:20\n[target nas]\nmac = 02:00:00:00:00:21\n", "f:3: 目标 nas 已定义过"},
      {"[target nas]\nip = 192.0.2.20/24\n", "f: [target nas] 缺少 mac"},
      {"[target nas]\nmac = ff:ff:ff:ff:ff:ff\n", "f:2: mac 的值 \"ff:ff:ff:ff:ff:ff\" 无效：不是某块网卡的 MAC 地址"},
      {"[target nas]\nmac = 02:00:00:00:00:20\nip = 192.0.2.20/33\n", "f:3: ip 的值"},
      {"[target nas]\nmac = 02:00:00:00:00:20\nports = 0\n", "f:3: ports 的值 \"0\" 无效"},
      {"[target nas]\nmac = 02:00:00:00:00:20\ncheck = udp:22\n", "f:3: check 的值 \"udp:22\" 无效：应为 icmp 或 tcp:端口"},
      {"[target nas]\nmac = 02:00:00:00:00:20\npassword = 1.2.3\n", "f:3: password 的值"},
      {"[target nas]\nmac = 02:00:00:00:00:20\nbroadcast = 1.2.3.4\n", "f:3: [target nas] 中没有键 broadcast"},
  };
  for (const auto& c : cases) {
    const auto config = parseRelayConfig(c.text, "f");
    // error() needs a failed result, so a text wrongly accepted ends the test here, while a wrong
    // message below lets the remaining rows run.
    ASSERT_FALSE(config) << c.text;
    // rfind from position 0 can match only at the start, so 0 means the message begins with the
    // expected text; whatever follows it is not pinned.
    EXPECT_EQ(config.error().rfind(c.says, 0), 0u) << c.text << "\n" << config.error();
  }
  EXPECT_TRUE(parseRelayConfig("[relay]\nlisten = 127.0.0.1:8080\ntls = off\n", "f")) << "plain HTTP on loopback";
}

}  // namespace
}  // namespace netrouse
