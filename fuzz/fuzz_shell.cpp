// The shell reader on any text: it parses within its nesting bound, stops
// where it cannot go on, and a run of what it read ends within its budget
// with every write either known or named as doubtful.
#include <cstdint>
#include <string>

#include "collect/linux/shell_run.h"

using namespace netrouse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ShellScript script = parseShellScript(text);
  if (script.stop && script.stop->line < 1) __builtin_trap();
  // No files: a root that does not exist.
  const RootedFiles files("/nonexistent-netrouse-fuzz-root");
  ShellCall call;
  call.arguments = {"eth0", std::nullopt};
  call.environment = {{"IFACE", "eth0"}};
  for (const auto& w : scriptTextWrites(text, "/etc/x", call, files)) {
    const bool known = w.device && w.letters;
    if (!known && w.doubt == ShellDoubt::None && w.never == ShellNever::No) __builtin_trap();
  }
  return 0;
}
