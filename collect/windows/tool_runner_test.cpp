#include "collect/windows/tool_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sys/process.h"
#include "tests/support/tool_dir.h"

namespace netrouse {
namespace {

using netrouse::testing::ToolDir;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(RunCommand, NotFoundStartsNothing) {
  ToolDir tools;
  CommandResult r = runCommand("netrouse-no-such-tool", {"x"});
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.error, "找不到命令 netrouse-no-such-tool");
}

TEST(RunCommand, ExitStatusAndErrorText) {
  ToolDir tools;
  const struct {
    json rule;
    std::string output;
    std::optional<std::string> error;
  } cases[] = {
      {{{"stdout", "  partial \n"}, {"stderr", "boom\r\n"}, {"exit", 1}}, "partial",
       "boom: exit status 1"},
      {{{"stdout", "x"}, {"exit", 2}}, "x", "x: exit status 2"},
      {{{"exit", 1}}, "", "exit status 1: exit status 1"},
      {{{"stdout", "\u3000ok\u3000"}, {"stderr", "ignored warning"}, {"exit", 0}}, "ok",
       std::nullopt},
      {{{"stdout", "a\r\nb\r\n"}, {"exit", 0}}, "a\r\nb", std::nullopt},
      {{{"exit", 255}}, "", "exit status 255: exit status 255"},
#ifdef _WIN32
      // 259 is also STILL_ACTIVE: a child that really exited with it did.
      {{{"exit", 259}}, "", "exit status 259: exit status 259"},
#endif
  };
  int n = 0;
  const auto start = Clock::now();
  for (const auto& c : cases) {
    const std::string tool = "tool" + std::to_string(n++);
    tools.add(tool, json::array({c.rule}));
    CommandResult r = runCommand(tool, {});
    EXPECT_EQ(r.output, c.output) << tool;
    EXPECT_EQ(r.error, c.error) << tool;
  }
  // A tool that has exited and closed its output costs no waiting.
  EXPECT_LT(secondsSince(start), 5.0);  // one drain bound each would be six seconds
}

TEST(RunCommand, ArgumentsArriveUnchanged) {
  ToolDir tools;
  tools.add("echo", json::array({{{"echo_args", true}}}));
  const std::vector<std::string> args = {
      "plain", "with blank", "tab\there", "quote\"inside", "\"quoted\"", "trailing\\",
      "trailing blank\\", "back\\\\\"slash", "", "以太网 2", "'single'", "new\nline", "$x;`y"};
  CommandResult r = runCommand("echo", args);
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(json::parse(r.output).get<std::vector<std::string>>(), args);
}

TEST(RunCommand, OutputBeyondTheLimitIsReadAndDropped) {
  ToolDir tools;
  // 10 MB: more than is kept, and the child must still run to its end.
  tools.add("big", json::array({{{"stdout", std::string(999, 'x') + "y"}, {"repeat", 10000},
                                 {"stderr", std::string(100000, 'e')}, {"exit", 3}}}));
  CommandResult r = runCommand("big", {});
  ASSERT_EQ(r.output.size(), kOutputLimit);
  EXPECT_EQ(r.output.substr(995, 10), "xxxxyxxxxx");
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->substr(r.error->size() - 16), "e: exit status 3");
}

TEST(RunCommand, OneLeadingByteOrderMarkGoes) {
  ToolDir tools;  // PowerShell's UTF-8 output may begin with one
  tools.add("powershell.exe",
            json::array({{{"match", "one"}, {"stdout", "\xEF\xBB\xBF [1]\r\n"}},
                         {{"match", "two"}, {"stdout", "\xEF\xBB\xBF\xEF\xBB\xBF{}"}}}));
  EXPECT_EQ(runCommand("powershell.exe", {"one"}).output, "[1]");
  EXPECT_EQ(runCommand("powershell.exe", {"two"}).output, "\xEF\xBB\xBF{}");
}

TEST(RunCommand, TimeLimitKeepsPartialOutput) {
  ToolDir tools;
  tools.add("slow", json::array({{{"stdout", "partial"}, {"sleep_ms", 20000}}}));
  const auto start = Clock::now();
  CommandResult r = runCommand("slow", {});
  const double took = secondsSince(start);
  EXPECT_GE(took, 3.9);
  EXPECT_LT(took, 4.5);  // the 4-second limit, and no more
  EXPECT_EQ(r.output, "partial");
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.error, "slow 超过 4 秒仍未结束，已终止");
}

