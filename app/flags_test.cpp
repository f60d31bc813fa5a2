/*
 * Pins what a user of the command line can observe: the usage text byte for byte, the values that
 * each accepted spelling leaves in the configuration, and the exact text of refusals. The tests
 * hand argument lists, without the program name, to parseFlagArgs and look at the outcome kind,
 * the config or the text that comes back. They share kUsage, which is compared on its own, as the
 * answer to help and as the tail of error texts. The last test passes parsed configs on to
 * hasTargetOptions, so it covers both functions together.
 */
#include "app/flags.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// Written out in full instead of being built from the flag table, so a change in the table or in
// its formatting shows up as a difference. The hidden options save-evidence and replay must not
// appear here. Only port and target-vlan carry a default in their table entries, hence the two
// "(default ...)" endings.
const char kUsage[] =
    "Netrouse - Wake-on-LAN 故障诊断工具\n"
    "\n"
    "用法:\n"
    "  netrouse [选项]\n"
    "\n"
    "  -broadcast string\n"
    "    \t显式指定 WoL 广播地址；默认使用选中网卡的 IPv4 广播地址\n"
    "  -interface string\n"
    "    \t只检查指定网卡名称，例如 eth0、en0、Ethernet\n"
    "  -json\n"
    "    \t以 JSON 输出，便于接入 NMS/脚本\n"
    "  -port int\n"
    "    \tWoL UDP 端口，通常是 9，也可以是 7 (default 9)\n"
    "  -send-wol\n"
    "    \t显式发送一次 WoL 魔术包；默认只诊断不发包\n"
    "  -strict\n"
    "    \t发现 FAIL 时以退出码 1 结束；默认仍返回诊断报告\n"
    "  -target-ip string\n"
    "    \t目标机器 IPv4 地址，用于邻居表/同网段检查\n"
    "  -target-mac string\n"
    "    \t目标机器 MAC 地址，例如 00:11:22:33:44:55\n"
    "  -target-vlan int\n"
    "    \t目标 VLAN ID；未知时不要填写 (default -1)\n"
    "\n"
    "示例:\n"
    "  netrouse\n"
    "  netrouse --interface eth0 --target-mac 00:11:22:33:44:55 --target-ip 192.168.1.20\n"
    "  netrouse --target-mac 00:11:22:33:44:55 --send-wol\n";

TEST(Usage, IsByteExact) { EXPECT_EQ(usageText(), kUsage); }

TEST(Flags, DefaultsWithoutArguments) {
  const auto p = parseFlagArgs({});
  ASSERT_EQ(p.kind, FlagOutcomeKind::Ok);
  EXPECT_EQ(p.config.port, 9);
  // The usage prints -1 as the default, but the parser stores no negative VLAN, so the field stays
  // empty.
  EXPECT_FALSE(p.config.targetVLAN);
  EXPECT_FALSE(p.config.json || p.config.strict || p.config.sendWOL);
  EXPECT_TRUE(p.config.interfaceName.empty());
}

