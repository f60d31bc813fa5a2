// The real program, run with stand-ins for the Windows tools first on PATH.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "util/utf8.h"
#include "tests/support/scripted_runner.h"
#include "tests/support/tool_dir.h"

namespace netrouse {
namespace {

using nlohmann::json;
using testing::fixture;
using testing::ToolDir;

using testing::runNetrouse;
using testing::ProgramRun;

json rule(const std::string& match, const std::string& out, int exit = 0) {
  return {{"match", match}, {"stdout", out}, {"exit", exit}};
}

// What only the inventory script holds: the stand-in answers it alone.
const char* const kInventory = "Out-Section 'vendor-settings'";

TEST(EndToEnd, InventoryGatewayAndVLANOfTheLoopback) {
  ToolDir tools;
  tools.add("powershell.exe",
            json::array({rule(kInventory, fixture("inventory.txt")),
                         rule("Get-NetIPConfiguration -InterfaceAlias 'lo'", "127.0.0.254\r\n"),
                         rule("", "", 1)}));
  ProgramRun r = runNetrouse({"--json", "--interface", "lo"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no console here: no progress either
  json doc = json::parse(r.out);
  EXPECT_EQ(doc["host"]["kernel"], "10.0.19045 (build 19045)");
  EXPECT_EQ(doc["host"]["edition"], "Microsoft Windows 10 Enterprise");
  EXPECT_EQ(doc["host"]["build"], "19045");
  EXPECT_EQ(doc["windows"]["secure_boot"], "False");
  EXPECT_EQ(doc["windows"]["adapters"][0]["name"], "Ethernet 2");
  EXPECT_EQ(doc["windows"]["wake_programmable"].size(), 2u);
  EXPECT_FALSE(doc["windows"].contains("notes"));
  EXPECT_EQ(doc["firmware"]["vendor"], "Dell Inc.");
  EXPECT_EQ(doc["firmware"]["release_date"], "2023-09-12");
  ASSERT_EQ(doc["interfaces"].size(), 1u);
  const json& lo = doc["interfaces"][0];
  EXPECT_EQ(lo["name"], "lo");
  // The gateway comes from the system's own list, where the loopback has
  // none; the stand-in's answer is never asked for.
  EXPECT_FALSE(lo.contains("gateway"));
  // No adapter row names the loopback: nothing to ask PowerShell about it.
  EXPECT_EQ(lo["vlan"], json::parse(R"({"detected": false,
      "note": "未从本机接口得到 VLAN ID；请核对交换机端口的 access/native VLAN 或 VLAN relay。"})"));
  EXPECT_EQ(lo["wake"]["source"], "loopback");

  // One PowerShell start in all: the inventory.
  std::vector<std::vector<std::string>> calls = tools.log();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0][0], "powershell");
  EXPECT_NE(calls[0].back().find(kInventory), std::string::npos);
}

// Output no tool should print, but some do: the run still ends with a
// report, and what can be read is read.
TEST(EndToEnd, ToolOutputBeyondWhatJSONRepresents) {
  ToolDir tools;
  // A byte-order mark first; a member beyond the double range and a lone
  // surrogate in a list; vendor values that only look like "no" and "on"
  // as substrings.
  const std::string output =
      "\xEF\xBB\xBF"
      R"({"Section":"system","Edition":"Microsoft Windows 11 Pro","Version":"10.0.22631"})" "\r\n"
      R"({"Section":"power","SleepStates":{"Lines":["x",1e400,"\ud800y"],"Exit":0}})" "\r\n"
      R"({"Section":"vendor-settings","Settings":[)"
      R"({"Class":"root\\hpq\\HP_BIOSSetting","Name":"WakeOnLAN","Value":"LanOnly","Order":1e999,"Status":"disabled"},)"
      R"({"Class":"root\\hpq\\HP_BIOSSetting","Name":"Wake Up Event","Value":"Unknown"},)"
      R"({"Class":"root\\hpq\\HP_BIOSSetting","Name":"Deep Sleep","Value":"Normal"},)"
      R"({"Class":"root\\hpq\\HP_BIOSSetting","Name":"Wake on LAN","Value":"Disabled"}]})";
  tools.add("powershell.exe", json::array({rule(kInventory, output), rule("", "", 1)}));
  ProgramRun r = runNetrouse({"--json", "--interface", "lo"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc["host"]["kernel"], "10.0.22631");
  EXPECT_EQ(doc["windows"]["sleep_states"], json::parse(R"(["x", "\ufffdy"])"));
  std::vector<std::string> statuses;
  for (const auto& s : doc["firmware"]["settings"]) statuses.push_back(s["status"]);
  EXPECT_EQ(statuses, (std::vector<std::string>{"enabled", "unknown", "unknown", "disabled"}));
  std::vector<std::string> biosChecks;
  for (const auto& c : doc["checks"]) {
    const std::string id = c["id"];
    if (id.rfind("bios-setting-", 0) == 0) biosChecks.push_back(id + "/" + c["status"].get<std::string>());
  }
  EXPECT_EQ(biosChecks, (std::vector<std::string>{"bios-setting-wakeonlan/pass",
                                                  "bios-setting-wake-on-lan/fail"}));
}

TEST(EndToEnd, NestingBeyondTheBoundIsANoteNotACrash) {
  ToolDir tools;  // 100,000 levels: about 200 KB, far beyond a 1 MB stack if walked
  const std::string deep = R"({"Section":"system","Edition":"E","LastWake":)" + std::string(100000, '[') + "}";
  tools.add("powershell.exe", json::array({rule(kInventory, deep), rule("", "", 1)}));
  ProgramRun r = runNetrouse({"--json", "--interface", "lo"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["windows"]["notes"][0], "Windows 清单有一行无法解析，已跳过: JSON 嵌套超过 512 层");
}

TEST(EndToEnd, EverythingWrittenIsValidUTF8) {
  ToolDir tools;
  // A failing inventory whose error text holds bytes that are not UTF-8:
  // it becomes a note and the evidence of a check, in both outputs.
  tools.add("powershell.exe",
            json::array({{{"match", kInventory}, {"stderr_hex", "e8ada6e5918a20e8"},
                          {"exit", 1}},
                         rule("", "", 1)}));
  const struct {
    const char* format;
    const char* replaced;  // the bad byte as the output shows it
  } outputs[] = {{"--json=false", "警告 \uFFFD"}, {"--json", "警告 \\ufffd"}};
  for (const auto& o : outputs) {
    ProgramRun r = runNetrouse({o.format, "--interface", "lo"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(isValidUtf8(r.out)) << o.format;
#ifndef _WIN32
    // On Windows, PowerShell output that is not UTF-8 is read in the
    // console's code page instead (it could not switch to UTF-8), so the
    // bytes become other characters there, valid all the same.
    EXPECT_NE(r.out.find(o.replaced), std::string::npos) << o.format;
#else
    (void)o.replaced;
#endif
  }
  // The command line's errors too.
  ProgramRun bad = runNetrouse({"--\xff"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(isValidUtf8(bad.err));
}

TEST(EndToEnd, WithoutPowerShell) {
  ToolDir tools;  // nothing installed: the stand-in folder only hides nothing
  tools.add("powershell.exe", json::array({rule("", "", 1)}));
  ProgramRun r = runNetrouse({"--json", "--interface", "lo"});
  ASSERT_EQ(r.status, 0) << r.err;
  json doc = json::parse(r.out);
  EXPECT_EQ(doc["windows"], json::parse(R"({"notes": ["Windows PowerShell 采集失败: exit status 1: exit status 1"]})"));
  EXPECT_FALSE(doc["host"].contains("kernel"));
  EXPECT_FALSE(doc["interfaces"][0].contains("gateway"));
  EXPECT_EQ(doc["interfaces"][0]["vlan"]["detected"], false);
}

}  // namespace
}  // namespace netrouse

#ifdef _WIN32
#include <windows.h>

#include <thread>

namespace netrouse {
namespace {

// Ctrl+Break while a tool runs: the default handler ends the program
// without running its destructors, so only the console handler can end
// the tool's whole tree and put back the console's code page, which the
// PowerShell prefix had set to UTF-8.
TEST(EndToEnd, InteractiveConsoleInterruptEndsToolTreeAndRestoresCodePage) {
  const bool ownConsole = AllocConsole() != 0;
  if (GetConsoleOutputCP() == 0) {
    // Run by tests/console_test.sh on a pseudo-terminal, where there is one.
    if (testing::getEnv("NETROUSE_CONSOLE_TEST")) FAIL() << "no console";
    GTEST_SKIP() << "no console to be had";
  }
  const UINT before = 437;
  SetConsoleOutputCP(before);
  ToolDir tools;
  const auto survivor = tools.path() / "survivor";
  tools.add("powershell.exe",
            json::array({{{"match", ""}, {"console_cp", 65001}, {"sleep_ms", 20000},
                          {"grandchild_ms", 5000}, {"grandchild_file", survivor.string()}}}));
  const std::wstring program = (testing::testBinaryDir() / "netrouse.exe").wstring();
  std::wstring line = L"\"" + program + L"\" --json --interface lo";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &si, &pi));
  const auto start = std::chrono::steady_clock::now();
  while (tools.log().empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(tools.log().empty()) << "the tool never started";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // it has set UTF-8 by now
  EXPECT_EQ(GetConsoleOutputCP(), 65001u);
  // Ctrl+C to every process of the console, this one ignoring it.
  SetConsoleCtrlHandler(nullptr, TRUE);
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(GetConsoleOutputCP(), before);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The grandchild ignores console events; only ending the job ends it.
  std::this_thread::sleep_until(start + std::chrono::seconds(7));
  EXPECT_FALSE(std::filesystem::exists(survivor));
  SetConsoleCtrlHandler(nullptr, FALSE);
  if (ownConsole) FreeConsole();
}

}  // namespace
}  // namespace netrouse
#endif
