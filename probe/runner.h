// The one way an external tool is started: search-path lookup, a fixed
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

// Makes PowerShell write UTF-8; it precedes every script, also those that
// set the encoding again themselves, so that every run starts the same way.
inline constexpr std::string_view kPowerShellPrefix =
    "[Console]::OutputEncoding=[Text.Encoding]::UTF8; ";

// powershell.exe -NoLogo -NoProfile -NonInteractive -Command <prefix+script>.
CommandResult runPowerShell(const CommandRunner& run, const std::string& script);

// A PowerShell single-quoted literal: every single-quote character (the
// apostrophe and U+2018 to U+201B) doubled, nothing else escaped.
std::string psQuote(std::string_view value);

// The literal for a -Name parameter that reads wildcard patterns (the
// NetAdapter cmdlets): [ ] * ? and the escape character ` each get a
// backtick first, so "LAN [Dock]" names that adapter and no other; then
// psQuote.
std::string psQuoteName(std::string_view value);

// Replaces the one "%s" of a script template with the quoted value: by
// psQuote, or by psQuoteName for a template whose %s is a -Name pattern.
std::string fillScript(std::string_view scriptTemplate, std::string_view value);
std::string fillNameScript(std::string_view scriptTemplate, std::string_view value);

}  // namespace netrouse
