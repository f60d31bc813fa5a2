// netrouse: finds out why a machine does not wake from a magic packet, or
// why one sent from it does not arrive. It only reads; it changes nothing.
#include "app/flags.h"
#include "app/run.h"
#include "sys/args.h"
#include "sys/console.h"

int main(int argc, char** argv) {
  using namespace netrouse;
  const Config config = parseFlags(programArguments(argc, argv));
  return runDiagnosis(config, systemSources(), {writeStdout, writeStderr});
}
