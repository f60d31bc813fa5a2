/*
 * Checks that a pattern with one group yields its trimmed text, and that none or two groups yield
 * an empty string.
 */
#include "util/regex.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(FirstMatch, NeedsExactlyOneGroup) {
  EXPECT_EQ(firstMatch(boost::regex("a(b+)c"), "xxabbbc"), "bbb");
  EXPECT_EQ(firstMatch(boost::regex("a(b)(c)"), "abc"), "");
  EXPECT_EQ(firstMatch(boost::regex("abc"), "abc"), "");
  EXPECT_EQ(firstMatch(boost::regex("=(.*)"), "= \t v \t"), "v");
}

}  // namespace
}  // namespace netrouse
