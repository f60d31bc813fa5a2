// The run sequence after parsing: collect, inspect the target, write the
// report, and decide the exit status.
#pragma once

#include <functional>
#include <string_view>

#include "app/config.h"
#include "collect/sources.h"

namespace netrouse {

struct Output {
  std::function<void(std::string_view)> out;  // standard output
  std::function<void(std::string_view)> err;  // standard error
};

// Returns the exit status: 0, 1 (strict and a check failed) or 2 (the JSON
// document could not be built).
int runDiagnosis(const Config& config, const Sources& sources, const Output& output);

}  // namespace netrouse
