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
  // Every text the program writes is valid UTF-8, whatever the tools
  // printed into the report.
  const Output output{[](std::string_view text) { return writeStdoutReporting(toValidUtf8(text)); },
                      [](std::string_view text) { writeStderr(toValidUtf8(text)); }};
  const CommandLine<Config> parsed = parseFlagArgs(programArguments(argc, argv));
  switch (parsed.kind) {
    case FlagOutcomeKind::Ok: break;
    case FlagOutcomeKind::Help: output.err(parsed.text); return DiagnosisExit::Reported;
    case FlagOutcomeKind::Version:
      if (const std::string failed = output.out(parsed.text); !failed.empty()) {
        output.err("netrouse: 版本信息没有完整写出：" + failed + "\n");
        return DiagnosisExit::ReportNotWritten;
      }
      return DiagnosisExit::Reported;
    case FlagOutcomeKind::Error: output.err(parsed.text); return DiagnosisExit::UsageError;
  }
  return runDiagnosis(parsed.config, machine, output);
}

}  // namespace netrouse
