#include "collect/windows/powershell.h"

#include "util/utf8.h"

namespace netrouse {

CommandResult runPowerShell(const CommandRunner& run, const std::string& script,
                            const CommandOptions& options) {
  return run("powershell.exe",
             {"-NoLogo", "-NoProfile", "-NonInteractive", "-Command", std::string(kPowerShellPrefix) + script},
             options);
}

std::string psQuote(std::string_view value) {
  std::string out = "'";
  for (std::size_t i = 0; i < value.size();) {
    const Utf8Char c = decodeUtf8(value, i);
    const std::string_view bytes = value.substr(i, c.width);
    out.append(bytes);
    if (c.valid && (c.code == U'\'' || (c.code >= 0x2018 && c.code <= 0x201B))) out.append(bytes);
    i += c.width;
  }
  out += '\'';
  return out;
}

std::string psQuoteName(std::string_view value) {
  std::string escaped;
  for (char c : value) {
    if (c == '[' || c == ']' || c == '*' || c == '?' || c == '`') escaped += '`';
    escaped += c;
  }
  return psQuote(escaped);
}

namespace {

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
