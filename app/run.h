// The run sequence after parsing, in one place: collect, judge, inspect
// the target (and send), render, and decide the exit status.
#pragma once

#include <functional>
#include <string_view>

#include "app/config.h"
#include "app/machine.h"

namespace netrouse {

struct Output {
  // Standard output: "" when all of the text was written, else why not.
  std::function<std::string(std::string_view)> out;
  std::function<void(std::string_view)> err;  // standard error
};

// Returns the exit status: 0, 1 (strict and a check failed), 2 (the JSON
// document could not be built) or 4 (the report could not be written
// whole: a full disk, a closed pipe).
int runDiagnosis(const Config& config, const Machine& machine, const Output& output);

}  // namespace netrouse
