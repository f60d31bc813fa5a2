// Test support: every probe the program runs over tool output, and texts
// shaped to make a backtracking matcher go quadratic (long runs of blanks,
// no line end, labels without values). Shared by the unit test that bounds
// their time and by the probe benchmark.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace netrouse::testing {

struct NamedProbe {
  std::string name;
  std::function<void(std::string_view)> run;
};

struct NamedText {
  std::string name;
  std::string text;
};

std::vector<NamedProbe> allProbes();
std::vector<NamedText> hostileTexts(std::size_t size);

}  // namespace netrouse::testing
