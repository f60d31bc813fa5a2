// The command line: arguments separated by NUL bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "app/flags.h"

using namespace netrouse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  const auto p = parseFlagArgs(args);
  if (p.kind == FlagOutcomeKind::Help || p.kind == FlagOutcomeKind::Error) {
    const std::string usage = usageText();
    if (p.text.size() < usage.size() || p.text.compare(p.text.size() - usage.size(), usage.size(), usage) != 0) {
      __builtin_trap();  // every error and help ends with the usage text
    }
  }
  return 0;
}
