#include "collect/windows/inventory.h"

#include <gtest/gtest.h>

#include "collect/windows/firmware.h"
#include "collect/windows/ps_json.h"
#include "tests/support/scripted_runner.h"

namespace netrouse {
namespace {

using testing::fixture;
using testing::ScriptedRunner;

WindowsReport collectWith(CommandResult result) {
  ScriptedRunner runner;
  runner.on("powershell.exe", "ConvertTo-Json -Depth 8 -Compress", result);
  WindowsReport w = collectWindowsReport(runner.runner());
  EXPECT_EQ(runner.calls.size(), 1u);
  return w;
}

TEST(RawLists, Shapes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(rawObjectList(""), V{});
  EXPECT_EQ(rawObjectList("  null \n"), V{});
  EXPECT_EQ(rawObjectList("[]"), V{});
  EXPECT_EQ(rawObjectList("NULL"), V{"NULL"});
  EXPECT_EQ(rawObjectList(R"( {"a":1} )"), V{R"({"a":1})"});
  EXPECT_EQ(rawObjectList(R"([{"b":2,"a":1},3,"x",null])"),
            (V{R"({"b":2,"a":1})", "3", "\"x\"", "null"}));
  EXPECT_EQ(rawObjectList("[1,"), V{"[1,"});  // not an array after all

  EXPECT_EQ(rawStringList(R"("one")"), V{"one"});
  EXPECT_EQ(rawStringList(R"J(["    Standby (S3)", "  ", "", null, 5, {"a":"b"}, ["c"], "x"])J"),
            (V{"    Standby (S3)", "x"}));
  EXPECT_EQ(rawStringList("null"), V{});
  EXPECT_EQ(rawStringList("NULL"), V{});
}

TEST(Inventory, SampleDocument) {
  WindowsReport w = collectWith({fixture("inventory.json"), std::nullopt});
  EXPECT_EQ(w.edition, "Microsoft Windows 10 Enterprise");
  EXPECT_EQ(w.version, "10.0.19045");
  EXPECT_EQ(w.build, "19045");
  EXPECT_EQ(w.secureBoot, "False");
  EXPECT_EQ(w.fastStartup, "disabled");
  EXPECT_EQ(w.sleepStates, (std::vector<std::string>{
                               "The following sleep states are available on this system:",
                               "    Standby (S3)", "    Hibernate"}));
  EXPECT_EQ(w.lastWake.size(), 3u);
  EXPECT_EQ(w.wakeProgrammable.size(), 2u);
  EXPECT_TRUE(w.wakeArmed.empty());
  ASSERT_EQ(w.adapters.size(), 1u);  // a single object, not an array
  const WindowsAdapterReport& a = w.adapters[0];
  EXPECT_EQ(a.name, "Ethernet 2");
  EXPECT_EQ(a.description, "Realtek PCIe GbE Family Controller");
  EXPECT_EQ(a.physical, "True");
  EXPECT_EQ(a.pnpDeviceID, "PCI\\VEN_10EC&DEV_8168&SUBSYS_07A91028&REV_15\\01000000684CE00000");
  EXPECT_EQ(a.wakeOnMagicPacket, "Disabled");
  EXPECT_EQ(a.powerManagement, "Enabled");
  EXPECT_EQ(a.advancedWakeProperty, "Wake on Magic Packet=Disabled");
  EXPECT_TRUE(w.notes.empty());
}

TEST(Inventory, Notes) {
  const struct {
    CommandResult result;
    std::string note;
  } cases[] = {
      {{"", "找不到命令 powershell.exe"}, "Windows PowerShell 采集失败: 找不到命令 powershell.exe"},
      {{"", "exit status 1: exit status 1"},
       "Windows PowerShell 采集失败: exit status 1: exit status 1"},
      {{"", std::nullopt}, "Windows PowerShell 没有返回任何内容。"},  // said as such, not as bad JSON
      {{"{\"Edition\":", std::nullopt}, "Windows 采集 JSON 解析失败: "},
      {{"{} {}", std::nullopt}, "Windows 采集 JSON 解析失败: "},
      {{"[1]", std::nullopt}, "Windows 采集 JSON 解析失败: "},
      {{"{\"Edition\":5}", std::nullopt}, "Windows 采集 JSON 解析失败: "},
      {{"{\"Edition\":\"\",\"Adapters\":{\"Name\":\"x\"}}", std::nullopt},
       "未读到 Win32_OperatingSystem；请确认以管理员 PowerShell 运行。"},
      {{"null", std::nullopt}, "未读到 Win32_OperatingSystem；请确认以管理员 PowerShell 运行。"},
  };
  for (const auto& c : cases) {
    WindowsReport w = collectWith(c.result);
    ASSERT_EQ(w.notes.size(), 1u) << c.result.output;
    if (c.note.back() == ' ') {  // a prefix, then the reader's own words
      EXPECT_EQ(w.notes[0].rfind(c.note, 0), 0u) << w.notes[0];
      EXPECT_GT(w.notes[0].size(), c.note.size()) << w.notes[0];
    } else {
      EXPECT_EQ(w.notes[0], c.note);
    }
  }
  // An empty edition keeps what was decoded.
  WindowsReport w = collectWith({"{\"Edition\":\"\",\"Adapters\":{\"Name\":\"x\"}}", std::nullopt});
  EXPECT_EQ(w.adapters.size(), 1u);
}

TEST(Inventory, FailedRunWithWholeDocumentIsRead) {
  WindowsReport w = collectWith({fixture("inventory.json"), "…: exit status 1"});
  EXPECT_EQ(w.edition, "Microsoft Windows 10 Enterprise");
  EXPECT_TRUE(w.notes.empty());
}

TEST(Inventory, KeyMatchingAndTypes) {
  // Exact key first, else any letter case; unknown keys ignored; null is empty.
  WindowsReport w = collectWith(
      {R"({"edition":"lower","Version":null,"BUILD":"7","Extra":[1],"SleepStates":"one"})",
       std::nullopt});
  EXPECT_EQ(w.edition, "lower");
  EXPECT_EQ(w.version, "");
  EXPECT_EQ(w.build, "7");
  EXPECT_EQ(w.sleepStates, std::vector<std::string>{"one"});
}

TEST(Adapters, UndecodableRowsAreSkipped) {
  auto rows = parseWindowsAdapters(
      R"([5, {"Name":"A","Physical":true}, {"Name":"B","description":"d"}, null, "x", {"Name":"C","Advanced":7}])");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "B");
  EXPECT_EQ(rows[0].description, "d");
  EXPECT_EQ(rows[1].name, "");  // null decodes to an empty row
  EXPECT_EQ(rows[2].name, "C");
  EXPECT_EQ(rows[2].advancedWakeProperty, "");
}

TEST(Adapters, AdvancedProperties) {
  const struct {
    const char* element;
    const char* want;
  } cases[] = {
      {R"({"Advanced":[]})", ""},
      {R"({"Advanced":null})", ""},
      {R"({"Name":"x"})", ""},
      {R"({"advanced":[{"DisplayName":"a","DisplayValue":"b"}]})", ""},  // exact key only
      {R"({"Advanced":[{"DisplayName":"Wake on Magic Packet","DisplayValue":"Enabled"},)"
       R"({"DisplayName":"","DisplayValue":""},{"DisplayName":"","DisplayValue":"Disabled"}]})",
       "Wake on Magic Packet=Enabled; =Disabled"},
      {R"({"Advanced":{"displayname":"One","DisplayValue":"On","RegistryKeyword":"*WakeOn"}})",
       "One=On"},
      {R"({"Advanced":[{"DisplayName":1},"s",{"DisplayName":"ok","DisplayValue":null}]})", "ok="},
      {"[]", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parseWindowsAdvanced(c.element), c.want) << c.element;
}

TEST(Inventory, ScriptIsOneRunWithTheSevenSteps) {
  const std::string script = windowsInventoryScript;
  for (const char* part :
       {"[Console]::OutputEncoding=[Text.Encoding]::UTF8", "$ErrorActionPreference='SilentlyContinue'",
        "Get-CimInstance Win32_OperatingSystem", "Confirm-SecureBootUEFI", "HiberbootEnabled",
        "Get-NetAdapter -IncludeHidden", "Get-NetAdapterPowerManagement",
        "'(?i)WakeOn|PMARPOffload|PMNSOffload'", "DisplayName,DisplayValue,RegistryKeyword,RegistryValue",
        "$ProgressPreference='SilentlyContinue'", "powercfg /a", "powercfg /lastwake",
        "powercfg /devicequery wake_programmable", "powercfg /devicequery wake_armed",
        "ConvertTo-Json -Depth 8 -Compress"}) {
    EXPECT_NE(script.find(part), std::string::npos) << part;
  }
}

TEST(Inventory, EachAdapterCmdletRunsOnceForAllAdapters) {
  // Two cmdlets per adapter do not fit the time limit on a PC with twenty
  // hidden adapters: each runs once, before the loop over the adapters.
  const std::string script = windowsInventoryScript;
  const auto loop = script.find("Get-NetAdapter -IncludeHidden | ForEach-Object");
  ASSERT_NE(loop, std::string::npos);
  for (const char* cmdlet : {"Get-NetAdapterPowerManagement -Name * -IncludeHidden",
                             "Get-NetAdapterAdvancedProperty -Name * -IncludeHidden"}) {
    const auto at = script.find(cmdlet);
    ASSERT_NE(at, std::string::npos) << cmdlet;
    EXPECT_LT(at, loop) << cmdlet;
  }
  for (const char* name : {"Get-NetAdapterPowerManagement", "Get-NetAdapterAdvancedProperty"}) {
    std::size_t count = 0;
    for (auto at = script.find(name); at != std::string::npos; at = script.find(name, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << name;
  }
  EXPECT_EQ(std::string(vendorBIOSScript).find("$ProgressPreference='SilentlyContinue'"),
            std::string(vendorBIOSScript).find('\n') + 1);
}

}  // namespace
}  // namespace netrouse
