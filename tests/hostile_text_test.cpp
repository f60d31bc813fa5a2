// Every probe stays linear in its input: texts of a few megabytes shaped
// to make a backtracking matcher take hours each take a fraction of a
// second. (make bench runs the same on 10 MB and prints the times.)
#include <chrono>

#include <gtest/gtest.h>

#include "tests/support/probe_suite.h"
#include "tests/support/timing.h"

namespace netrouse {
namespace {

TEST(HostileText, EveryProbeIsLinear) {
  const auto texts = testing::hostileTexts(std::size_t{2} << 20);
  for (const auto& probe : testing::allProbes()) {
    for (const auto& text : texts) {
      const auto start = std::chrono::steady_clock::now();
      probe.run(text.text);
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_LT(took, 1.0 * testing::kTimeScale) << probe.name << " on " << text.name;
    }
  }
}

}  // namespace
}  // namespace netrouse
