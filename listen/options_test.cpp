/*
 * Checks parseListenArgs from argument list to finished config or error text, without opening a
 * socket. The platform is passed in as a bool, so the Windows rules are tested on whatever system
 * runs this. The tests go from defaults through given values and the effects of --probe to the
 * refusals.
 */
#include "listen/options.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// With no arguments the initial values of ListenConfig must come through unchanged.
TEST(ListenOptions, Defaults) {
  const ListenParse p = parseListenArgs({}, false);
  ASSERT_EQ(p.outcome, ListenParse::Outcome::Ok);
  EXPECT_EQ(p.config.ports, (std::vector<std::uint16_t>{7, 9}));
  EXPECT_EQ(p.config.count, 1);
  EXPECT_EQ(p.config.timeout, 0);
  EXPECT_FALSE(p.config.mac);
  EXPECT_FALSE(p.config.raw || p.config.json || p.config.append);
}

TEST(ListenOptions, Values) {
  // Mixes the accepted spellings on purpose: one or two dashes, and a value after "=" or as the
  // next argument. The MAC uses dashes and capitals.
  const ListenParse p = parseListenArgs({"--ports=9,40000,9", "--mac", "00-1A-2B-3C-4D-5E", "-count", "3",
                                         "--timeout=10", "--json", "--output", "f.jsonl", "--append"},
                                        false);
  ASSERT_EQ(p.outcome, ListenParse::Outcome::Ok) << p.stderrText;
  // The second 9 is dropped: "9,40000,9" gives two ports, so a port is not listed twice.
  EXPECT_EQ(p.config.ports, (std::vector<std::uint16_t>{9, 40000}));
  EXPECT_EQ(p.config.mac, (MACBytes{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
  EXPECT_EQ(p.config.count, 3);
  EXPECT_EQ(p.config.timeout, 10);
  EXPECT_TRUE(p.config.json && p.config.append);
  EXPECT_EQ(p.config.output, "f.jsonl");
}

// --probe waits for every way: 7 and 9 besides --ports, raw frames where
// the system offers them, and no end at the first packet unless asked.
TEST(ListenOptions, Probe) {
  ListenParse p = parseListenArgs({"--probe", "--ports", "40000"}, false);
  ASSERT_EQ(p.outcome, ListenParse::Outcome::Ok) << p.stderrText;
  EXPECT_TRUE(p.config.probe && p.config.raw);
  EXPECT_EQ(p.config.ports, (std::vector<std::uint16_t>{7, 9, 40000}));
  // No --count was given, so probe turns the default of 1 into 0.
  EXPECT_EQ(p.config.count, 0);
  // The same flag on Windows, now with a count: it must parse without error although raw frames
  // are unavailable, and the typed 2 must not be reset to 0.
  p = parseListenArgs({"--probe", "--count", "2"}, true);
  ASSERT_EQ(p.outcome, ListenParse::Outcome::Ok) << p.stderrText;
  EXPECT_FALSE(p.config.raw) << "Windows has no raw frames";
  EXPECT_EQ(p.config.count, 2);
}

TEST(ListenOptions, ErrorsThenUsage) {
  // Each case carries its platform, since --raw is an error on Windows alone.
  const struct {
    std::vector<std::string> args;
    bool windows;
    std::string message;
  } cases[] = {
      {{"--ports", "7,,9"}, false, "invalid value \"7,,9\" for flag -ports: parse error"},
      {{"--ports", "70000"}, false, "invalid value \"70000\" for flag -ports: port out of range"},
      {{"--ports", "0"}, false, "invalid value \"0\" for flag -ports: port out of range"},
      {{"--ports", ""}, false, "invalid value \"\" for flag -ports: parse error"},
      {{"--mac", "0011"}, false,
       "invalid value \"0011\" for flag -mac: 无法解析 MAC \"0011\": address 0011: invalid MAC address"},
      {{"--count", "-1"}, false, "invalid value \"-1\" for flag -count: not negative"},
      {{"--timeout", "-1"}, false, "invalid value \"-1\" for flag -timeout: 0 to 2592000 seconds (30 days)"},
      // Beyond thirty days (and far beyond what a 32-bit wait could hold).
      {{"--timeout", "2592001"}, false, "invalid value \"2592001\" for flag -timeout: 0 to 2592000 seconds (30 days)"},
      {{"--timeout", "9223372036854775807"}, false,
       "invalid value \"9223372036854775807\" for flag -timeout: 0 to 2592000 seconds (30 days)"},
      {{"--append"}, false, "flag -append needs -output"},
      {{"--output="}, false, "invalid value \"\" for flag -output: a file name is needed"},
      {{"9"}, false, "unexpected argument \"9\""},
      {{"--raw"}, true,
       "Windows 上不能用 -raw：接收原始以太网帧需要抓包驱动（例如 Npcap）；去掉 -raw 即可照常监听 UDP。"},
  };
  for (const auto& c : cases) {
    const ListenParse p = parseListenArgs(c.args, c.windows);
    EXPECT_EQ(p.outcome, ListenParse::Outcome::Error) << c.message;
    // Compares the whole text, so a reworded message must be changed here too, while the usage may
    // change freely because it is taken from listenUsage().
    EXPECT_EQ(p.stderrText, c.message + "\n" + listenUsage()) << c.message;
  }
  // The accepted neighbours of the refused cases: --raw off Windows, a count of zero, and the
  // exact upper limit of 2592000 where 2592001 fails.
  EXPECT_EQ(parseListenArgs({"--raw"}, false).outcome, ListenParse::Outcome::Ok);
  EXPECT_EQ(parseListenArgs({"--count", "0"}, false).config.count, 0);  // no count ends the run
  EXPECT_EQ(parseListenArgs({"--timeout", "2592000"}, false).config.timeout, 2592000);
  EXPECT_EQ(parseListenArgs({"-h"}, false).outcome, ListenParse::Outcome::Help);
}

}  // namespace
}  // namespace netrouse
