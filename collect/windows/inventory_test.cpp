/*
 * Feeds recorded output and hand-written JSON lines to the inventory collector and parser, then
 * compares the record, its notes and the progress pieces with exact expectations. collectWith
 * takes the whole path, from collectWindowsInventory through a scripted runner to the parsed
 * result. The tests on single parsing rules call parseInventory directly and need no runner. The
 * Script tests look at the PowerShell text itself, either as the runner was given it or as the
 * unfilled template. The notes and progress pieces are compared as full Chinese texts, so a change
 * of wording there has to be made here too.
 */
#include "collect/windows/inventory.h"

#include <gtest/gtest.h>

#include "collect/windows/powershell.h"
#include "collect/windows/ps_json.h"
#include "tests/support/scripted_runner.h"

namespace netrouse {
namespace {

using testing::fixture;
using testing::ScriptedRunner;
using Texts = std::vector<std::string>;

// Part of the script's text, under which the canned result is registered with the runner. It holds
// the word of the last section, so it has to change together with sectionWord and the script.
const char* const kScriptMark = "Out-Section 'vendor-settings'";

// Runs the collector against one canned result and returns the record. A sink is passed even when
// progress is null; its pieces are then dropped. The call count is checked for failed and
// timed-out results too, so a retry inside the collector would fail the tests that use this
// helper.
WindowsInventory collectWith(CommandResult result, std::vector<std::string>* progress = nullptr) {
  ScriptedRunner runner;
  runner.on("powershell.exe", kScriptMark, result);
  WindowsInventory inv = collectWindowsInventory(runner.runner(), "C:\\Windows\\system32\\powercfg.exe",
                                                 [&](std::string_view piece) {
                                                   if (progress) progress->emplace_back(piece);
                                                 });
  EXPECT_EQ(runner.calls.size(), 1u);  // one PowerShell start, whatever comes back
  return inv;
}

// The two readers differ in what they keep: rawObjectList gives back each element as JSON text,
// whatever its type, while rawStringList gives the decoded strings and drops other types and blank
// ones.
TEST(RawLists, Shapes) {
  EXPECT_EQ(rawObjectList(""), Texts{});
  EXPECT_EQ(rawObjectList("  null \n"), Texts{});
  EXPECT_EQ(rawObjectList("[]"), Texts{});
  // The comparison with null minds letter case, so this text stays as one raw item. It is not JSON
  // either, which is why rawStringList gives nothing for it below.
  EXPECT_EQ(rawObjectList("NULL"), Texts{"NULL"});
  EXPECT_EQ(rawObjectList(R"( {"a":1} )"), Texts{R"({"a":1})"});
  // The members stay in the order b, a, so writing an element out again must not sort its keys. A
  // null inside an array is an element like the others; only a bare null means an empty list.
  EXPECT_EQ(rawObjectList(R"([{"b":2,"a":1},3,"x",null])"), (Texts{R"({"b":2,"a":1})", "3", "\"x\"", "null"}));
  EXPECT_EQ(rawObjectList("[1,"), Texts{"[1,"});  // not an array after all

  EXPECT_EQ(rawStringList(R"("one")"), Texts{"one"});
  // The delimiter J is needed because the text itself contains a parenthesis followed by a quote,
  // after S3, which would end a plain raw string. The leading blanks of the first item must
  // survive, as blank strings are dropped but the others are not trimmed.
  EXPECT_EQ(rawStringList(R"J(["    Standby (S3)", "  ", "", null, 5, {"a":"b"}, ["c"], "x"])J"),
            (Texts{"    Standby (S3)", "x"}));
  EXPECT_EQ(rawStringList("null"), Texts{});
  EXPECT_EQ(rawStringList("NULL"), Texts{});
}

TEST(Inventory, SampleRun) {
  Texts progress;
  const WindowsInventory inv = collectWith({fixture("inventory.txt"), std::nullopt}, &progress);
  const WindowsReport& w = inv.report;
  EXPECT_EQ(w.edition, "Microsoft Windows 10 Enterprise");
  EXPECT_EQ(w.version, "10.0.19045");
  EXPECT_EQ(w.build, "19045");
  EXPECT_EQ(w.secureBoot, "False");
  EXPECT_EQ(w.fastStartup, "disabled");
  // The indentation of powercfg's lines is part of the expected text.
  EXPECT_EQ(w.sleepStates, (Texts{"The following sleep states are available on this system:", "    Standby (S3)",
                                  "    Hibernate"}));
  EXPECT_EQ(w.lastWake.size(), 3u);
  EXPECT_EQ(w.wakeProgrammable.size(), 2u);
  EXPECT_EQ(w.wakeArmed, Texts{"NONE"});
  ASSERT_EQ(w.adapters.size(), 1u);  // a single object, not an array
  ASSERT_EQ(inv.adapters.size(), 1u);
  const WindowsAdapterReport& a = w.adapters[0];
  EXPECT_EQ(a.name, "Ethernet 2");
  EXPECT_EQ(a.description, "Realtek PCIe GbE Family Controller");
  EXPECT_EQ(a.physical, "True");
  EXPECT_EQ(a.pnpDeviceID, "PCI\\VEN_10EC&DEV_8168&SUBSYS_07A91028&REV_15\\01000000684CE00000");
  EXPECT_EQ(a.wakeOnMagicPacket, "Disabled");
  EXPECT_EQ(a.powerManagement, "Enabled");
  EXPECT_EQ(a.advancedWakeProperty, "Wake on Magic Packet=Disabled");
  // The registry value 0 is taken here although the report shows the display value Disabled for
  // the same property.
  EXPECT_EQ(inv.adapters[0].magicPacketProperty, "0");
  EXPECT_EQ(inv.adapters[0].vlanID, "0");
  EXPECT_EQ(inv.adapters[0].vlanProperties, "VLAN ID|0|VlanID");
  // Stops the test here when there is no BIOS record, because the next lines dereference the
  // optional.
  ASSERT_TRUE(inv.bios);
  EXPECT_EQ(inv.bios->vendor, "Dell Inc.");
  EXPECT_EQ(inv.bios->releaseDate, "2023-09-12");
  ASSERT_EQ(inv.vendorBIOS.size(), 2u);
  EXPECT_EQ(inv.vendorBIOS[0].source, "root\\dcim\\sysman\\biosattributes\\EnumerationAttribute");
  EXPECT_EQ(inv.vendorBIOS[0].text("attributename"), "WakeOnLan");  // members found without regard to case
  EXPECT_EQ(inv.vendorBIOS[0].list("PossibleValue")->size(), 5u);
  // Three properties are kept but only one appears in advancedWakeProperty, since that string is
  // limited to the wake keywords.
  EXPECT_EQ(inv.adapters[0].properties.size(), 3u);
  EXPECT_TRUE(w.notes.empty());
  EXPECT_EQ(inv.received.size(), std::size(kInventorySections));
  // The pointers are compared, not the contents: row points into inv.adapters, so its result is
  // good only as long as that vector is alive and unchanged.
  EXPECT_EQ(inv.row("ETHERNET 2"), &inv.adapters[0]);  // names match without regard to case
  // The whole name has to match; a mere beginning of "Ethernet 2" finds nothing.
  EXPECT_EQ(inv.row("Ethernet"), nullptr);
  // Progress names each section as it arrives, however the output is cut.
  EXPECT_EQ(progress, (Texts{"正在读取 Windows 信息（最多 15 秒）:", " 网卡", " 电源与唤醒设备", " 系统", " 固件",
                             " 厂商 BIOS 设置", " 完成\n"}));
}

// What arrived before the time limit counts; what did not is named.
TEST(Inventory, SectionsSurviveALaterTimeOut) {
  const std::string all = fixture("inventory.txt");
  // Cut inside the fourth line (firmware), as a kill mid-write leaves it.
  std::size_t cut = 0;
  // Each round moves cut to just after the next newline, so three rounds leave it on the first
  // character of line four. The fixture must have at least three newlines: a failed find gives
  // npos, and npos + 1 wraps round to 0.
  for (int line = 0; line < 3; ++line) cut = all.find('\n', cut) + 1;
  // Twenty more characters leave an unfinished JSON object at the end. The last member marks the
  // result as timed out, which is what selects the wording of the note and of the closing progress
  // piece.
  CommandResult timedOut{all.substr(0, cut + 20), "powershell.exe 超过 15 秒仍未结束，已终止", true};
  Texts progress;
  const WindowsInventory inv = collectWith(timedOut, &progress);
  EXPECT_TRUE(inv.has(InventorySection::Adapters));
  EXPECT_TRUE(inv.has(InventorySection::Power));
  EXPECT_TRUE(inv.has(InventorySection::System));
  EXPECT_FALSE(inv.has(InventorySection::Firmware));
  EXPECT_FALSE(inv.bios);
  EXPECT_EQ(inv.report.edition, "Microsoft Windows 10 Enterprise");
  EXPECT_EQ(inv.adapters.size(), 1u);
  // The cut-off line is no fault of its own: one note names what is missing.
  EXPECT_EQ(inv.report.notes, Texts{"Windows 清单在 15 秒内未完成，已终止；未读到: 固件、厂商 BIOS 设置。"});
  // A timed-out run closes the progress line with its own word instead of the one for completion,
  // and still ends it with a newline.
  EXPECT_EQ(progress.back(), " 超时\n");
}

// Covers how a bad run is worded. Without any output there is a single note, and the sections are
// not listed. With some output the unread sections are named, with the run's error in brackets if
// it had one. A line that is not JSON and a line that is JSON but no known section get different
// notes, one for each such line.
TEST(Inventory, Notes) {
  // Each result is paired with the complete list of its notes in order. Where the third member of
  // the result is left out, the run did not time out.
  const struct {
    CommandResult result;
    Texts notes;
  } cases[] = {
      {{"", "找不到命令 powershell.exe"}, {"Windows PowerShell 采集失败: 找不到命令 powershell.exe"}},
      {{"", "exit status 1: exit status 1"}, {"Windows PowerShell 采集失败: exit status 1: exit status 1"}},
      {{"", std::nullopt}, {"Windows PowerShell 没有返回任何内容。"}},  // said as such, not as bad JSON
      {{"", "powershell.exe 超过 15 秒仍未结束，已终止", true},
       {"Windows PowerShell 采集失败: powershell.exe 超过 15 秒仍未结束，已终止"}},
      // Output that is not the inventory at all.
      {{"Name : x", std::nullopt},
       {"Windows 清单有一行无法解析，已跳过: ", "Windows 清单未读到: 网卡、电源与唤醒设备、系统、固件、厂商 BIOS 设置。"}},
      {{"[1]\n{\"Edition\":\"x\"}", std::nullopt},
       {"Windows 清单有一行不是清单的一部分，已跳过。", "Windows 清单有一行不是清单的一部分，已跳过。",
        "Windows 清单未读到: 网卡、电源与唤醒设备、系统、固件、厂商 BIOS 设置。"}},
      // A failed run that still sent some sections.
      {{R"({"Section":"system","Edition":"Microsoft Windows 11 Pro"})", "boom: exit status 1"},
       {"Windows 清单未读到: 网卡、电源与唤醒设备、固件、厂商 BIOS 设置（boom: exit status 1）。"}},
      {{R"({"Section":"system","Edition":""})" "\n" R"({"Section":"unknown-part"})", std::nullopt},
       {"未读到 Win32_OperatingSystem；请确认以管理员 PowerShell 运行。",
        "Windows 清单有一行不是清单的一部分，已跳过。", "Windows 清单未读到: 网卡、电源与唤醒设备、固件、厂商 BIOS 设置。"}},
  };
  for (const auto& c : cases) {
    const WindowsInventory inv = collectWith(c.result);
    // The loop below indexes both lists by the same i, so a difference in length has to end the
    // test here.
    ASSERT_EQ(inv.report.notes.size(), c.notes.size()) << c.result.output;
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
      const std::string& note = inv.report.notes[i];
      if (c.notes[i].back() == ' ') {  // a prefix, then the reader's own words
        // rfind with position 0 can match only at the start, which makes this a test for a prefix.
        EXPECT_EQ(note.rfind(c.notes[i], 0), 0u) << note;
        EXPECT_GT(note.size(), c.notes[i].size()) << note;
      } else {
        EXPECT_EQ(note, c.notes[i]);
      }
    }
  }
}

// Both lines end in a carriage return and a newline, so the parser has to cope with either line
// ending.
TEST(Inventory, KeyMatchingAndTypes) {
  // Exact key first, else any letter case; unknown keys ignored; null is
  // empty; a section said twice counts once, the first time.
  const WindowsInventory inv = parseInventory(
      R"({"SECTION":"system","edition":"lower","Version":null,"BUILD":"7","Extra":[1]})" "\r\n"
      R"({"Section":"system","Edition":"second"})" "\r\n");
  EXPECT_EQ(inv.report.edition, "lower");
  EXPECT_EQ(inv.report.version, "");
  EXPECT_EQ(inv.report.build, "7");
  EXPECT_EQ(inv.received, std::vector<InventorySection>{InventorySection::System});
}

// A run counts by its Exit member: 0 takes its lines, another code drops them with a note, and -1
// is how the script's output says that there was no powercfg.exe.
TEST(Inventory, PowercfgRunsCountOnlyWhenTheyExitedZero) {
  const WindowsInventory inv = parseInventory(
      R"({"Section":"power",)"
      R"("WakeProgrammable":{"Lines":"Intel(R) I210","Exit":0},)"
      R"("WakeArmed":{"Lines":["An unexpected error condition has occurred."],"Exit":1},)"
      R"("SleepStates":{"Lines":[],"Exit":-1},"LastWake":{"Lines":[],"Exit":-1}})");
  // Lines came as a bare string here and is read as a list of one.
  EXPECT_EQ(inv.report.wakeProgrammable, Texts{"Intel(R) I210"});
  EXPECT_TRUE(inv.report.wakeArmed.empty());  // its error text is no device
  // Three runs failed but two notes are expected: wake_armed is named with its exit code 1, while
  // the two runs with -1 share one note about the absent tool.
  EXPECT_EQ(inv.report.notes, (Texts{"powercfg /devicequery wake_armed 退出码 1，其输出未采用。",
                                     "找不到 powercfg.exe：睡眠状态、上次唤醒和唤醒设备列表未读到。"}));
  const WindowsInventory absent = parseInventory(R"({"Section":"power"})");
  EXPECT_EQ(absent.report.notes.size(), 4u);  // each run without a result is named
}

TEST(Adapters, UndecodableRowsAreSkipped) {
  const WindowsInventory inv = parseInventory(
      R"({"Section":"adapters","Adapters":[5, {"Name":"A","Physical":true}, {"Name":"B","description":"d"}, null, "x", {"Name":"C","Advanced":7}]})");
  // Three of the six elements remain. The 5 and the "x" are no objects, and row A has a boolean in
  // Physical, which a text field does not accept, so the whole row goes. The row for null stays,
  // with empty fields.
  ASSERT_EQ(inv.report.adapters.size(), 3u);
  EXPECT_EQ(inv.report.adapters[0].name, "B");
  EXPECT_EQ(inv.report.adapters[0].description, "d");
  EXPECT_EQ(inv.report.adapters[1].name, "");  // null decodes to an empty row
  EXPECT_EQ(inv.report.adapters[2].name, "C");
  // An Advanced member of the wrong type costs the row its properties but not its place in the
  // list.
  EXPECT_EQ(inv.report.adapters[2].advancedWakeProperty, "");
  // Both lists describe the same adapters, so a skipped row has to be missing from both.
  EXPECT_EQ(inv.adapters.size(), inv.report.adapters.size());
}

TEST(Adapters, AdvancedPropertiesAndTheMagicPacketSetting) {
  // Each case gives the Advanced member, the text shown and the magic-packet setting. A property
  // is left out of the text only when name and value are both empty: "=Disabled" and "ok=" each
  // lack one half and stay. An element that does not decode is skipped alone, without its
  // neighbours. A registry value of "1,0" is neither 1 nor 0, so the setting falls back to the
  // display value On.
  const struct {
    const char* advanced;
    const char* shown;
    const char* magicPacket;
  } cases[] = {
      {"[]", "", ""},
      {"null", "", ""},
      {R"([{"DisplayName":"Wake on Magic Packet","DisplayValue":"Enabled","RegistryKeyword":"*WakeOnMagicPacket"},)"
       R"({"DisplayName":"","DisplayValue":"","RegistryKeyword":"*WakeOnPattern"},)"
       R"({"DisplayName":"","DisplayValue":"Disabled","RegistryKeyword":"WakeOnLink"}])",
       "Wake on Magic Packet=Enabled; =Disabled", "Enabled"},
      {R"({"displayname":"One","DisplayValue":"On","RegistryKeyword":"*WakeOnPattern"})", "One=On", ""},
      {R"([{"DisplayName":1},"s",{"DisplayName":"ok","DisplayValue":null,"RegistryKeyword":"*PMNSOffload"}])", "ok=",
       ""},
      // Only the wake keywords are shown: the power and VLAN ones are read, not listed here.
      {R"([{"DisplayName":"Shutdown Wake-On-Lan","DisplayValue":"Disabled","RegistryKeyword":"S5WakeOnLan"},)"
       R"({"DisplayName":"Enable PME","DisplayValue":"Disabled","RegistryKeyword":"EnablePME"},)"
       R"({"DisplayName":"VLAN ID","DisplayValue":"5","RegistryKeyword":"VlanID"}])",
       "Shutdown Wake-On-Lan=Disabled", ""},
      // The registry's standard 1 or 0 decides over a localised display value.
      {R"([{"DisplayName":"魔术封包唤醒","DisplayValue":"已关闭","RegistryKeyword":"*wakeonmagicpacket","RegistryValue":"1"}])",
       "魔术封包唤醒=已关闭", "1"},
      {R"([{"DisplayName":"W","DisplayValue":"On","RegistryKeyword":"*WakeOnMagicPacket","RegistryValue":"1,0"}])",
       "W=On", "On"},
      // ARP offload listed first is not the magic-packet setting.
      {R"([{"DisplayName":"ARP Offload","DisplayValue":"Enabled","RegistryKeyword":"*PMARPOffload","RegistryValue":"1"},)"
       R"({"DisplayName":"Wake on Magic Packet","DisplayValue":"Not Supported","RegistryKeyword":"*WakeOnMagicPacket"}])",
       "ARP Offload=Enabled; Wake on Magic Packet=Not Supported", "Not Supported"},
  };
  for (const auto& c : cases) {
    // The case's text is spliced in as JSON, and the two closing braces end the adapter and the
    // section. Adapters is a single object here, not an array.
    const WindowsInventory inv = parseInventory(std::string(R"({"Section":"adapters","Adapters":{"Name":"x","Advanced":)") +
                                                c.advanced + "}}");
    ASSERT_EQ(inv.adapters.size(), 1u) << c.advanced;
    EXPECT_EQ(inv.adapters[0].shown.advancedWakeProperty, c.shown) << c.advanced;
    EXPECT_EQ(inv.adapters[0].magicPacketProperty, c.magicPacket) << c.advanced;
  }
}

TEST(Script, OneRunWithEverySectionInOrder) {
  ScriptedRunner runner;
  // The null sink becomes an empty std::function, which the collector must not call. No result is
  // registered, as only the recorded call matters here.
  collectWindowsInventory(runner.runner(), "C:\\Windows\\system32\\powercfg.exe", nullptr);
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].name, "powershell.exe");
  EXPECT_EQ(runner.calls[0].limit, std::chrono::milliseconds(15000));
  const std::string script = runner.calls[0].script();
  // The last argument is the text after -Command, and the prefix has to come first in it.
  EXPECT_EQ(runner.calls[0].args.back().rfind(std::string(kPowerShellPrefix), 0), 0u);
  // powercfg by the full path the program found, as one literal.
  EXPECT_NE(script.find("$powercfg='C:\\Windows\\system32\\powercfg.exe'\n"), std::string::npos);
  for (const char* part :
       {"$ErrorActionPreference='SilentlyContinue'", "Get-CimInstance Win32_OperatingSystem",
        "Confirm-SecureBootUEFI", "HiberbootEnabled", "Get-NetAdapter -IncludeHidden",
        "Get-NetAdapterAdvancedProperty -Name * -IncludeHidden -AllProperties", "VlanID=[string]$_.VlanID",
        "Get-VMSwitch", "-ComponentID 'vms_pp'", "'root\\dcim\\sysman\\biosattributes' 'EnumerationAttribute'",
        "Read-Powercfg @('/a')", "Read-Powercfg @('/lastwake')",
        "Read-Powercfg @('/devicequery', 'wake_programmable')", "Read-Powercfg @('/devicequery', 'wake_armed')",
        "Get-CimInstance Win32_BIOS", "Lenovo_BiosSetting", "HP_BIOSSetting", "DCIM_BIOSEnumeration",
        "ConvertTo-Json -Depth 6 -Compress"}) {
    EXPECT_NE(script.find(part), std::string::npos) << part;
  }
  // Get-NetAdapterVlan is no cmdlet of Windows 10/11's NetAdapter module.
  EXPECT_EQ(script.find("Get-NetAdapterVlan"), std::string::npos);
  // No tool by its bare name: PowerShell would look for it on PATH.
  EXPECT_EQ(script.find("powercfg /"), std::string::npos);
  // Each section's statement must lie further on in the script than the one before it, which ties
  // the script's order to that of kInventorySections.
  std::size_t last = 0;
  for (InventorySection s : kInventorySections) {
    const auto at = script.find("Out-Section '" + std::string(sectionWord(s)) + "'");
    // Checked before the comparison because npos is the largest value and would pass as a later
    // position.
    ASSERT_NE(at, std::string::npos) << sectionWord(s);
    EXPECT_GT(at, last) << sectionWord(s);
    last = at;
  }
}

