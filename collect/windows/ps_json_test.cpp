#include "collect/windows/ps_json.h"

#include <chrono>

#include <gtest/gtest.h>

#include "tests/support/timing.h"

namespace netrouse {
namespace {

using Strings = std::vector<std::string>;

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + "\"x\"" + std::string(levels, ']');
}

TEST(ReadJSON, WhatTheLibraryCannotRepresent) {
  const struct {
    std::string raw;
    Strings strings;  // rawStringList of the text
  } cases[] = {
      // A number beyond the double range is an element of the wrong type.
      {R"(["x",1e400,"y",-1E999])", {"x", "y"}},
      {R"(["x",1e-400])", {"x"}},
      // Unpaired surrogates become U+FFFD; a pair stays one character.
      {R"(["a\ud800b"])", {"a\uFFFDb"}},
      {R"(["\udc00"])", {"\uFFFD"}},
      {R"(["\ud800\u0041"])", {"\uFFFDA"}},
      {R"(["\ud83d\ude00"])", {"\U0001F600"}},
      {R"(["\\ud800"])", {"\\ud800"}},  // an escaped backslash, not an escape
      // Invalid bytes count as U+FFFD.
      {"[\"a\xff\"]", {"a\uFFFD"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rawStringList(c.raw), c.strings) << c.raw;

  std::string edition;
  auto decoded = decodeRecord(R"({"Edition":1e400})", {{"Edition", &edition}});
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "cannot decode number into text field Edition");
  // A member no field reads may hold anything.
  EXPECT_TRUE(decodeRecord(R"({"Edition":"E","Order":1e999})", {{"Edition", &edition}}));
  EXPECT_EQ(edition, "E");
}

// The parser refuses deep nesting (util/json_parse_test.cpp); a record
// that holds it fails as a whole.
TEST(ReadJSON, DeepNestingFailsTheRecord) {
  const std::string deep = "{\"LastWake\":" + nested(100000) + "}";
  std::string raw;
  EXPECT_FALSE(decodeRecord(deep, {{"LastWake", nullptr, &raw}}));
}

TEST(ReadJSON, ManyMembersStayLinearAndTheLastOfARepeatedNameWins) {
  std::string big = "{";
  for (int i = 0; i < 300000; ++i) big += "\"k" + std::to_string(i) + "\":1,";
  big += "\"Name\":\"first\",\"name\":\"second\"}";
  std::string name;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(decodeRecord(big, {{"Name", &name}}));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            2.0 * testing::kTimeScale);
  EXPECT_EQ(name, "second");
  EXPECT_EQ(rawObjectList(R"([{"a":1,"a":2}])"), Strings{R"({"a":1,"a":2})"});
}

}  // namespace
}  // namespace netrouse
