/*
 * Holds the command line to its parsed values and to the exact wording of its errors, then the
 * targets to their MACs. Parsing runs on argument lists written in place, with Windows as a plain
 * parameter, so its rule is tested on any platform. The ethers entries come from short texts
 * through parseEthers, so these tests need no file. A change to a message, bound or default in the
 * options code has to be made here too.
 */
#include "wake/options.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// The first parse pins the defaults of WakeConfig, the second a value for most flags.
TEST(WakeOptions, DefaultsAndValues) {
  CommandLine<WakeConfig> p = parseWakeArgs({"00-11-22-33-44-55"}, false);
  ASSERT_EQ(p.kind, FlagOutcomeKind::Ok) << p.text;
  EXPECT_EQ(p.config.targets, std::vector<std::string>{"00-11-22-33-44-55"});
  EXPECT_EQ(p.config.ports, std::vector<std::uint16_t>{9});
  EXPECT_EQ(p.config.count, 3);
  EXPECT_EQ(p.config.intervalMs, 100);
  EXPECT_FALSE(p.config.ip);

  // Mixes the accepted spellings on purpose: one or two hyphens, a value after "=" or as the next
  // argument, and targets between and after the flags. The interval of 0 is the lowest allowed.
  p = parseWakeArgs({"--ip", "192.168.1.20/24", "nas", "--interface", "eth0", "-interface=eth1", "--ports=7,9",
                     "--count", "5", "--interval", "0", "--password", "1.2.3.4", "--wait", "60", "--check",
                     "tcp:22", "--json", "--dry-run", "--ipv6", "00:11:22:33:44:55"},
                    false);
  ASSERT_EQ(p.kind, FlagOutcomeKind::Ok) << p.text;
  const WakeConfig& c = p.config;
  // Parsing leaves the targets as typed and in order; "nas" is not looked up at this stage.
  EXPECT_EQ(c.targets, (std::vector<std::string>{"nas", "00:11:22:33:44:55"}));
  // Must be an ASSERT: the next line reads through the optional, which is undefined when it is
  // empty.
  ASSERT_TRUE(c.ip);
  EXPECT_EQ(c.ip->prefix, 24);
  EXPECT_EQ(c.interfaces, (std::vector<std::string>{"eth0", "eth1"}));
  EXPECT_EQ(c.ports, (std::vector<std::uint16_t>{7, 9}));
  EXPECT_EQ(c.count, 5);
  EXPECT_EQ(c.intervalMs, 0);
  EXPECT_EQ(c.password, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(c.waitSeconds, 60);
  EXPECT_EQ(c.checkTcp, std::vector<std::uint16_t>{22});
  EXPECT_TRUE(c.json && c.dryRun && c.ipv6);
  // The six-byte form is tested on the function itself, as the arguments above can carry only one
  // password.
  EXPECT_EQ(parseSecureOn("aa:bb:cc:dd:ee:ff"), (std::vector<std::uint8_t>{0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}));
}

// Bad input: status 2 and one clear line, then the usage.
TEST(WakeOptions, ErrorsThenUsage) {
  // The message is the first line only; the loop adds the usage. Parsing stops at the first broken
  // rule, so a row with two mistakes would test only the one checked first. The target "x" is no
  // mistake: whatever is not a MAC passes as a name here.
  const struct {
    std::vector<std::string> args;
    bool windows;
    std::string message;
  } cases[] = {
      {{}, false, "没有指定目标：请给出 MAC 地址或 ethers 文件中的名称"},
      {{"x", "--ports", "0"}, false, "选项 -ports 的值 \"0\" 无效：端口须在 1 到 65535 之间"},
      {{"x", "--ports", "70000"}, false, "选项 -ports 的值 \"70000\" 无效：端口须在 1 到 65535 之间"},
      {{"x", "--ports", "9;7"}, false, "选项 -ports 的值 \"9;7\" 无效：端口须是十进制数，多个端口用逗号分隔"},
      // The bounds come from the constants the program keeps.
      {{"x", "--count", "101"}, false, "选项 -count 的值 \"101\" 无效：应在 1 到 100 之间"},
      {{"x", "--count", "0"}, false, "选项 -count 的值 \"0\" 无效：应在 1 到 100 之间"},
      {{"x", "--interval", "10001"}, false, "选项 -interval 的值 \"10001\" 无效：应在 0 到 10000 毫秒之间"},
      // Decimal only: a base prefix is no number here.
      {{"x", "--count", "0x10"}, false, "选项 -count 的值 \"0x10\" 无效：不是十进制整数"},
      {{"x", "--count", "1_0"}, false, "选项 -count 的值 \"1_0\" 无效：不是十进制整数"},
      {{"x", "--count", "99999999999999999999"}, false, "选项 -count 的值 \"99999999999999999999\" 无效：超出范围"},
      {{"x", "--count"}, false, "选项 -count 需要一个值"},
      {{"x", "--json=maybe"}, false, "选项 -json 的值 \"maybe\" 无效：应为 true 或 false"},
      {{"x", "--jsno"}, false, "没有这个选项：-jsno"},
      {{"x", "---json"}, false, "选项写法有误：---json"},
      {{"x", "--ip", "10.0.0.1", "--wait", "3601"}, false, "选项 -wait 的值 \"3601\" 无效：应在 0 到 3600 秒之间"},
      {{"00:11:22:33:44:55", "--wait", "10"}, false,
       "-wait 需要 -ip：要按目标的 IPv4 地址观察它是否开机（只有一个按名称给出的目标时，也可从 hosts 文件查到地址）"},
      {{"nas", "web", "--wait", "10"}, false,
       "-wait 需要 -ip：要按目标的 IPv4 地址观察它是否开机（只有一个按名称给出的目标时，也可从 hosts 文件查到地址）"},
      {{"x", "--ip", "10.0.0.1", "--check", "tcp:22"}, false, "-check 只能与 -wait 一起使用"},
      {{"x", "--ip", "10.0.0.1", "--wait", "5", "--check", "udp:22"}, false,
       "选项 -check 的值 \"udp:22\" 无效：应为 tcp:端口"},
      {{"x", "--password", "1.2.3"}, false,
       "选项 -password 的值 \"1.2.3\" 无效：应为 4 字节（写作 a.b.c.d）或 6 字节（写作 MAC）"},
      {{"x", "--ip", "10.0.0.1/33"}, false, "选项 -ip 的值 \"10.0.0.1/33\" 无效：前缀长度须在 /1 到 /30 之间: /33"},
      {{"x", "--broadcast", "10.0.0"}, false, "选项 -broadcast 的值 \"10.0.0\" 无效：不是 IPv4 地址"},
      {{"x", "--probe"}, false, "-probe 需要 -ip：各种发送方式要按目标的地址选择"},
      {{"x", "y", "--probe", "--ip", "10.0.0.1"}, false, "-probe 只接受一个目标"},
      {{"x", "--probe", "--ip", "10.0.0.1", "--count", "2"}, false,
       "-probe 不能与 -count 一起使用：探测自己选择每种发送方式与次数"},
      {{"x", "--raw"}, true,
       "Windows 上不能用 -raw：发送原始以太网帧需要抓包驱动（例如 Npcap）；去掉 -raw 即可照常发送 UDP。"},
  };
  for (const auto& c : cases) {
    const auto p = parseWakeArgs(c.args, c.windows);
    EXPECT_EQ(p.kind, FlagOutcomeKind::Error) << c.message;
    // Compares the whole text, so anything between the message and the usage, or after it, fails
    // too.
    EXPECT_EQ(p.text, c.message + "\n" + wakeUsage()) << c.message;
  }
  // The same arguments as the last row, which fail only because that row sets windows.
  EXPECT_EQ(parseWakeArgs({"x", "--raw"}, false).kind, FlagOutcomeKind::Ok);
  // A leading zero is no octal: "010" is ten.
  EXPECT_EQ(parseWakeArgs({"x", "--count", "010"}, false).config.count, 10);
  // Help, too, is answered with no target given.
  EXPECT_EQ(parseWakeArgs({"-h"}, false).kind, FlagOutcomeKind::Help);
  // --version answers before anything is checked: no target needed.
  const auto version = parseWakeArgs({"--version"}, false);
  EXPECT_EQ(version.kind, FlagOutcomeKind::Version);
  // rfind at position 0 tests for a prefix: the rest of the version is free, but a major version
  // other than 0 fails here.
  EXPECT_EQ(version.text.rfind("netrouse-wake 0.", 0), 0u) << version.text;
  // One target by name: its address may come from the hosts file.
  EXPECT_EQ(parseWakeArgs({"nas", "--wait", "10"}, false).kind, FlagOutcomeKind::Ok);
}

TEST(WakeOptions, TargetsByMACOrEthersName) {
  // The first byte is 2 for a reason: an odd first byte, as in 1:2:3:4:5:6, marks a group address,
  // which resolveTargets refuses.
  const auto ethers = parseEthers("2:2:3:4:5:6 nas\n");
  auto macs = resolveTargets({"nas", "0011.2233.4455"}, ethers);
  // The error is read only when the assertion fails, so it is not touched on a good result.
  ASSERT_TRUE(macs) << macs.error();
  EXPECT_EQ(*macs, (std::vector<MACBytes>{{2, 2, 3, 4, 5, 6}, {0, 0x11, 0x22, 0x33, 0x44, 0x55}}));
  // "nas" resolves, yet the result is an error alone, without the MAC already found.
  macs = resolveTargets({"nas", "web"}, ethers);
  ASSERT_FALSE(macs);
  EXPECT_EQ(macs.error(), "目标 \"web\" 既不是 MAC 地址，也不在 ethers 文件中");
  // One name among MACs is enough; the dotted and hyphenated forms below count as MACs, not names.
  EXPECT_TRUE(namesAnyHost({"0011.2233.4455", "nas"}));
  EXPECT_FALSE(namesAnyHost({"0011.2233.4455", "00-11-22-33-44-55"}));
}

// No card has these addresses, whether typed or found in the file.
TEST(WakeOptions, TargetsThatAreNoCard) {
  // parseEthers keeps this entry, since it checks the form of a MAC and not its kind. The refusal
  // comes from resolveTargets; were the entry dropped, the error would be the one for an unknown
  // name.
  const auto ethers = parseEthers("ff:ff:ff:ff:ff:ff everyone\n");
  const struct {
    const char* target;
    const char* error;
  } cases[] = {
      {"ff:ff:ff:ff:ff:ff", "目标 \"ff:ff:ff:ff:ff:ff\" 的 MAC ff:ff:ff:ff:ff:ff 是广播、组播或全零地址，不属于任何网卡"},
      {"01-00-5e-00-00-fb", "目标 \"01-00-5e-00-00-fb\" 的 MAC 01:00:5e:00:00:fb 是广播、组播或全零地址，不属于任何网卡"},
      {"0000.0000.0000", "目标 \"0000.0000.0000\" 的 MAC 00:00:00:00:00:00 是广播、组播或全零地址，不属于任何网卡"},
      {"everyone", "目标 \"everyone\" 的 MAC ff:ff:ff:ff:ff:ff 是广播、组播或全零地址，不属于任何网卡"},
  };
  // Each target is resolved alone, because a list would stop at its first error. The messages
  // quote the target as typed but write the MAC with colons: 01-00-5e-00-00-fb appears as
  // 01:00:5e:00:00:fb.
  for (const auto& c : cases) {
    const auto macs = resolveTargets({c.target}, ethers);
    // An ASSERT, since error() may be read only when there is no value; a failure here also skips
    // the remaining rows.
    ASSERT_FALSE(macs) << c.target;
    EXPECT_EQ(macs.error(), c.error);
  }
}

}  // namespace
}  // namespace netrouse
