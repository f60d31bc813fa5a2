/*
 * Checks how command-line words become a WakeConfig and how targets become MACs, by calling the
 * parser and the resolver directly with literal arguments and ethers text. Errors are compared as
 * whole strings, so the wording of a message is part of what is tested. The platform is passed in
 * as a bool, so the Windows refusal is tested on any host.
 */
#include "wake/options.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(WakeOptions, DefaultsAndValues) {
  WakeParse p = parseWakeArgs({"00-11-22-33-44-55"}, false);
  ASSERT_EQ(p.outcome, WakeParse::Outcome::Ok) << p.stderrText;
  EXPECT_EQ(p.config.targets, std::vector<std::string>{"00-11-22-33-44-55"});
  EXPECT_EQ(p.config.ports, std::vector<std::uint16_t>{9});
  EXPECT_EQ(p.config.count, 3);
  EXPECT_EQ(p.config.intervalMs, 100);
  EXPECT_FALSE(p.config.ip);

  // Mixes one and two dashes, joined and separate values, and puts a target between flags, so
  // parsing must go on after the first target. --interface adds up over its two uses, while
  // --ports replaces the default: the list is 7, 9 and not 9, 7, 9.
  p = parseWakeArgs({"--ip", "192.168.1.20/24", "nas", "--interface", "eth0", "-interface=eth1", "--ports=7,9",
                     "--count", "5", "--interval", "0", "--password", "1.2.3.4", "--wait", "60", "--check",
                     "tcp:22", "--json", "--dry-run", "--ipv6", "00:11:22:33:44:55"},
                    false);
  ASSERT_EQ(p.outcome, WakeParse::Outcome::Ok) << p.stderrText;
  const WakeConfig& c = p.config;
  EXPECT_EQ(c.targets, (std::vector<std::string>{"nas", "00:11:22:33:44:55"}));
  // Fatal on failure, because the next line dereferences the optional.
  ASSERT_TRUE(c.ip);
  EXPECT_EQ(c.ip->prefix, 24);
  EXPECT_EQ(c.interfaces, (std::vector<std::string>{"eth0", "eth1"}));
  EXPECT_EQ(c.ports, (std::vector<std::uint16_t>{7, 9}));
  EXPECT_EQ(c.count, 5);
  // Zero is a valid interval, unlike a count of 0, which ErrorsThenUsage expects to be refused.
  EXPECT_EQ(c.intervalMs, 0);
  EXPECT_EQ(c.password, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(c.waitSeconds, 60);
  EXPECT_EQ(c.checkTcp, std::vector<std::uint16_t>{22});
  EXPECT_TRUE(c.json && c.dryRun && c.ipv6);
  EXPECT_EQ(parseSecureOn("aa:bb:cc:dd:ee:ff"), (std::vector<std::uint8_t>{0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}));
}

