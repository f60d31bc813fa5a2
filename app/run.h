// The run sequence after parsing, in one place: collect, judge, inspect
// the target (and send), render, and decide the exit status.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "app/config.h"
#include "app/machine.h"

namespace netrouse {

struct Output {
  // Standard output: "" when all of the text was written, else why not.
  std::function<std::string(std::string_view)> out;
  std::function<void(std::string_view)> err;  // standard error
};

// netrouse's exit statuses (its usage and the README's table). A JSON
// failure shares 2 with the command line, as the diagnosis's contract has it.
struct DiagnosisExit {
  static constexpr int Reported = 0;          // the report was written (and --strict found no failure)
  static constexpr int StrictFailed = 1;      // --strict, and a check failed
  static constexpr int UsageError = 2;        // the command line
  static constexpr int JSONFailed = 2;        // the JSON document could not be built
  static constexpr int ReportNotWritten = 4;  // standard output did not take the report whole
};

// Returns one of DiagnosisExit's statuses. `replayed`: the machine answers
// from saved evidence, which the report names.
int runDiagnosis(const Config& config, const Machine& machine, const Output& output,
                 const std::optional<ReplayedFrom>& replayed = std::nullopt);

}  // namespace netrouse
