// The one way an external tool is started: the system's own copy of it
// (System32 on Windows, never PATH), a time limit (4 seconds unless the
// caller gives another), separate capture of both output streams, and an
// error text built the same way for every failure.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netrouse {

inline constexpr std::chrono::milliseconds kCommandTimeLimit{4000};

struct CommandResult {
  std::string output;                // standard output, trimmed; also on failure
  std::optional<std::string> error;  // absent on success
  bool timedOut = false;             // the time limit ended it (error says so too)
  bool failed() const { return error.has_value(); }
  // The callers' usual test: the tool answered.
  bool answered() const { return !error || !output.empty(); }
};

struct CommandOptions {
  std::chrono::milliseconds limit = kCommandTimeLimit;
  // Each piece of standard output as it arrives, for a run long enough to
  // show its progress; may be empty.
  std::function<void(std::string_view)> onOutput;
};

using CommandRunner = std::function<CommandResult(const std::string& name, const std::vector<std::string>& args,
                                                  const CommandOptions& options)>;

// Runs the program for real.
CommandResult runCommand(const std::string& name, const std::vector<std::string>& args,
                         const CommandOptions& options = {});

}  // namespace netrouse
