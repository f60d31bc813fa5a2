/*
 * Starts external tools and turns every outcome into a CommandResult, and builds the PowerShell
 * scripts that are run this way. A value is quoted by psQuote, placed in a template by fillScript
 * and passed on by runPowerShell through the runner it is given.
 */
#include "probe/runner.h"

#include "probe/unicode.h"
#include "sys/process.h"

namespace netrouse {

CommandResult runCommand(const std::string& name, const std::vector<std::string>& args) {
  auto path = findProgram(name);
  if (!path) return {"", "找不到命令 " + name};
  auto p = runProcess(*path, args, kCommandTimeLimit);
  if (!p) return {"", p.error() + ": " + p.error()};  // nothing printed, so the reason twice
  CommandResult result{std::string(trimSpace(p->out)), std::nullopt};
  if (p->exitCode == 0) return result;  // standard error is dropped
  const std::string runError = "exit status " + std::to_string(p->exitCode);
  std::string detail(trimSpace(p->err));
  // The most telling text wins: standard error, then standard output, then the status alone. Exit
  // code 2 with only "denied" on standard output gives "denied: exit status 2", and the output is
  // kept too.
  if (detail.empty()) detail = result.output;
  if (detail.empty()) detail = runError;
  result.error = detail + ": " + runError;
  return result;
}

CommandResult runPowerShell(const CommandRunner& run, const std::string& script) {
  return run("powershell.exe", {"-NoLogo", "-NoProfile", "-NonInteractive", "-Command",
                                std::string(kPowerShellPrefix) + script});
}

std::string psQuote(std::string_view value) {
  std::string out = "'";
  for (std::size_t i = 0; i < value.size();) {
    const Utf8Char c = decodeUtf8(value, i);
    const std::string_view bytes = value.substr(i, c.width);
    out.append(bytes);
    // PowerShell also ends a single-quoted literal at the curly quotes, so they are doubled like
    // the apostrophe: it's becomes 'it''s'.
    if (c.valid && (c.code == U'\'' || (c.code >= 0x2018 && c.code <= 0x201B))) out.append(bytes);
    i += c.width;
  }
  out += '\'';
  return out;
}

std::string fillScript(std::string_view scriptTemplate, std::string_view value) {
  std::string out(scriptTemplate);
  const auto pos = out.find("%s");
  if (pos != std::string::npos) out.replace(pos, 2, psQuote(value));
  return out;
}

}  // namespace netrouse
