#include "collect/windows/tool_runner.h"

#include "util/unicode.h"
#include "sys/process.h"

namespace netrouse {

namespace {

// One leading UTF-8 byte-order mark (PowerShell's UTF-8 writes one) and the
// surrounding white space go, in place: the output is not copied again.
void cleanOutput(std::string& text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  const std::string_view trimmed = trimSpace(text);
  const std::size_t begin = static_cast<std::size_t>(trimmed.data() - text.data());
  text.resize(begin + trimmed.size());
  text.erase(0, begin);
}

}  // namespace

CommandResult runCommand(const std::string& name, const std::vector<std::string>& args,
                         const CommandOptions& commandOptions) {
  auto path = systemToolPath(name);
  if (!path) return {"", "找不到命令 " + name};
  RunOptions options;
  if (name == "powershell.exe") {
    // Started from PowerShell 7, Windows PowerShell would inherit its
    // module path, load the 7.x modules and fail on basic cmdlets.
    options.withoutEnvironment = {"PSModulePath"};
    // Made to write UTF-8, unless its language mode forbids switching.
    options.encoding = OutputEncoding::Utf8OrConsoleCodePage;
  } else {
    // Only PowerShell is made to write UTF-8; the other tools write in
    // the console's code page.
    options.encoding = OutputEncoding::ConsoleCodePage;
  }
  options.onOutput = commandOptions.onOutput;
  auto p = runProcess(*path, args, commandOptions.limit, options);
  if (!p) return {"", p.error() + ": " + p.error()};  // nothing printed, so the reason twice
  cleanOutput(p->out);
  cleanOutput(p->err);
  CommandResult result{std::move(p->out), std::nullopt};
  if (p->timedOut) {
    // What it printed before the limit stays: a long run's earlier parts count.
    result.timedOut = true;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(commandOptions.limit).count();
    result.error = name + " 超过 " + std::to_string(seconds) + " 秒仍未结束，已终止";
    return result;
  }
  if (p->exitCode == 0) return result;  // standard error is dropped
  const std::string runError = "exit status " + std::to_string(p->exitCode);
  std::string detail = std::move(p->err);
  if (detail.empty()) detail = result.output;
  if (detail.empty()) detail = runError;
  result.error = detail + ": " + runError;
  return result;
}

}  // namespace netrouse