TEST(Flags, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    // A predicate instead of a whole expected Config: a row checks just the fields its spelling is
    // about.
    std::function<bool(const Config&)> holds;
    const char* what;
  };
  // The prefix picks the base of an integer: 0x1F is 16 + 15 = 31, 0o17 and 017 are both 8 + 7 =
  // 15, 0b101 is 4 + 1 = 5. An underscore may stand between digits or right after a prefix.
  // Parsing sets no port range: -1 and both ends of the signed 64-bit range are accepted here.
  const std::vector<Case> cases = {
      {{"-json"}, [](const Config& c) { return c.json; }, "one dash"},
      {{"--json=false", "--strict=T"}, [](const Config& c) { return !c.json && c.strict; },
       "boolean with ="},
      {{"--port", "7"}, [](const Config& c) { return c.port == 7; }, "next argument"},
      {{"--port=0x1F"}, [](const Config& c) { return c.port == 31; }, "hex"},
      {{"--port=0o17"}, [](const Config& c) { return c.port == 15; }, "0o octal"},
      {{"--port=017"}, [](const Config& c) { return c.port == 15; }, "leading 0 octal"},
      {{"--port=0b101"}, [](const Config& c) { return c.port == 5; }, "binary"},
      {{"--port=1_000"}, [](const Config& c) { return c.port == 1000; }, "underscore"},
      {{"--port=0x_1F"}, [](const Config& c) { return c.port == 31; }, "underscore after prefix"},
      {{"--port=+5"}, [](const Config& c) { return c.port == 5; }, "plus sign"},
      {{"--port=0"}, [](const Config& c) { return c.port == 0; }, "zero"},
      {{"--port", "-1"}, [](const Config& c) { return c.port == -1; },
       "negative value from the next argument"},
      {{"--target-vlan", "-1"}, [](const Config& c) { return !c.targetVLAN; },
       "a negative VLAN is the default: not given"},
      {{"--target-vlan", "0"}, [](const Config& c) { return c.targetVLAN == 0; }, "VLAN 0 is given"},
      {{"--port=-9223372036854775808"}, [](const Config& c) { return c.port == INT64_MIN; },
       "lowest 64-bit"},
      {{"--port=9223372036854775807"}, [](const Config& c) { return c.port == INT64_MAX; },
       "highest 64-bit"},
      {{"--interface="}, [](const Config& c) { return c.interfaceName.empty(); }, "empty value"},
      {{"--interface", " Ethernet 2 "},
       [](const Config& c) { return c.interfaceName == " Ethernet 2 "; }, "text kept untrimmed"},
      {{"--port=7", "--port", "8"}, [](const Config& c) { return c.port == 8; }, "last wins"},
      {{"--json", "--"}, [](const Config& c) { return c.json; }, "-- ends the options"},
      {{"--target-mac", "--json"}, [](const Config& c) { return c.targetMAC == "--json"; },
       "value may begin with a dash"},
  };
  // EXPECT lets the loop go on after a failed row, so one run reports them all; the row's text
  // tells which one it was.
  for (const auto& c : cases) {
    const auto p = parseFlagArgs(c.args);
    EXPECT_EQ(p.kind, FlagOutcomeKind::Ok) << c.what;
    EXPECT_TRUE(c.holds(p.config)) << c.what;
  }
}

// Help is an outcome of its own, not an error, and its text is the bare usage with no message line
// before it. A value attached with = does not change that.
TEST(Flags, HelpForms) {
  for (const char* arg : {"-h", "-help", "--h", "--help", "--help=1", "-h=x"}) {
    const auto p = parseFlagArgs({arg});
    EXPECT_EQ(p.kind, FlagOutcomeKind::Help) << arg;
    EXPECT_EQ(p.text, kUsage) << arg;
  }
  // An argument that is not an option is an error before any help.
  EXPECT_EQ(parseFlagArgs({"x", "--help"}).kind, FlagOutcomeKind::Error);
  // --version is answered like --help, on standard output, and is no option
  // of the listing.
  for (const char* arg : {"--version", "-version"}) {
    // The option before it is valid, so this also shows that a version request is found after
    // other options.
    const auto p = parseFlagArgs({"--json", arg});
    EXPECT_EQ(p.kind, FlagOutcomeKind::Version) << arg;
    // rfind from position 0 can match only at the start, which makes this a prefix test. The rest
    // of the version is left open.
    EXPECT_EQ(p.text.rfind("netrouse 0.", 0), 0u) << p.text;
  }
  EXPECT_EQ(kUsage, usageText());
}

