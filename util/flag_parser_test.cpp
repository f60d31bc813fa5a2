#include "util/flag_parser.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

using Kind = FlagSpec::Kind;
using Texts = std::vector<std::string>;

FlagSet setWith(bool operands) {
  FlagSet set{{{"count", Kind::Integer, "n", nullptr},
               {"interface", Kind::Text, "name", nullptr},
               {"json", Kind::Boolean, "json", nullptr}},
              "usage\n",
              ""};
  set.operands = operands;
  return set;
}

// Operands (netrouse-wake's targets) stand anywhere between options, and
// everything after "--" is one, dashes and all; a repeated text option
// keeps every value in order.
TEST(FlagParser, OperandsAndRepeatedOptions) {
  const FlagOutcome o = parseFlagSet(setWith(true), {"00:11:22:33:44:55", "--interface", "eth0", "-count=3",
                                                     "web-server", "-interface=以太网 2", "--", "-odd", "--json"});
  ASSERT_EQ(o.kind, FlagOutcome::Kind::Ok) << o.stderrText;
  EXPECT_EQ(o.values.operands, (Texts{"00:11:22:33:44:55", "web-server", "-odd", "--json"}));
  EXPECT_EQ(o.values.textLists.at("interface"), (Texts{"eth0", "以太网 2"}));
  EXPECT_EQ(o.values.texts.at("interface"), "以太网 2");  // the last one, as for every option
  EXPECT_EQ(o.values.integers.at("count"), 3);
  EXPECT_FALSE(o.values.booleans.count("json"));  // after "--": an operand
}

TEST(FlagParser, WithoutOperandsAStrayArgumentIsAnError) {
  for (const Texts& args : {Texts{"2"}, Texts{"--json", "2"}, Texts{"--", "2"}}) {
    const FlagOutcome o = parseFlagSet(setWith(false), args);
    EXPECT_EQ(o.kind, FlagOutcome::Kind::Error);
    EXPECT_EQ(o.stderrText, "unexpected argument \"2\"\n" + flagUsage(setWith(false)));
  }
  EXPECT_EQ(parseFlagSet(setWith(false), {"--json", "--"}).kind, FlagOutcome::Kind::Ok);
}

}  // namespace
}  // namespace netrouse
