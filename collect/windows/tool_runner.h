// The one way an external tool is started: the system's own copy of it
// (System32 on Windows, never PATH), a fixed
// 4-second limit, separate capture of both output streams, and an error
// text built the same way for every failure.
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
  bool failed() const { return error.has_value(); }
  // The callers' usual test: the tool answered.
  bool answered() const { return !error || !output.empty(); }
};

using CommandRunner =
    std::function<CommandResult(const std::string& name, const std::vector<std::string>& args)>;

// Runs the program for real.
CommandResult runCommand(const std::string& name, const std::vector<std::string>& args);

}  // namespace netrouse