// A long run given its own limit shows what it printed while it still runs.
TEST(RunCommand, GivenLimitAndOutputAsItArrives) {
  ToolDir tools;
  tools.add("slow", json::array({{{"stdout", "first section\n"}, {"sleep_ms", 20000}}}));
  std::string seen;
  double seenAfter = -1;
  const auto start = Clock::now();
  CommandOptions options;
  options.limit = std::chrono::milliseconds(2000);
  options.onOutput = [&](std::string_view piece) {
    seen += piece;
    if (seenAfter < 0) seenAfter = secondsSince(start);
  };
  CommandResult r = runCommand("slow", {}, options);
  EXPECT_GE(secondsSince(start), 1.9);
  EXPECT_GE(seenAfter, 0.0);
  EXPECT_LT(seenAfter, 1.9);  // before the limit ended it
  EXPECT_NE(seen.find("first section"), std::string::npos);
  EXPECT_EQ(r.output, "first section");
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.error, "slow 超过 2 秒仍未结束，已终止");
}

TEST(RunCommand, GrandchildHoldingPipesCannotHangTheRun) {
  // The grandchild leaves a file behind if it lives to the end of its
  // sleep: ending the tool's whole process tree means none appears.
  ToolDir tools;
  const std::string early = (tools.path() / "early-survivor").string();
  const std::string late = (tools.path() / "late-survivor").string();
  tools.add("spawner", json::array({{{"stdout", "started"}, {"grandchild_ms", 3000},
                                     {"grandchild_file", early}}}));
  auto start = Clock::now();
  CommandResult r = runCommand("spawner", {});
  EXPECT_LT(secondsSince(start), 2.5);  // exited at once; bounded drain
  EXPECT_EQ(r.output, "started");
  EXPECT_FALSE(r.error);

  tools.add("slowspawner", json::array({{{"stdout", "s"}, {"grandchild_ms", 6000},
                                         {"grandchild_file", late}, {"sleep_ms", 20000}}}));
  auto slowStart = Clock::now();
  r = runCommand("slowspawner", {});
  // The time limit ends the whole tree at once: nothing is left holding
  // the pipes for the drain bound to wait out.
  EXPECT_LT(secondsSince(slowStart), 4.5);
  EXPECT_EQ(r.error, "slowspawner 超过 4 秒仍未结束，已终止");

  std::this_thread::sleep_until(slowStart + std::chrono::milliseconds(7000));  // past both sleeps
  EXPECT_FALSE(std::filesystem::exists(early));
  EXPECT_FALSE(std::filesystem::exists(late));
}

TEST(RunCommand, PowerShellDoesNotInheritPSModulePath) {
  // Started from PowerShell 7, Windows PowerShell would load 7.x modules
  // from the inherited module path; every other variable still reaches it.
  ToolDir tools;
  for (const char* tool : {"powershell.exe", "powercfg"}) {
    tools.add(tool, json::array({{{"match", "module"}, {"env", "PSModulePath"}},
                                 {{"match", "other"}, {"env", "NETROUSE_PROBE"}}}));
  }
  netrouse::testing::setEnv("PSModulePath", "C:\\Program Files\\PowerShell\\7\\Modules");
  netrouse::testing::setEnv("NETROUSE_PROBE", "kept");
  EXPECT_EQ(runCommand("powershell.exe", {"module"}).output, "<unset>");
  EXPECT_EQ(runCommand("powershell.exe", {"other"}).output, "kept");
  EXPECT_EQ(runCommand("powercfg", {"module"}).output, "C:\\Program Files\\PowerShell\\7\\Modules");
  netrouse::testing::unsetEnv("PSModulePath");
  netrouse::testing::unsetEnv("NETROUSE_PROBE");
}

#ifdef _WIN32
}  // namespace
}  // namespace netrouse

#include <windows.h>

