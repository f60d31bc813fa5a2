// Windows PowerShell as the Windows evidence starts it: the fixed
// switches, the UTF-8 prefix of every script, and the quoting that keeps
// an interface name one string literal.
#pragma once

#include <string>
#include <string_view>

#include "collect/windows/tool_runner.h"
#include "util/powershell_quote.h"

namespace netrouse {

// Keeps progress panes off (Windows PowerShell draws them into the shared
// console even when its output is redirected) and makes PowerShell write
// UTF-8; it precedes every script, also those that set either again
// themselves, so that every run starts the same way. Where the encoding
// cannot be set (Constrained Language Mode) the output comes in the
// console's code page, and the runner decodes it so.
inline constexpr std::string_view kPowerShellPrefix =
    "$ProgressPreference='SilentlyContinue'; [Console]::OutputEncoding=[Text.Encoding]::UTF8; ";

// powershell.exe -NoLogo -NoProfile -NonInteractive -Command <prefix+script>.
CommandResult runPowerShell(const CommandRunner& run, const std::string& script,
                            const CommandOptions& options = {});

// Replaces the one "%s" of a script template with the quoted value: by
// psQuote, or by psQuoteName for a template whose %s is a -Name pattern.
std::string fillScript(std::string_view scriptTemplate, std::string_view value);
std::string fillNameScript(std::string_view scriptTemplate, std::string_view value);

}  // namespace netrouse
