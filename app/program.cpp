#include "app/program.h"

#include "app/flags.h"
#include "app/run.h"
#include "report/utf8.h"
#include "sys/args.h"
#include "sys/console.h"
#include "sys/process.h"

namespace netrouse {

int runProgram(int argc, char** argv, const Platform& platform) {
  prepareProcess();
  const Config config = parseFlags(programArguments(argc, argv));
  // Every text the program writes is valid UTF-8, whatever the tools
  // printed into the report.
  const Output output{[](std::string_view text) { writeStdout(toValidUtf8(text)); },
                      [](std::string_view text) { writeStderr(toValidUtf8(text)); }};
  Sources sources = systemSources();
  sources.platform = &platform;
  return runDiagnosis(config, sources, output);
}

}  // namespace netrouse