// A refusal returns its message, a newline and the whole usage as one text. Equality leaves no
// room for a second message, so a row with several arguments also shows that the first refusal
// ends the parsing.
TEST(Flags, ErrorMessagesThenUsage) {
  struct Case {
    std::vector<std::string> args;
    // The first line of the expected text. Quoted values are escaped: a quote and a tab become \"
    // and \t, the bytes 01 and ff become \x01 and \xff, while readable Chinese text stays as it
    // is.
    std::string message;
  };
  // Which error a bad number gets depends on how far the digits are read. 99999999999999999999x
  // exceeds even 64 unsigned bits before the x is reached, so it is out of range.
  // 9223372036854775808x still fits in them, so the x is met and it is a parse error; without the
  // x it is one above the signed maximum and out of range. 09 fails because the leading 0 selects
  // octal. A boolean takes its value only with =, so the false after --json is a stray argument.
  const std::vector<Case> cases = {
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=1"}, "bad flag syntax: --=1"},
      {{"-="}, "bad flag syntax: -="},
      {{"--Json"}, "flag provided but not defined: -Json"},
      {{"--nope=1"}, "flag provided but not defined: -nope"},
      {{"--port"}, "flag needs an argument: -port"},
      {{"--json", "--interface"}, "flag needs an argument: -interface"},
      {{"--port", "abc"}, "invalid value \"abc\" for flag -port: parse error"},
      {{"--port="}, "invalid value \"\" for flag -port: parse error"},
      {{"--port=1__0"}, "invalid value \"1__0\" for flag -port: parse error"},
      {{"--port=_10"}, "invalid value \"_10\" for flag -port: parse error"},
      {{"--port=10_"}, "invalid value \"10_\" for flag -port: parse error"},
      {{"--port=09"}, "invalid value \"09\" for flag -port: parse error"},
      {{"--port=0x"}, "invalid value \"0x\" for flag -port: parse error"},
      {{"--port=-"}, "invalid value \"-\" for flag -port: parse error"},
      {{"--port= 7"}, "invalid value \" 7\" for flag -port: parse error"},
      {{"--port=9223372036854775808"},
       "invalid value \"9223372036854775808\" for flag -port: value out of range"},
      {{"--target-vlan=-9223372036854775809"},
       "invalid value \"-9223372036854775809\" for flag -target-vlan: value out of range"},
      {{"--port=99999999999999999999x"},
       "invalid value \"99999999999999999999x\" for flag -port: value out of range"},
      {{"--port=9223372036854775808x"},
       "invalid value \"9223372036854775808x\" for flag -port: parse error"},
      {{"--json=maybe"}, "invalid boolean value \"maybe\" for -json: parse error"},
      {{"--strict="}, "invalid boolean value \"\" for -strict: parse error"},
      {{"--port", "\"x\"\t端口\x01\xff"},
       "invalid value \"\\\"x\\\"\\t端口\\x01\\xff\" for flag -port: parse error"},
      // No positional arguments: a stray one is an error, not the end of
      // the options (an unquoted "Ethernet 2" leaves "2").
      {{"--interface", "Ethernet", "2", "--send-wol", "--target-mac", "00:11:22:33:44:55"},
       "unexpected argument \"2\""},
      {{"extra", "--json"}, "unexpected argument \"extra\""},
      {{"--json", "false"}, "unexpected argument \"false\""},
      {{"-", "--json"}, "unexpected argument \"-\""},
      {{"--", "--json"}, "unexpected argument \"--json\""},
      {{"--json", "--", "x"}, "unexpected argument \"x\""},
      {{"以太网\xff"}, "unexpected argument \"以太网\\xff\""},
  };
  for (const auto& c : cases) {
    const auto p = parseFlagArgs(c.args);
    EXPECT_EQ(p.kind, FlagOutcomeKind::Error) << c.message;
    // The first argument labels the row, so a row must have at least one.
    EXPECT_EQ(p.text, c.message + "\n" + kUsage) << c.args[0];
  }
}

// The answer comes from the parsed values, not from which options were typed, so an option given
// with its empty or unknown value counts as absent.
TEST(Flags, TargetStepPresence) {
  // The outcome kind is not looked at here, so the rows have to be command lines that parse.
  auto present = [](std::vector<std::string> args) {
    return hasTargetOptions(parseFlagArgs(args).config);
  };
  EXPECT_FALSE(present({}));
  EXPECT_FALSE(present({"--port", "7"}));
  EXPECT_FALSE(present({"--interface", "eth0"}));
  EXPECT_FALSE(present({"--target-vlan", "-5"}));
  EXPECT_FALSE(present({"--target-mac="}));
  // A single blank has length one and counts as given; whether it is a usable address is not asked
  // at this point.
  EXPECT_TRUE(present({"--target-mac", " "}));
  EXPECT_TRUE(present({"--target-vlan", "0"}));
  EXPECT_TRUE(present({"--target-ip", "1.2.3.4"}));
  EXPECT_TRUE(present({"--broadcast", "x"}));
  EXPECT_TRUE(present({"--send-wol"}));
}

}  // namespace
}  // namespace netrouse
