// Test support: a command runner that replays scripted results and keeps
// every call, so collectors are tested without processes.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collect/windows/powershell.h"

namespace netrouse::testing {

class ScriptedRunner {
 public:
  struct Call {
    std::string name;
    std::vector<std::string> args;
    std::chrono::milliseconds limit;
    // The script of a PowerShell call, without the encoding prefix.
    std::string script() const {
      return args.empty() ? "" : args.back().substr(kPowerShellPrefix.size());
    }
  };

  // The first rule whose tool name is `name` and whose arguments (joined
  // by blanks) contain `needle` answers; unanswered calls fail silently.
  ScriptedRunner& on(std::string name, std::string needle, CommandResult result) {
    rules_.push_back({std::move(name), std::move(needle), std::move(result)});
    return *this;
  }
  ScriptedRunner& onPowerShell(std::string needle, std::string output) {
    return on("powershell.exe", std::move(needle), {std::move(output), std::nullopt});
  }

  CommandRunner runner() {
    return [this](const std::string& name, const std::vector<std::string>& args, const CommandOptions& options) {
      calls.push_back({name, args, options.limit});
      std::string joined;
      for (const auto& a : args) joined += a + " ";
      for (const auto& r : rules_) {
        if (r.name == name && joined.find(r.needle) != std::string::npos) {
          // The output arrives as a real run gives it: in pieces that
          // need not end at line ends.
          if (options.onOutput) {
            const std::string_view out = r.result.output;
            for (std::size_t at = 0; at < out.size(); at += 7) options.onOutput(out.substr(at, 7));
          }
          return r.result;
        }
      }
      return CommandResult{"", "exit status 1: exit status 1"};
    };
  }

  std::vector<Call> calls;

 private:
  struct Rule {
    std::string name, needle;
    CommandResult result;
  };
  std::vector<Rule> rules_;
};

// A fixture file from tests/fixtures, as bytes.
std::string fixture(const std::string& name);

}  // namespace netrouse::testing
