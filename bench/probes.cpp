// Each probe over 10 MB of hostile text (long runs of blanks, no line end,
// labels without values): the slowest shape per probe, in seconds.
// Usage: bench_probes [MEGABYTES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/probe_suite.h"

int main(int argc, char** argv) {
  using namespace netrouse::testing;
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
  const auto texts = hostileTexts(megabytes << 20);
  std::printf("| probe | slowest shape | seconds |\n|---|---|---|\n");
  for (const auto& probe : allProbes()) {
    double worst = 0;
    std::string worstName;
    for (const auto& text : texts) {
      const auto start = std::chrono::steady_clock::now();
      probe.run(text.text);
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (took >= worst) {
        worst = took;
        worstName = text.name;
      }
    }
    std::printf("| %s | %s | %.3f |\n", probe.name.c_str(), worstName.c_str(), worst);
  }
  return 0;
}