// Bad input: status 2 and one clear line, then the usage.
TEST(WakeOptions, ErrorsThenUsage) {
  // Messages name a flag with one dash even where it was typed with two. The rows with --wait but
  // no --ip show both ways to lack an address: a bare MAC, and two names, since only a single name
  // is accepted without --ip.
  const struct {
    std::vector<std::string> args;
    bool windows;
    std::string message;
  } cases[] = {
      {{}, false, "没有指定目标：请给出 MAC 地址或 ethers 文件中的名称"},
      {{"x", "--ports", "0"}, false, "invalid value \"0\" for flag -ports: port out of range"},
      {{"x", "--ports", "70000"}, false, "invalid value \"70000\" for flag -ports: port out of range"},
      {{"x", "--count", "101"}, false, "invalid value \"101\" for flag -count: 1 to 100"},
      {{"x", "--count", "0"}, false, "invalid value \"0\" for flag -count: 1 to 100"},
      // Decimal only: a base prefix is no number here.
      {{"x", "--count", "0x10"}, false, "invalid value \"0x10\" for flag -count: parse error"},
      {{"x", "--count", "1_0"}, false, "invalid value \"1_0\" for flag -count: parse error"},
      {{"x", "--ip", "10.0.0.1", "--wait", "3601"}, false, "invalid value \"3601\" for flag -wait: 0 to 3600 seconds"},
      {{"00:11:22:33:44:55", "--wait", "10"}, false, "flag -wait needs -ip: the target is watched at its address"},
      {{"nas", "web", "--wait", "10"}, false, "flag -wait needs -ip: the target is watched at its address"},
      {{"x", "--ip", "10.0.0.1", "--check", "tcp:22"}, false, "flag -check needs -wait"},
      {{"x", "--ip", "10.0.0.1", "--wait", "5", "--check", "udp:22"}, false,
       "invalid value \"udp:22\" for flag -check: tcp:PORT"},
      {{"x", "--password", "1.2.3"}, false,
       "invalid value \"1.2.3\" for flag -password: 4 bytes as a.b.c.d or 6 as a MAC"},
      {{"x", "--ip", "10.0.0.1/33"}, false, "invalid value \"10.0.0.1/33\" for flag -ip: 前缀长度须在 /1 到 /30 之间: /33"},
      {{"x", "--raw"}, true,
       "Windows 上不能用 -raw：发送原始以太网帧需要抓包驱动（例如 Npcap）；去掉 -raw 即可照常发送 UDP。"},
  };
  for (const auto& c : cases) {
    const WakeParse p = parseWakeArgs(c.args, c.windows);
    EXPECT_EQ(p.outcome, WakeParse::Outcome::Error) << c.message;
    EXPECT_EQ(p.stderrText, c.message + "\n" + wakeUsage()) << c.message;
  }
  // The arguments of the last row again, with only the platform changed.
  EXPECT_EQ(parseWakeArgs({"x", "--raw"}, false).outcome, WakeParse::Outcome::Ok);
  // A leading zero is no octal: "010" is ten.
  EXPECT_EQ(parseWakeArgs({"x", "--count", "010"}, false).config.count, 10);
  // Help is answered although no target is given, which by itself is the error of the first row.
  EXPECT_EQ(parseWakeArgs({"-h"}, false).outcome, WakeParse::Outcome::Help);
  // One target by name: its address may come from the hosts file.
  EXPECT_EQ(parseWakeArgs({"nas", "--wait", "10"}, false).outcome, WakeParse::Outcome::Ok);
}

TEST(WakeOptions, TargetsByMACOrEthersName) {
  // Octets of one digit are accepted: 2:2:3:4:5:6 is read as 02:02:03:04:05:06.
  const auto ethers = parseEthers("2:2:3:4:5:6 nas\n");
  auto macs = resolveTargets({"nas", "0011.2233.4455"}, ethers);
  ASSERT_TRUE(macs) << macs.error();
  EXPECT_EQ(*macs, (std::vector<MACBytes>{{2, 2, 3, 4, 5, 6}, {0, 0x11, 0x22, 0x33, 0x44, 0x55}}));
  // One unknown name fails the whole call, although "nas" resolves.
  macs = resolveTargets({"nas", "web"}, ethers);
  ASSERT_FALSE(macs);
  EXPECT_EQ(macs.error(), "目标 \"web\" 既不是 MAC 地址，也不在 ethers 文件中");
  EXPECT_TRUE(namesAnyHost({"0011.2233.4455", "nas"}));
  EXPECT_FALSE(namesAnyHost({"0011.2233.4455", "00-11-22-33-44-55"}));
}

// No card has these addresses, whether typed or found in the file.
TEST(WakeOptions, TargetsThatAreNoCard) {
  // Gives the broadcast MAC a name, so that the last row meets the refusal through the lookup
  // instead of by typing the address.
  const auto ethers = parseEthers("ff:ff:ff:ff:ff:ff everyone\n");
  // The error quotes the target as typed, then its MAC in colon form: 0000.0000.0000 is shown as
  // 00:00:00:00:00:00. 01:00:5e:00:00:fb counts as multicast because the lowest bit of its first
  // byte is set.
  const struct {
    const char* target;
    const char* error;
  } cases[] = {
      {"ff:ff:ff:ff:ff:ff", "目标 \"ff:ff:ff:ff:ff:ff\" 的 MAC ff:ff:ff:ff:ff:ff 是广播、组播或全零地址，不属于任何网卡"},
      {"01-00-5e-00-00-fb", "目标 \"01-00-5e-00-00-fb\" 的 MAC 01:00:5e:00:00:fb 是广播、组播或全零地址，不属于任何网卡"},
      {"0000.0000.0000", "目标 \"0000.0000.0000\" 的 MAC 00:00:00:00:00:00 是广播、组播或全零地址，不属于任何网卡"},
      {"everyone", "目标 \"everyone\" 的 MAC ff:ff:ff:ff:ff:ff 是广播、组播或全零地址，不属于任何网卡"},
  };
  for (const auto& c : cases) {
    const auto macs = resolveTargets({c.target}, ethers);
    ASSERT_FALSE(macs) << c.target;
    EXPECT_EQ(macs.error(), c.error);
  }
}

}  // namespace
}  // namespace netrouse
