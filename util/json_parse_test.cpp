#include "util/json_parse.h"

#include <gtest/gtest.h>

#include "util/utf8.h"

namespace netrouse {
namespace {

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + "\"x\"" + std::string(levels, ']');
}

TEST(ReadJSON, NestingIsBoundedBeforeAnyWalk) {
  EXPECT_TRUE(parseJSON(nested(512)));
  const std::string deep = "{\"LastWake\":" + nested(100000) + "}";
  for (const std::string& text : {nested(513), deep}) {
    auto parsed = parseJSON(text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), "JSON 嵌套超过 512 层");
  }
  // Brackets inside strings are text.
  EXPECT_TRUE(parseJSON("[\"" + std::string(100000, '[') + "\"]"));
}

// The tree is bounded whatever the shape: many small values stop at a
// million, well before memory runs short.
TEST(ReadJSON, TheNumberOfValuesIsBounded) {
  std::string many = "[";
  for (int i = 0; i < 1000000; ++i) many += "[],";
  many += "[]]";
  auto parsed = parseJSON(many);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "JSON 的值超过 1000000 个，不再读下去");
  std::string fits = "[";
  for (int i = 0; i < 1000; ++i) fits += "{\"a\":[1,2,3]},";
  EXPECT_TRUE(parseJSON(fits + "{}]"));
}

TEST(ReadJSON, SyntaxErrorsAreOurOwnWords) {
  // A warning printed before the document: the library would quote half
  // of the Chinese character it stopped at.
  for (const std::string text : {"警告 {}", "{\"a\":", "{} {}", "\xe8"}) {
    auto parsed = parseJSON(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_TRUE(isValidUtf8(parsed.error())) << parsed.error();
    EXPECT_EQ(parsed.error().rfind("不是合法的 JSON", 0), 0u) << parsed.error();
  }
}

}  // namespace
}  // namespace netrouse
