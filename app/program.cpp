#include "app/program.h"

#include "app/flags.h"
#include "app/run.h"
#include "sys/args.h"
#include "sys/console.h"
#include "sys/program_start.h"
#include "util/utf8.h"

namespace netrouse {

int runProgram(int argc, char** argv, const Machine& machine) {
  startProgram(OnInterrupt::EndTools);
  const Config config = parseFlags(programArguments(argc, argv));
  // Every text the program writes is valid UTF-8, whatever the tools
  // printed into the report.
  const Output output{[](std::string_view text) { return writeStdoutReporting(toValidUtf8(text)); },
                      [](std::string_view text) { writeStderr(toValidUtf8(text)); }};
  return runDiagnosis(config, machine, output);
}

}  // namespace netrouse
