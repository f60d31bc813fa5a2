// netrouse: finds out why a machine does not wake from a magic packet, or
// why one sent from it does not arrive. It only reads; it changes nothing.
#include "app/flags.h"
#include "app/run.h"
#include "report/utf8.h"
#include "sys/args.h"
#include "sys/console.h"
#include "sys/process.h"

int main(int argc, char** argv) {
  using namespace netrouse;
  prepareProcess();
  const Config config = parseFlags(programArguments(argc, argv));
  // Every text the program writes is valid UTF-8, whatever the tools
  // printed into the report.
  const Output output{[](std::string_view text) { writeStdout(toValidUtf8(text)); },
                      [](std::string_view text) { writeStderr(toValidUtf8(text)); }};
  return runDiagnosis(config, systemSources(), output);
}
