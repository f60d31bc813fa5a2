/*
 * Checks parseListenArgs from argument list to config or error text, with the platform passed as a
 * plain bool so that Windows rules are tested on any system. The successful cases compare the
 * config fields; the error cases compare the whole text, usage included.
 */
#include "listen/options.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(ListenOptions, Defaults) {
  const auto p = parseListenArgs({}, false);
  // Stops the test on a failed parse, printing the parser's text, before the config is read.
  ASSERT_EQ(p.kind, FlagOutcomeKind::Ok) << p.text;
  EXPECT_EQ(p.config.ports, (std::vector<std::uint16_t>{7, 9}));
  EXPECT_EQ(p.config.count, 1);
  EXPECT_EQ(p.config.timeout, 0);
  EXPECT_FALSE(p.config.mac);
  EXPECT_FALSE(p.config.raw || p.config.json || p.config.append);
}

// Mixes the accepted spellings: one or two dashes, and a value after an equals sign or as the next
// argument.
TEST(ListenOptions, Values) {
  const auto p = parseListenArgs({"--ports=9,40000,9", "--mac", "00-1A-2B-3C-4D-5E", "-count", "3",
                                         "--timeout=10", "--json", "--output", "f.jsonl", "--append"},
                                        false);
  ASSERT_EQ(p.kind, FlagOutcomeKind::Ok) << p.text;
  // The second 9 is dropped and the order of first appearance stays; the default 7 is gone because
  // --ports replaces the list.
  EXPECT_EQ(p.config.ports, (std::vector<std::uint16_t>{9, 40000}));
  // Dashes and upper-case digits give the same six bytes as the colon form would.
  EXPECT_EQ(p.config.mac, (MACBytes{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
  EXPECT_EQ(p.config.count, 3);
  EXPECT_EQ(p.config.timeout, 10);
  EXPECT_TRUE(p.config.json && p.config.append);
  EXPECT_EQ(p.config.output, "f.jsonl");
}

// --probe waits for every way: 7 and 9 besides --ports, raw frames where
// the system offers them, and no end at the first packet unless asked.
TEST(ListenOptions, Probe) {
  auto p = parseListenArgs({"--probe", "--ports", "40000"}, false);
  ASSERT_EQ(p.kind, FlagOutcomeKind::Ok) << p.text;
  EXPECT_TRUE(p.config.probe && p.config.raw);
  // The probe's own ports come first, then the one from --ports.
  EXPECT_EQ(p.config.ports, (std::vector<std::uint16_t>{7, 9, 40000}));
  // No --count was given, so the probe turns the default of 1 into 0; the next parse shows a typed
  // 2 surviving.
  EXPECT_EQ(p.config.count, 0);
  p = parseListenArgs({"--probe", "--count", "2"}, true);
  ASSERT_EQ(p.kind, FlagOutcomeKind::Ok) << p.text;
  EXPECT_FALSE(p.config.raw) << "Windows has no raw frames";
  EXPECT_EQ(p.config.count, 2);
}

// Each row holds arguments, the platform and the exact message. The rows cover errors from the
// generic parser, such as a negative count or a stray argument, and those raised in
// parseListenArgs itself, such as --append without --output.
TEST(ListenOptions, ErrorsThenUsage) {
  const struct {
    std::vector<std::string> args;
    bool windows;
    std::string message;
  } cases[] = {
      {{"--ports", "7,,9"}, false, "选项 -ports 的值 \"7,,9\" 无效：端口须是十进制数，多个端口用逗号分隔"},
      {{"--ports", "70000"}, false, "选项 -ports 的值 \"70000\" 无效：端口须在 1 到 65535 之间"},
      {{"--ports", "0"}, false, "选项 -ports 的值 \"0\" 无效：端口须在 1 到 65535 之间"},
      {{"--ports", ""}, false, "选项 -ports 的值 \"\" 无效：端口须是十进制数，多个端口用逗号分隔"},
      {{"--mac", "0011"}, false, "选项 -mac 的值 \"0011\" 无效：不是 MAC 地址（例如 00:11:22:33:44:55）"},
      {{"--count", "-1"}, false, "选项 -count 的值 \"-1\" 无效：至少 0"},
      {{"--count", "010x"}, false, "选项 -count 的值 \"010x\" 无效：不是十进制整数"},
      {{"--timeout", "-1"}, false, "选项 -timeout 的值 \"-1\" 无效：应在 0 到 2592000 秒之间"},
      // Beyond thirty days (and far beyond what a 32-bit wait could hold).
      {{"--timeout", "2592001"}, false, "选项 -timeout 的值 \"2592001\" 无效：应在 0 到 2592000 秒之间"},
      {{"--timeout", "9223372036854775807"}, false,
       "选项 -timeout 的值 \"9223372036854775807\" 无效：应在 0 到 2592000 秒之间"},
      {{"--append"}, false, "-append 只能与 -output 一起使用"},
      {{"--output="}, false, "选项 -output 的值 \"\" 无效：需要一个文件名"},
      {{"9"}, false, "多余的参数 \"9\"（本程序只接受选项）"},
      {{"--raw"}, true,
       "Windows 上不能用 -raw：接收原始以太网帧需要抓包驱动（例如 Npcap）；去掉 -raw 即可照常监听 UDP。"},
  };
  for (const auto& c : cases) {
    const auto p = parseListenArgs(c.args, c.windows);
    EXPECT_EQ(p.kind, FlagOutcomeKind::Error) << c.message;
    // The message comes first, then a newline and the full usage. Calling listenUsage() here means
    // that rewording the help does not break the rows.
    EXPECT_EQ(p.text, c.message + "\n" + listenUsage()) << c.message;
  }
  // The same arguments as the last row, with only the platform changed: the refusal depends on
  // Windows alone.
  EXPECT_EQ(parseListenArgs({"--raw"}, false).kind, FlagOutcomeKind::Ok);
  EXPECT_EQ(parseListenArgs({"--count", "0"}, false).config.count, 0);  // no count ends the run
  // The upper bound itself is allowed; the row with 2592001 above is the first value past it.
  EXPECT_EQ(parseListenArgs({"--timeout", "2592000"}, false).config.timeout, 2592000);
  // Help and version are outcomes of their own, neither Ok nor Error, so a caller can tell them
  // from a mistake.
  EXPECT_EQ(parseListenArgs({"-h"}, false).kind, FlagOutcomeKind::Help);
  EXPECT_EQ(parseListenArgs({"--version"}, false).kind, FlagOutcomeKind::Version);
}

}  // namespace
}  // namespace netrouse
