#include "util/flag_parser.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

using Kind = FlagSpec::Kind;
using Texts = std::vector<std::string>;

FlagSet setWith(bool operands, FlagWording wording = FlagWording::Chinese) {
  FlagSet set{{{.name = "count", .kind = Kind::Integer, .help = "n", .least = 1, .most = 100},
               {"interface", Kind::Text, "name"},
               {"json", Kind::Boolean, "json"},
               {.name = "wait", .kind = Kind::Integer, .help = "s", .least = 0, .most = 3600, .unit = "秒"}},
              "usage\n",
              ""};
  set.operands = operands;
  set.wording = wording;
  set.decimalOnly = wording == FlagWording::Chinese;
  set.version = "prog 1.0\n";
  return set;
}

// Operands (netrouse-wake's targets) stand anywhere between options, and
// everything after "--" is one, dashes and all; a repeated text option
// keeps every value in order.
TEST(FlagParser, OperandsAndRepeatedOptions) {
  const FlagOutcome o = parseFlagSet(setWith(true), {"00:11:22:33:44:55", "--interface", "eth0", "-count=3",
                                                     "web-server", "-interface=以太网 2", "--", "-odd", "--json"});
  ASSERT_EQ(o.kind, FlagOutcomeKind::Ok) << o.text;
  EXPECT_EQ(o.config.operands, (Texts{"00:11:22:33:44:55", "web-server", "-odd", "--json"}));
  EXPECT_EQ(o.config.textLists.at("interface"), (Texts{"eth0", "以太网 2"}));
  EXPECT_EQ(o.config.texts.at("interface"), "以太网 2");  // the last one, as for every option
  EXPECT_EQ(o.config.integers.at("count"), 3);
  EXPECT_FALSE(o.config.booleans.count("json"));  // after "--": an operand
}

TEST(FlagParser, WithoutOperandsAStrayArgumentIsAnError) {
  for (const Texts& args : {Texts{"2"}, Texts{"--json", "2"}, Texts{"--", "2"}}) {
    const FlagOutcome o = parseFlagSet(setWith(false, FlagWording::Go), args);
    EXPECT_EQ(o.kind, FlagOutcomeKind::Error);
    EXPECT_EQ(o.text, "unexpected argument \"2\"\n" + flagUsage(setWith(false)));
  }
  EXPECT_EQ(parseFlagSet(setWith(false), {"--json", "--"}).kind, FlagOutcomeKind::Ok);
}

// Every message of the parser, in both sets of words: Go's for the
// diagnosis, ours for the other programs. Bounds hold only where an option
// names them.
TEST(FlagParser, MessagesInEachWording) {
  const struct {
    Texts args;
    const char* go;
    const char* chinese;
  } cases[] = {
      {{"2"}, "unexpected argument \"2\"", "多余的参数 \"2\"（本程序只接受选项）"},
      {{"---x"}, "bad flag syntax: ---x", "选项写法有误：---x"},
      {{"--nope"}, "flag provided but not defined: -nope", "没有这个选项：-nope"},
      {{"--count"}, "flag needs an argument: -count", "选项 -count 需要一个值"},
      {{"--json=maybe"}, "invalid boolean value \"maybe\" for -json: parse error",
       "选项 -json 的值 \"maybe\" 无效：应为 true 或 false"},
      {{"--count=x"}, "invalid value \"x\" for flag -count: parse error", "选项 -count 的值 \"x\" 无效：不是十进制整数"},
      {{"--count=99999999999999999999"}, "invalid value \"99999999999999999999\" for flag -count: value out of range",
       "选项 -count 的值 \"99999999999999999999\" 无效：超出范围"},
      {{"--count=101"}, "invalid value \"101\" for flag -count: 应在 1 到 100 之间",
       "选项 -count 的值 \"101\" 无效：应在 1 到 100 之间"},
      {{"--count=0"}, "invalid value \"0\" for flag -count: 应在 1 到 100 之间",
       "选项 -count 的值 \"0\" 无效：应在 1 到 100 之间"},
      {{"--wait=-1"}, "invalid value \"-1\" for flag -wait: 应在 0 到 3600 秒之间",
       "选项 -wait 的值 \"-1\" 无效：应在 0 到 3600 秒之间"},
  };
  for (const auto& c : cases) {
    for (FlagWording w : {FlagWording::Go, FlagWording::Chinese}) {
      const FlagSet set = setWith(false, w);
      const FlagOutcome o = parseFlagSet(set, c.args);
      EXPECT_EQ(o.kind, FlagOutcomeKind::Error) << c.args[0];
      EXPECT_EQ(o.text, std::string(w == FlagWording::Go ? c.go : c.chinese) + "\n" + flagUsage(set)) << c.args[0];
    }
  }
  // The ends of a bound are taken.
  for (const char* edge : {"--count=1", "--count=100", "--wait=0", "--wait=3600"}) {
    EXPECT_EQ(parseFlagSet(setWith(false), {edge}).kind, FlagOutcomeKind::Ok) << edge;
  }
}

// --help and --version are answered by the parser, once for every program:
// the usage for standard error, the version line for standard output; a
// program without a version line has no --version.
TEST(FlagParser, HelpAndVersion) {
  for (const char* arg : {"-h", "--help", "-help=1"}) {
    const FlagOutcome o = parseFlagSet(setWith(false), {"--json", arg, "--nope"});
    EXPECT_EQ(o.kind, FlagOutcomeKind::Help) << arg;
    EXPECT_EQ(o.text, flagUsage(setWith(false))) << arg;
  }
  for (const char* arg : {"-version", "--version"}) {
    const FlagOutcome o = parseFlagSet(setWith(true), {"target", arg});
    EXPECT_EQ(o.kind, FlagOutcomeKind::Version) << arg;
    EXPECT_EQ(o.text, "prog 1.0\n");
  }
  FlagSet unversioned = setWith(false);
  unversioned.version.clear();
  EXPECT_EQ(parseFlagSet(unversioned, {"--version"}).kind, FlagOutcomeKind::Error);
  EXPECT_EQ(versionLine("netrouse-wake").rfind("netrouse-wake ", 0), 0u);
  EXPECT_NE(versionLine("netrouse-wake").find("（构建于 "), std::string::npos);
}

// A field is set only where its option was given.
TEST(FlagParser, TakeBindsGivenOptionsOnly) {
  const FlagOutcome o = parseFlagSet(setWith(false), {"--count", "7", "--json=false"});
  ASSERT_EQ(o.kind, FlagOutcomeKind::Ok) << o.text;
  std::int64_t count = 3, wait = 9;
  bool json = true;
  std::string name = "keep";
  EXPECT_TRUE(o.config.take("count", count));
  EXPECT_FALSE(o.config.take("wait", wait));
  EXPECT_TRUE(o.config.take("json", json));
  EXPECT_FALSE(o.config.take("interface", name));
  EXPECT_EQ(count, 7);
  EXPECT_EQ(wait, 9);
  EXPECT_FALSE(json);
  EXPECT_EQ(name, "keep");
  EXPECT_TRUE(o.config.given("json"));
  EXPECT_FALSE(o.config.given("interface"));
}

}  // namespace
}  // namespace netrouse
