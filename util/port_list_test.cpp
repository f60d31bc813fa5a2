/*
 * Checks which lists parsePortList takes, which of its two messages a bad one gets, and that
 * portListText writes what it can read back.
 */
#include "util/port_list.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(PortList, Cases) {
  using Ports = std::vector<std::uint16_t>;
  EXPECT_EQ(parsePortList("9"), Ports{9});
  // The second 9 is dropped and the first keeps its place.
  EXPECT_EQ(parsePortList("9,7,9,65535,1"), (Ports{9, 7, 65535, 1}));
  EXPECT_EQ(parsePortList("0009"), Ports{9});
  // "123456" fails on its length, before its value is known, so it gets the syntax message;
  // "99999" below reaches the range check.
  for (const char* bad : {"", ",", "7,", ",7", "7,,9", "x", "-1", "+9", " 9", "123456"}) {
    ASSERT_FALSE(parsePortList(bad)) << bad;
    EXPECT_STREQ(parsePortList(bad).error(), "端口须是十进制数，多个端口用逗号分隔") << bad;
  }
  // One bad item fails the whole list, even after a good 7.
  for (const char* range : {"0", "65536", "99999", "7,0"}) {
    ASSERT_FALSE(parsePortList(range)) << range;
    EXPECT_STREQ(parsePortList(range).error(), "端口须在 1 到 65535 之间") << range;
  }
}

// The text reads back as the list it came from.
TEST(PortList, Text) {
  EXPECT_EQ(portListText({}, ","), "");
  EXPECT_EQ(portListText({9}, ","), "9");
  EXPECT_EQ(portListText({7, 9, 40000}, ","), "7,9,40000");
  EXPECT_EQ(portListText({9, 7}, "、"), "9、7");
  EXPECT_EQ(parsePortList(portListText({65535, 1, 9}, ",")), (std::vector<std::uint16_t>{65535, 1, 9}));
}

}  // namespace
}  // namespace netrouse
