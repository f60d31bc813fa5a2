/*
 * Checks globMatch for its results and for its running time. A table pairs patterns and texts with
 * the expected answer, covering stars, brackets, escapes and empty strings, and a second test
 * bounds the time spent on a pattern full of stars.
 */
#include "util/glob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace netrouse {
namespace {

TEST(Glob, Table) {
  const struct {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"*", "", true},
      {"*", "enp3s0", true},
      {"enp*", "enp3s0", true},
      {"enp*", "eth0", false},
      {"en?3s0", "enp3s0", true},
      {"en?3s0", "en3s0", false},
      {"eth[0-9]", "eth7", true},
      {"eth[0-9]", "ethx", false},
      {"eth[!0-9]", "ethx", true},
      {"eth[^0-9]", "eth1", false},
      {"e1000*", "e1000e", true},
      {"*s0", "enp3s0", true},
      {"*s0", "enp3s1", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"[", "[", true},  // an unclosed bracket stands for itself
      {"[]]", "]", true},
      {"", "", true},
      {"", "x", false},
      {"enp3s0", "ENP3S0", false},  // case counts
  };
  for (const auto& c : cases) EXPECT_EQ(globMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST(Glob, ManyStarsStayFast) {
  // The text has no 'b', so the match must fail after trying each position. Resuming only from the
  // last star keeps this to one pass over the text; backtracking through all 2000 stars would
  // overrun the limit.
  const std::string pattern = std::string(2000, '*') + "b";
  const std::string text(20000, 'a');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(globMatch(pattern, text));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace netrouse
