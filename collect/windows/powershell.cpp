/*
 * Starts powershell.exe with fixed switches, the prefix and the script as one argument, and quotes
 * a value into a script template beforehand.
 */
#include "collect/windows/powershell.h"


namespace netrouse {

CommandResult runPowerShell(const CommandRunner& run, const std::string& script,
                            const CommandOptions& options) {
  return run("powershell.exe",
             {"-NoLogo", "-NoProfile", "-NonInteractive", "-Command", std::string(kPowerShellPrefix) + script},
             options);
}

namespace {

// Replaces the first %s only and does not scan the inserted text, so a %s inside the value stays.
// A template without one comes back unchanged.
std::string fillWith(std::string_view scriptTemplate, const std::string& literal) {
  std::string out(scriptTemplate);
  const auto pos = out.find("%s");
  if (pos != std::string::npos) out.replace(pos, 2, literal);
  return out;
}

}  // namespace

std::string fillScript(std::string_view scriptTemplate, std::string_view value) {
  return fillWith(scriptTemplate, psQuote(value));
}

std::string fillNameScript(std::string_view scriptTemplate, std::string_view value) {
  return fillWith(scriptTemplate, psQuoteName(value));
}

}  // namespace netrouse
