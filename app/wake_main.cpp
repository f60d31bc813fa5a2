// netrouse-wake: sends magic packets the way that reaches the machine and,
// asked to wait, watches until it answers. It sends only what the admin
// asks for and changes nothing on this machine.
#include <string>

#include "app/machine_wake.h"
#include "sys/args.h"
#include "sys/console.h"
#include "sys/program_start.h"
#include "util/utf8.h"

namespace {

using namespace netrouse;

// The progress line on a terminal: each replaces the last, "" clears it.
void showProgress(const std::string& text) {
  static std::size_t shown = 0;
  const std::size_t width = text.size();
  std::string line = "\r" + text;
  if (shown > width) line += std::string(shown - width, ' ') + "\r" + text;
  if (text.empty()) line += "\r";
  shown = width;
  writeStderr(toValidUtf8(line));
}

}  // namespace

int main(int argc, char** argv) {
  startProgram(OnInterrupt::SetFlag);
  WakeSystem system = machineWakeSystem(true);
  if (stderrIsConsole()) system.watch.progress = showProgress;
  return endProgram(runWake(programArguments(argc, argv), system));
}
