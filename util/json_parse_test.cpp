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
