/*
 * Pins down the edge cases of the splitting, joining and matching helpers: empty input, separators
 * at the ends, and which line wins when several match.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(SplitAndJoin, WordsLinesAndSeparators) {
  // A mixed run such as "\r\n\f" separates words once.
  EXPECT_EQ(splitWords(" \ta  b\r\n\fc "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(splitWords(""), std::vector<std::string>{});
  EXPECT_EQ(splitWords(" \t\n"), std::vector<std::string>{});
  // Lists of names in a configuration or an option (--targets a,b).
  EXPECT_EQ(commaList("a, b,,c ,"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(commaList(" , "), std::vector<std::string>{});
  // Unlike splitWords, splitLines keeps empty lines and the carriage return.
  EXPECT_EQ(splitLines("a\r\nb\n\nc"), (std::vector<std::string_view>{"a\r", "b", "", "c"}));
  // Empty text is one empty line, not none.
  EXPECT_EQ(splitLines(""), (std::vector<std::string_view>{""}));
  EXPECT_EQ(splitLines("a\n"), (std::vector<std::string_view>{"a", ""}));
  EXPECT_EQ(joinTexts({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(joinTexts({}, ", "), "");
  // Two empty items still have one separator between them.
  EXPECT_EQ(joinTexts({"", ""}, "|"), "|");
}

TEST(MatchingLine, WholeLinesOnlyFirstLineWins) {
  const std::vector<std::string> lines = {"Intel(R) Ethernet Connection",
                                          "Realtek PCIe GbE Family Controller",
                                          "Intel(R) I211 Gigabit Network Connection #2",
                                          " ethernet\r"};
  // A name inside another adapter's line is not that adapter.
  EXPECT_EQ(matchingLine(lines, {"Ethernet"}), "ethernet");
  // The line ends in "#2", so the shorter key does not equal it.
  EXPECT_EQ(matchingLine(lines, {"Intel(R) I211 Gigabit Network Connection"}), "");
  // "ETHERNET" is the first key, but the line it matches is the last; the Realtek line comes
  // earlier and wins.
  EXPECT_EQ(matchingLine(lines, {"ETHERNET", "realtek pcie gbe family controller"}),
            "Realtek PCIe GbE Family Controller");
  // Case folding covers Ä as well, and the line's own spelling comes back without the blanks
  // around it.
  EXPECT_EQ(matchingLine({"  ÄTHERNET card  "}, {"äthernet card"}), "ÄTHERNET card");
  EXPECT_EQ(matchingLine(lines, {}), "");
  // An empty key is passed over, so the result is the same as with no keys.
  EXPECT_EQ(matchingLine(lines, {""}), "");
  EXPECT_EQ(matchingLine({}, {"x"}), "");
}

}  // namespace
}  // namespace netrouse