namespace netrouse {
namespace {

// A stand-in copied into a folder of the test's own, outside System32.
void placeStandIn(const std::filesystem::path& folder, const std::string& name, const json& rules) {
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(netrouse::testing::testBinaryDir() / "standin.exe", folder / (name + ".exe"),
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(folder / (name + ".json"), std::ios::binary) << json{{"rules", rules}}.dump();
}

// The tools are the system's own: a program of the same name on PATH or
// in the current folder is never started, even when System32 has none.
TEST(RunCommand, OnlySystem32IsSearched) {
  ToolDir tools;  // System32 holds no powercfg under Wine
  const auto folder = tools.path() / "on path";
  placeStandIn(folder, "powercfg", json::array({{{"stdout", "planted"}}}));
  const auto oldCwd = std::filesystem::current_path();
  const auto oldPath = netrouse::testing::getEnv("PATH");
  std::filesystem::current_path(folder);
  netrouse::testing::setEnv("PATH", folder.string() + ";.");
  CommandResult r = runCommand("powercfg", {});
  std::filesystem::current_path(oldCwd);
  netrouse::testing::setEnv("PATH", oldPath.value_or(""));
  EXPECT_EQ(r.error, "找不到命令 powercfg");
  EXPECT_EQ(r.output, "");
  EXPECT_FALSE(std::filesystem::exists(folder / "standin.log"));
  // Placed in System32, the same stand-in runs.
  tools.add("powercfg", json::array({{{"stdout", "system"}}}));
  EXPECT_EQ(runCommand("powercfg", {}).output, "system");
}

// The PATH search itself, which only the test build's tool lookup uses.
TEST(FindProgram, CurrentDirectoryAndQuotedEntries) {
  ToolDir tools;
  const auto onPath = tools.path() / "on path";
  const auto cwd = tools.path() / "cwd";
  placeStandIn(cwd, "cwdtool", json::array());
  const auto oldCwd = std::filesystem::current_path();
  const auto oldPath = netrouse::testing::getEnv("PATH");
  std::filesystem::current_path(cwd);
  netrouse::testing::setEnv("PATH", onPath.string() + ";.");
  EXPECT_EQ(findProgram("cwdtool"), std::nullopt);
  // A same-named program elsewhere on PATH is refused as well.
  placeStandIn(onPath, "cwdtool", json::array());
  EXPECT_EQ(findProgram("cwdtool"), std::nullopt);
  std::filesystem::current_path(oldCwd);
  EXPECT_NE(findProgram("cwdtool"), std::nullopt);  // away from that folder
  const auto semi = tools.path() / "tools;more";
  placeStandIn(semi, "semi", json::array());
  netrouse::testing::setEnv("PATH", "C:\\nowhere;\"" + semi.string() + "\"");
  EXPECT_NE(findProgram("semi"), std::nullopt);
  netrouse::testing::setEnv("PATH", oldPath.value_or(""));
}

TEST(RunCommand, ConsoleToolsAreReadInTheirCodePage) {
  ToolDir tools;  // the Windows tests run with the Chinese code page, 936
  // "蓝牙设备(个人区域网)" in GBK, as powercfg prints a localised device name.
  tools.add("powercfg", json::array({{{"stdout_hex",
                                       "c0b6d1c0c9e8b1b828b8f6c8cbc7f8d3f2cdf829"}}}));
  EXPECT_EQ(runCommand("powercfg", {}).output, "蓝牙设备(个人区域网)");
  // PowerShell is made to write UTF-8 and is read as such.
  tools.add("powershell.exe", json::array({{{"stdout", "蓝牙设备"}}}));
  EXPECT_EQ(runCommand("powershell.exe", {}).output, "蓝牙设备");
  // Where it cannot switch (Constrained Language Mode) it writes in the
  // code page, and is read so rather than garbled.
  tools.add("powershell.exe", json::array({{{"stdout_hex", "c0b6d1c0c9e8b1b828b8f6c8cbc7f8d3f2cdf829"}}}));
  EXPECT_EQ(runCommand("powershell.exe", {}).output, "蓝牙设备(个人区域网)");
}

TEST(RunCommand, WithoutAConsoleToolsGetAHiddenOne) {
  // Started from a service or a scheduled task, the program has no
  // console; each tool then gets one without a window (no flashing
  // windows, and PowerShell can still switch its output to UTF-8).
  if (GetConsoleOutputCP() != 0) GTEST_SKIP() << "this process has a console";
  ToolDir tools;
  tools.add("powercfg", json::array({{{"console_report", true}}}));
  EXPECT_EQ(runCommand("powercfg", {}).output, "console=1 window=0");
}

TEST(RunCommand, StartErrorsNameTheProgram) {
  ToolDir tools;
  tools.add("powercfg", json::array());
  // Replaced by a file that is no program.
  std::ofstream(systemToolPath("powercfg").value(), std::ios::binary | std::ios::trunc) << "not a program\r\n";
  CommandResult r = runCommand("powercfg", {});
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->find("%1"), std::string::npos) << *r.error;
  EXPECT_NE(r.error->find("powercfg.exe"), std::string::npos) << *r.error;
}
#endif

}  // namespace
}  // namespace netrouse