TEST(Script, NoPowercfgIsAnEmptyLiteral) {
  ScriptedRunner runner;
  collectWindowsInventory(runner.runner(), std::nullopt, nullptr);
  // The newline in the searched text rules out anything after the two quotes.
  EXPECT_NE(runner.calls.at(0).script().find("$powercfg=''\n"), std::string::npos);
}

TEST(Script, EachAdapterCmdletRunsOnceForAllAdapters) {
  // A cmdlet per adapter does not fit the time limit on a PC with twenty
  // hidden adapters: each runs once, before the loop over the adapters.
  const std::string script = windowsInventoryScript;
  const auto loop = script.find("$adapters | ForEach-Object");
  ASSERT_NE(loop, std::string::npos);
  for (const char* cmdlet : {"Get-NetAdapterPowerManagement -Name * -IncludeHidden",
                             "Get-NetAdapterAdvancedProperty -Name * -IncludeHidden",
                             "Get-NetAdapter -IncludeHidden"}) {
    // This is the first place the cmdlet is used; that two of the three have no second use, inside
    // the loop or elsewhere, is shown by the count at the end.
    const auto at = script.find(cmdlet);
    ASSERT_NE(at, std::string::npos) << cmdlet;
    EXPECT_LT(at, loop) << cmdlet;
  }
  // One placeholder for powercfg's path, nowhere else.
  EXPECT_EQ(script.find("%s"), script.rfind("%s"));
  for (const char* name : {"Get-NetAdapterPowerManagement", "Get-NetAdapterAdvancedProperty", "Get-NetAdapterBinding"}) {
    std::size_t count = 0;
    for (auto at = script.find(name); at != std::string::npos; at = script.find(name, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << name;
  }
}

}  // namespace
}  // namespace netrouse
