/*
 * Pins down the exact command line that runPowerShell builds, once with the real runner starting a
 * substitute powershell.exe and once with a fake runner, and then the quoting that the script
 * templates rely on.
 */
#include "collect/windows/powershell.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/tool_dir.h"

namespace netrouse {
namespace {

using nlohmann::json;
using testing::ToolDir;

TEST(RunPowerShell, FixedSwitchesAndPrefix) {
  ToolDir tools;
  // The nested braces make an array holding one object, [{"echo_args":true}].
  tools.add("powershell.exe", json::array({{{"echo_args", true}}}));
  CommandResult r = runPowerShell(runCommand, "Get-Date");
  ASSERT_FALSE(r.error);
  EXPECT_EQ(json::parse(r.output).get<std::vector<std::string>>(),
            (std::vector<std::string>{"-NoLogo", "-NoProfile", "-NonInteractive", "-Command",
                                      "$ProgressPreference='SilentlyContinue'; "
                                      "[Console]::OutputEncoding=[Text.Encoding]::UTF8; Get-Date"}));
  // The first statement takes 40 bytes and the second 49, each with its semicolon and blank.
  EXPECT_EQ(kPowerShellPrefix.size(), 89u);
}

TEST(RunPowerShell, ScriptedRunnerSeesTheSameCall) {
  std::string name;
  std::vector<std::string> seen;
  CommandRunner fake = [&](const std::string& n, const std::vector<std::string>& a, const CommandOptions&) {
    name = n;
    seen = a;
    return CommandResult{"out", std::nullopt};
  };
  EXPECT_EQ(runPowerShell(fake, "a\nb").output, "out");
  EXPECT_EQ(name, "powershell.exe");
  ASSERT_EQ(seen.size(), 5u);
  // The line break reaches the runner unchanged, within the fifth argument.
  EXPECT_EQ(seen[4], std::string(kPowerShellPrefix) + "a\nb");
}

// PowerShell also accepts the curly single quotes U+2018 to U+201B as string delimiters, so each
// is doubled like the plain one. Double quotes, $( ) and the backtick have no effect inside a
// single-quoted literal and stay as they are.
TEST(PsQuote, DoublesEverySingleQuoteCharacter) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Ethernet 2", "'Ethernet 2'"},
      {"Bob's NIC", "'Bob''s NIC'"},
      {"", "''"},
      {"$(Remove-Item x) \"q\" `n", "'$(Remove-Item x) \"q\" `n'"},
      {"a\u2018b\u2019c\u201ad\u201be", "'a\u2018\u2018b\u2019\u2019c\u201a\u201ad\u201b\u201be'"},
      {"\u201cdouble\u201d", "'\u201cdouble\u201d'"},
      {"以太网'", "'以太网'''"},
  };
  for (const auto& c : cases) EXPECT_EQ(psQuote(c.in), c.out) << c.in;
  EXPECT_EQ(fillScript("Get-X -Name %s; y", "a'b"), "Get-X -Name 'a''b'; y");
  // -Name patterns: the wildcard characters and the backtick are escaped.
  const struct {
    const char* in;
    const char* out;
  } names[] = {
      {"Ethernet 2", "'Ethernet 2'"},
      {"LAN [Dock]", "'LAN `[Dock`]'"},
      {"a*b?c", "'a`*b`?c'"},
      {"x`y", "'x``y'"},
      {"Bob's [1]", "'Bob''s `[1`]'"},
  };
  // The last case needs both steps: the quote is doubled for the literal, and the brackets get a
  // backtick for the pattern.
  for (const auto& c : names) EXPECT_EQ(psQuoteName(c.in), c.out) << c.in;
  EXPECT_EQ(fillNameScript("Get-X -Name %s", "a*"), "Get-X -Name 'a`*'");
}

}  // namespace
}  // namespace netrouse
