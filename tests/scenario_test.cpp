// Whole-machine scenarios: the real program in a network namespace made by
// tests/netns/in_netns.sh (interfaces lo, eth-wol, 以太网), with stand-ins
// for the Windows tools first on PATH. Skipped outside that namespace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "collect/windows/tool_runner.h"
#include "tests/support/scripted_runner.h"
#include "tests/support/tool_dir.h"

namespace netrouse {
namespace {

using nlohmann::json;
using testing::fixture;
using testing::runNetrouse;
using testing::ToolDir;

class Scenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::getEnv("NETROUSE_NETNS")) GTEST_SKIP() << "runs only inside tests/netns/in_netns.sh";
  }
};

json rule(const std::string& match, const std::string& out, int exit = 0) {
  return {{"match", match}, {"stdout", out}, {"exit", exit}};
}

// Which interface a logged call was about, by its quoted name; "" for
// machine-wide queries.
std::string subject(const std::vector<std::string>& call) {
  for (const char* name : {"eth-wol", "lo", "以太网"}) {
    if (call.back().find(psQuote(name)) != std::string::npos) return name;
  }
  return "";
}

// The scenario's run once more with --save-evidence, then --replay of what
// it saved: the replayed document is the saved run's own, but for the
// member that names the file, and so is the status. The evidence is kept
// (for the Linux program's replay of the Windows scenarios).
void roundTrip(const std::string& scenario, const std::filesystem::path& dir, std::vector<std::string> args) {
  const std::filesystem::path file = dir / (scenario + ".evidence");
  std::filesystem::remove(file);
  std::string path = file.string();
  std::vector<std::string> saving = args;
  if (std::find(saving.begin(), saving.end(), "--json") == saving.end()) saving.push_back("--json");
  saving.insert(saving.end(), {"--save-evidence", path});
  const testing::ProgramRun saved = runNetrouse(saving);
  ASSERT_TRUE(std::filesystem::exists(file)) << scenario << ": " << saved.err;
  std::vector<std::string> replaying{"--replay", path, "--json"};
  if (std::find(args.begin(), args.end(), "--strict") != args.end()) replaying.push_back("--strict");
  const testing::ProgramRun replayed = runNetrouse(replaying);
  EXPECT_EQ(replayed.status, saved.status) << scenario << ": " << replayed.err;
  json replayedDoc = json::parse(replayed.out, nullptr, false), savedDoc = json::parse(saved.out, nullptr, false);
  ASSERT_FALSE(replayedDoc.is_discarded()) << scenario << ": " << replayed.err;
  EXPECT_EQ(replayedDoc["host"]["replayed_from"]["file"], path) << scenario;
  replayedDoc["host"].erase("replayed_from");
  EXPECT_EQ(replayedDoc, savedDoc) << scenario;
  std::ofstream(dir / (scenario + ".saved"), std::ios::binary) << saved.out;
}

// Keeps a scenario's JSON for the comparison of the two builds.
// The scenario's document, kept where NETROUSE_SCENARIO_OUT names; with the
// arguments of its run, the text report of the same machine beside it (for
// the test of the report's words), and its evidence saved and replayed.
json keep(const std::string& scenario, const std::string& document, std::vector<std::string> args = {}) {
  if (auto dir = testing::getEnv("NETROUSE_SCENARIO_OUT")) {
#ifdef _WIN32
    if (!dir->empty() && (*dir)[0] == '/') *dir = "Z:" + *dir;  // a Unix path seen through Wine
#endif
    std::filesystem::create_directories(*dir);
    std::ofstream(std::filesystem::path(*dir) / (scenario + ".json"), std::ios::binary) << document;
    const bool withText = !args.empty();
    if (withText) roundTrip(scenario, *dir, args);
    args.erase(std::remove(args.begin(), args.end(), "--json"), args.end());
    if (withText) {
      std::ofstream(std::filesystem::path(*dir) / (scenario + ".txt"), std::ios::binary) << runNetrouse(args).out;
    }
  }
  json doc = json::parse(document);
  // Whatever the machine, every check says what it rests on.
  for (const auto& check : doc["checks"]) {
    EXPECT_FALSE(check.value("evidence", "").empty()) << scenario << ": " << check.dump();
  }
  return doc;
}

// What only the inventory script holds: a stand-in answers it alone.
const char* const kInventory = "Out-Section 'vendor-settings'";

// The inventory's output as the script prints it, one JSON line per
// section: every section present, each powercfg run exited 0. `power`
// holds the lines of WakeProgrammable, WakeArmed, SleepStates, LastWake.
std::string inventoryOutput(const json& system, const json& adapters, const json& power = json::object(),
                            const json& firmware = json::object(), const json& settings = json::array(),
                            const json& adapterExtras = json::object()) {
  json powerSection = {{"Section", "power"}};
  for (const char* run : {"WakeProgrammable", "WakeArmed", "SleepStates", "LastWake"}) {
    powerSection[run] = {{"Lines", power.value(run, json::array())}, {"Exit", 0}};
  }
  json systemSection = system;
  systemSection["Section"] = "system";
  json firmwareSection = firmware;
  firmwareSection["Section"] = "firmware";
  json adapterSection = adapterExtras;
  adapterSection["Section"] = "adapters";
  adapterSection["Adapters"] = adapters;
  return adapterSection.dump() + "\r\n" + powerSection.dump() + "\r\n" +
         systemSection.dump() + "\r\n" + firmwareSection.dump() + "\r\n" +
         json{{"Section", "vendor-settings"}, {"Settings", settings}}.dump() + "\r\n";
}

const json kWindows11 = {{"Edition", "Microsoft Windows 11 Pro"}, {"Version", "10.0.22631"}, {"Build", "22631"}};
const json kDellBIOS = {{"Manufacturer", "Dell Inc."}, {"SMBIOSBIOSVersion", "1.21.0"}, {"ReleaseDate", "2023-09-12"}};

TEST_F(Scenario, WakeAndFirmwareEvidence) {
  ToolDir tools;
  const json adapters = {
      {{"Name", "ETH-WOL"}, {"Description", "Intel(R) Ethernet Connection I219-V"}, {"Physical", "True"},
       {"WakeOnMagicPacket", "Enabled"},
       {"Advanced", {{{"DisplayName", "Wake on Magic Packet"}, {"DisplayValue", "Enabled"},
                      {"RegistryKeyword", "*WakeOnMagicPacket"}}}}},
      // Power management is silent; the driver's own property speaks.
      {{"Name", "以太网"}, {"Description", "Realtek PCIe GbE Family Controller"}, {"Physical", "True"},
       {"Advanced", {{{"DisplayName", "魔术封包唤醒"}, {"DisplayValue", "已启用"},
                      {"RegistryKeyword", "*WakeOnMagicPacket"}, {"RegistryValue", "1"}}}}}};
  const json power = {{"WakeProgrammable", {"Intel(R) Ethernet Connection I219-V", " 以太网 "}},
                      {"WakeArmed", "Intel(R) Ethernet Connection I219-V"}};
  tools.add("powershell.exe",
            json::array({rule(kInventory, inventoryOutput(kWindows11, adapters, power, kDellBIOS,
                                                          json::parse(fixture("vendor-bios.json")))),
                         // The system lists the gateways: this answer, which hangs
                         // besides, must never be asked for.
                         {{"match", "Get-NetIPConfiguration"}, {"stdout", "NextHop : 10.99.99.99\r\n"},
                          {"sleep_ms", 20000}},
                         rule("", "", 1)}));
  // powercfg is started by the inventory script, never by the program.
  tools.add("powercfg", json::array({rule("", "HID Keyboard Device\r\n")}));
  tools.add("bcdedit", json::array({rule("", "path \\Windows\\system32\\winload.efi\r\n")}));

  testing::ProgramRun r = runNetrouse({"--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto calls = tools.log();  // this run's alone: keep() may run the text report too
  const json doc = keep("WakeAndFirmwareEvidence", r.out, {"--json"});
  std::vector<std::string> names;
  for (const auto& i : doc["interfaces"]) names.push_back(i["name"]);
  ASSERT_EQ(names, (std::vector<std::string>{"eth-wol", "lo", "以太网"}));

  // eth-wol: its row (Enabled, and armed through its description) decides.
  const json& wol = doc["interfaces"][0]["wake"];
  EXPECT_EQ(wol["source"], "Get-NetAdapterPowerManagement + powercfg");
  EXPECT_EQ(wol["support"], "yes");
  EXPECT_EQ(wol["current"], "enabled");
  EXPECT_EQ(wol["details"], json::parse(R"(["WakeOnMagicPacket=Enabled", "高级属性: Wake on Magic Packet=Enabled"])"));
  EXPECT_FALSE(wol.contains("raw"));
  // 以太网: the registry value 1 behind a localised display value.
  const json& cn = doc["interfaces"][2]["wake"];
  EXPECT_EQ(cn["source"], "Get-NetAdapterPowerManagement + powercfg");
  EXPECT_EQ(cn["current"], "enabled");
  EXPECT_EQ(cn["details"], json::parse(R"(["高级属性: 魔术封包唤醒=已启用"])"));
  EXPECT_EQ(doc["interfaces"][1]["wake"]["source"], "loopback");
  // The gateways as the namespace's routes give them (in_netns.sh), read
  // from the system's adapter list; PowerShell is never asked for them.
  EXPECT_EQ(doc["interfaces"][0]["gateway"], "192.168.50.1");
  EXPECT_EQ(doc["interfaces"][2]["gateway"], "10.77.0.1");
  EXPECT_FALSE(doc["interfaces"][1].contains("gateway"));

  const json& fw = doc["firmware"];
  EXPECT_EQ(fw["vendor"], "Dell Inc.");
  EXPECT_EQ(fw["boot_mode"], "UEFI");
  EXPECT_EQ(fw["source"], "Win32_BIOS+vendor-WMI");
  EXPECT_EQ(fw["wol_setting"], "vendor-wmi: 1 项相关设置报告 enabled");
  EXPECT_EQ(fw["settings"].size(), 2u);
  EXPECT_EQ(fw["notes"].size(), 2u);

  // The whole run: one PowerShell start for everything, and bcdedit for
  // the boot mode (no GetFirmwareType here). No interface is named in any
  // command.
  std::vector<std::string> started;
  for (const auto& call : calls) {
    started.push_back(call[0]);
    EXPECT_EQ(subject(call), "") << call.back().substr(0, 200);
  }
  EXPECT_EQ(started, (std::vector<std::string>{"powershell", "bcdedit"}));
}

// The process budget of a whole run, whatever the number of adapters
// (in_netns.sh with NETROUSE_CARDS=N makes cards card0...; the inventory
// lists them all): one PowerShell start, and at most six processes.
TEST_F(Scenario, ProcessBudget) {
  const auto cards = testing::getEnv("NETROUSE_CARDS");
  if (!cards) GTEST_SKIP() << "runs only in a namespace made with NETROUSE_CARDS";
  const int count = std::stoi(*cards);
  json adapters = json::array();
  json armed = json::array();
  for (int i = 0; i < count; ++i) {
    const std::string description = "Intel(R) I210 Gigabit Network Connection #" + std::to_string(i + 1);
    adapters.push_back({{"Name", "card" + std::to_string(i)}, {"Description", description}, {"Physical", "True"},
                        {"WakeOnMagicPacket", "Enabled"}, {"VlanID", "0"}});
    armed.push_back(description);
  }
  ToolDir tools;
  tools.add("powershell.exe",
            json::array({rule(kInventory, inventoryOutput(kWindows11, adapters,
                                                          {{"WakeArmed", armed}, {"WakeProgrammable", armed}})),
                         rule("", "", 1)}));
  tools.add("powercfg", json::array({rule("", "", 1)}));
  tools.add("bcdedit", json::array({rule("", "path \\Windows\\system32\\winload.efi\r\n")}));
  tools.add("arp", json::array({rule("", "", 1)}));
  testing::ProgramRun r = runNetrouse({"--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  ASSERT_EQ(doc["interfaces"].size(), static_cast<std::size_t>(count) + 1);  // and lo
  for (const auto& ifc : doc["interfaces"]) {
    if (ifc["name"] == "lo") continue;
    EXPECT_EQ(ifc["wake"]["current"], "enabled") << ifc["name"];
    EXPECT_EQ(ifc["vlan"]["source"], "MSFT_NetAdapter.VlanID") << ifc["name"];
  }
  int armedChecks = 0;  // every card armed by its description
  for (const auto& c : doc["checks"]) armedChecks += c["id"].get<std::string>().rfind("powercfg-armed-", 0) == 0 && c["status"] == "pass";
  EXPECT_EQ(armedChecks, count);
  std::size_t powershell = 0;
  std::size_t scriptRuns = 0;  // what the script starts on Windows: the stand-in starts nothing
  for (const auto& call : tools.log()) {
    if (call[0] != "powershell") continue;
    ++powershell;
    const std::string& script = call.back();
    for (auto at = script.find("Read-Powercfg @("); at != std::string::npos; at = script.find("Read-Powercfg @(", at + 1)) {
      ++scriptRuns;
    }
  }
  EXPECT_EQ(powershell, 1u);
  EXPECT_EQ(scriptRuns, 4u);
  EXPECT_LE(tools.log().size() + scriptRuns, 6u) << count << " interfaces";
  RecordProperty("processes", static_cast<int>(tools.log().size() + scriptRuns));
}

TEST_F(Scenario, InterfaceOptionLeavesTheOthersAlone) {
  ToolDir tools;
  tools.add("powershell.exe", json::array({rule("", "", 1)}));
  tools.add("powercfg", json::array({rule("", "", 1)}));
  testing::ProgramRun r = runNetrouse({"--json", "--interface", "以太网"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["interfaces"].size(), 1u);
  for (const auto& call : tools.log()) {
    const std::string who = subject(call);
    EXPECT_TRUE(who.empty() || who == "以太网") << who;
  }
}

}  // namespace
}  // namespace netrouse

namespace netrouse {
namespace {

std::vector<std::string> checkList(const json& doc) {
  std::vector<std::string> out;
  for (const auto& c : doc["checks"]) out.push_back(c["id"].get<std::string>() + "/" + c["status"].get<std::string>());
  return out;
}

const json* findCheck(const json& doc, const std::string& id) {
  for (const auto& c : doc["checks"]) {
    if (c["id"] == id) return &c;
  }
  return nullptr;
}

// PowerShell stand-in rules shared by the scenarios: the inventory's
// output, the given per-machine rules, then failure.
json powershellRules(const std::string& inventory, json rules) {
  json all = json::array({rule(kInventory, inventory)});
  for (auto& r : rules) all.push_back(r);
  all.push_back(rule("", "", 1));
  return all;
}

TEST_F(Scenario, HealthyWindows11Desktop) {
  ToolDir tools;
  json system = kWindows11;
  system["SecureBoot"] = "True";
  system["FastStartup"] = "disabled";
  const json adapters = {{{"Name", "eth-wol"}, {"Description", "Intel(R) Ethernet Connection (7) I219-V"},
                          {"Physical", "True"}, {"WakeOnMagicPacket", "Enabled"}, {"WakeOnPattern", "Enabled"},
                          {"VlanID", "10"}}};
  const json power = {{"SleepStates", {"The following sleep states are available on this system:", "    Standby (S3)"}},
                      {"WakeProgrammable", {"Intel(R) Ethernet Connection (7) I219-V", "HID Keyboard Device"}},
                      {"WakeArmed", {"Intel(R) Ethernet Connection (7) I219-V"}}};
  // Dell's BIOS attributes: wake on, deep sleep off.
  const json settings = json::parse(
      R"([{"AttributeName":"WakeOnLan","CurrentValue":"LanOnly","PossibleValue":["Disabled","LanOnly"],)"
      R"("Class":"root\\dcim\\sysman\\biosattributes\\EnumerationAttribute"},)"
      R"({"AttributeName":"DeepSleepCtrl","CurrentValue":"Disabled","PossibleValue":["Disabled","S5Only","S4AndS5"],)"
      R"("Class":"root\\dcim\\sysman\\biosattributes\\EnumerationAttribute"}])");
  tools.add("powershell.exe",
            powershellRules(inventoryOutput(system, adapters, power, kDellBIOS, settings),
                            {rule("Get-NetIPConfiguration -InterfaceAlias 'eth-wol'", "192.168.50.1\r\n")}));
  tools.add("bcdedit", json::array({rule("", "path \\Windows\\system32\\winload.efi\r\n")}));

  testing::ProgramRun r = runNetrouse({"--json", "--strict", "--interface", "eth-wol"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = keep("HealthyWindows11Desktop", r.out, {"--strict", "--interface", "eth-wol"});
  EXPECT_EQ(checkList(doc), (std::vector<std::string>{
                                "active-interface/pass", "wake-eth-wol-support/pass", "windows-version/pass",
                                "secure-boot/info", "fast-startup/info", "sleep-states/info",
                                "powercfg-programmable-eth-wol/pass", "powercfg-armed-eth-wol/pass",
                                "bios-setting-wakeonlan/pass", "bios-setting-deepsleepctrl/pass", "bios-wol/manual",
                                "standby-power/manual", "switch-broadcast/manual"}));
  EXPECT_EQ((*findCheck(doc, "active-interface"))["evidence"], "1 个接口处于 up 且有 MAC 地址。");
  // The BIOS advice names the maker's own settings.
  EXPECT_EQ((*findCheck(doc, "bios-wol"))["action"],
            "进入 BIOS/UEFI（Dell Inc.），核对厂商 WMI 读到的设置：“WakeOnLan”=LanOnly，“DeepSleepCtrl”=Disabled；"
            "唤醒类应为开启，节能断电类（ErP/Deep Sleep）应为关闭；保存后完全关机再测试。");
  EXPECT_EQ((*findCheck(doc, "wake-eth-wol-support"))["evidence"],
            "Get-NetAdapterPowerManagement + powercfg 报告 support=yes、current=enabled。");
  EXPECT_EQ((*findCheck(doc, "windows-version"))["evidence"], "Microsoft Windows 11 Pro version=10.0.22631 build=22631");
  EXPECT_EQ((*findCheck(doc, "bios-wol"))["evidence"],
            "已读取固件识别信息：Dell Inc. 1.21.0（来源 Win32_BIOS+vendor-WMI），但系统没有统一接口返回 BIOS 菜单状态。");
  const json& eth = doc["interfaces"][0];
  EXPECT_EQ(eth["hardware_addr"], "02:00:00:00:50:05");
  const json want = json::parse(R"({"address": "192.168.50.5", "cidr": "192.168.50.5/24",
      "network": "192.168.50.0/24", "broadcast": "192.168.50.255"})");
  EXPECT_NE(std::find(eth["addresses"].begin(), eth["addresses"].end(), want), eth["addresses"].end());
  EXPECT_EQ(eth["gateway"], "192.168.50.1");
  EXPECT_EQ(eth["vlan"]["id"], 10);
}

TEST_F(Scenario, LaptopWithWakeDisabledFastStartupAndErP) {
  ToolDir tools;
  const json system = {{"Edition", "Microsoft Windows 10 Home"}, {"Version", "10.0.19045"}, {"Build", "19045"},
                       {"SecureBoot", "unknown"}, {"FastStartup", "enabled"}};
  const json adapters = {{{"Name", "eth-wol"}, {"Description", "Realtek PCIe GbE Family Controller"},
                          {"Physical", "True"}, {"WakeOnMagicPacket", "Disabled"}}};
  const json settings = json::parse(
      R"([{"CurrentSetting":"ErP Ready,Enabled","Class":"root\\wmi\\Lenovo_BiosSetting"},)"
      R"({"CurrentSetting":"WakeOnLAN,Primary","Class":"root\\wmi\\Lenovo_BiosSetting"}])");
  tools.add("powershell.exe",
            powershellRules(inventoryOutput(system, adapters, {{"WakeProgrammable", {"HID Keyboard Device"}}},
                                            {{"Manufacturer", "LENOVO"}, {"SMBIOSBIOSVersion", "N2IET"}}, settings),
                            json::array()));

  testing::ProgramRun strict = runNetrouse({"--strict"});
  testing::ProgramRun r = runNetrouse({"--json", "--strict"});
  ASSERT_EQ(r.status, 1) << r.err;
  // The whole report came first.
  const json doc = keep("LaptopWithWakeDisabledFastStartupAndErP", r.out, {"--json", "--strict"});
  EXPECT_EQ(checkList(doc), (std::vector<std::string>{
                                "active-interface/pass", "wake-eth-wol-support/fail",
                                "wake-eth-wol-vlan/manual", "wake-以太网-support/warn",
                                "wake-以太网-vlan/manual", "windows-version/pass", "fast-startup/manual",
                                "powercfg-programmable-eth-wol/warn", "bios-setting-erp-ready/fail",
                                "bios-wol/manual", "standby-power/manual", "switch-broadcast/manual"}));
  // No adapter row names 以太网: nothing more to ask about it.
  EXPECT_EQ((*findCheck(doc, "wake-以太网-support"))["evidence"],
            "Get-NetAdapter -IncludeHidden 没有列出该接口，读不到它的唤醒设置；请在设备管理器中核对 Wake on Magic Packet。");
  EXPECT_EQ(doc["firmware"]["wol_setting"], "vendor-wmi: 找到相关设置但值无法标准化");

  // The text report: same verdicts, its tally matching the check list.
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.out.find("  [FAIL] eth-wol 支持 WoL 但当前未启用: "), std::string::npos);
  std::map<std::string, int> tally;
  for (const auto& c : doc["checks"]) ++tally[c["status"]];
  EXPECT_EQ(strict.out.substr(strict.out.rfind("统计:")),
            "统计: FAIL=" + std::to_string(tally["fail"]) + " WARN=" + std::to_string(tally["warn"]) +
                " MANUAL=" + std::to_string(tally["manual"]) + " PASS=" + std::to_string(tally["pass"]) + "\n");
  EXPECT_EQ(tally["fail"], 2);
  // What to do ends the report, before the tally: the card's setting (changed
  // from the running system) before the BIOS menu, then the warnings, then
  // what only a person can check.
  const std::size_t next = strict.out.find("\n\n下一步:\n  先修正这些失败项（按此顺序）:\n    1. eth-wol 支持 WoL 但当前未启用：");
  ASSERT_NE(next, std::string::npos) << strict.out;
  const std::string steps = strict.out.substr(next);
  EXPECT_NE(steps.find("\n    2. 厂商 BIOS WMI 报告节能断电策略已启用："), std::string::npos) << steps;
  EXPECT_NE(steps.find("\n  再处理这些警告:\n    3. "), std::string::npos) << steps;
  EXPECT_NE(steps.find("\n  最后由人确认:\n    [ ] "), std::string::npos) << steps;
  EXPECT_NE(steps.find("确认方法：在这台机器上运行 netrouse-listen --probe，再在发送魔术包的电脑上运行 netrouse-wake --probe "
                       "--ip 192.168.50.5/24 02:00:00:00:50:05"),
            std::string::npos)
      << "the switch check names the listener and the probe, with this machine's card";
  EXPECT_LT(next, strict.out.rfind("统计:"));
  EXPECT_EQ(runNetrouse({}).status, 0);  // failures alone do not change the status
}

// Windows has armed the card in every case; the driver's own magic-packet
// setting decides the verdict all the same.
TEST_F(Scenario, ArmedNeverOverridesTheDriverSetting) {
  const struct {
    const char* driver;  // the inventory row's WakeOnMagicPacket; "" unread
    const char* status;
  } cases[] = {{"Disabled", "fail"}, {"Unsupported", "fail"}, {"", "warn"}, {"Enabled", "pass"}};
  for (const auto& c : cases) {
    ToolDir tools;
    const json adapters = {{{"Name", "eth-wol"}, {"Description", "Intel(R) I210"}, {"Physical", "True"},
                            {"WakeOnMagicPacket", c.driver}}};
    const json power = {{"WakeProgrammable", {"Intel(R) I210"}}, {"WakeArmed", {"Intel(R) I210"}}};
    tools.add("powershell.exe", powershellRules(inventoryOutput(kWindows11, adapters, power), json::array()));
    testing::ProgramRun r = runNetrouse({"--json", "--interface", "eth-wol"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = keep(std::string("ArmedNeverOverridesTheDriverSetting-") + (*c.driver ? c.driver : "unread"),
                          r.out, {"--json", "--interface", "eth-wol"});
    const json* support = findCheck(doc, "wake-eth-wol-support");
    ASSERT_NE(support, nullptr) << c.driver;
    EXPECT_EQ((*support)["status"], c.status) << c.driver << ": " << support->dump();
    EXPECT_EQ(findCheck(doc, "powercfg-armed-eth-wol")->at("status"), "pass");
  }
}

TEST_F(Scenario, MachineWithoutPowerShell) {
  ToolDir tools(/*alone=*/true);
  tools.add("powercfg", json::array({rule("", "", 1)}));
  tools.add("bcdedit", json::array({{{"stderr", fixture("bcdedit-not-elevated.txt")}, {"exit", 1}}}));
  testing::ProgramRun r = runNetrouse({"--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = keep("MachineWithoutPowerShell", r.out, {"--json"});
  EXPECT_EQ(checkList(doc), (std::vector<std::string>{
                                "active-interface/pass", "wake-eth-wol-support/warn",
                                "wake-eth-wol-vlan/manual", "wake-以太网-support/warn",
                                "wake-以太网-vlan/manual", "windows-inventory/warn", "bios-wol/manual",
                                "standby-power/manual", "switch-broadcast/manual"}));
  EXPECT_EQ((*findCheck(doc, "windows-inventory"))["evidence"],
            "Windows PowerShell 采集失败: 找不到命令 powershell.exe");
  EXPECT_EQ(doc["windows"], json::parse(R"({"notes": ["Windows PowerShell 采集失败: 找不到命令 powershell.exe"]})"));
  EXPECT_EQ(doc["firmware"]["boot_mode"], "unknown (run msinfo32 and check BIOS Mode)");
  EXPECT_FALSE(doc["firmware"].contains("source"));
  EXPECT_EQ(doc["interfaces"][0]["wake"]["source"], "PowerShell unavailable");
  // Without PowerShell the gateways are still read: the system lists them.
  EXPECT_EQ(doc["interfaces"][0]["gateway"], "192.168.50.1");
}

TEST_F(Scenario, VirtualSwitchAdapterWithChineseName) {
  ToolDir tools;
  const json system = {{"Edition", "Microsoft Windows 11 Enterprise"}, {"Version", "10.0.22631"}, {"Build", "22631"}};
  const json adapters = {{{"Name", "以太网"}, {"Description", "Hyper-V Virtual Ethernet Adapter #2"},
                          {"Physical", "False"}, {"WakeOnMagicPacket", "Unsupported"}},
                         // The physical card behind the switch: no IP, so not enumerated.
                         {{"Name", "以太网 3"}, {"Description", "Intel(R) Ethernet Connection (7) I219-V"},
                          {"Physical", "True"}, {"WakeOnMagicPacket", "Enabled"}},
                         // A card the admin disabled: not enumerated either, but not hidden.
                         {{"Name", "以太网 4"}, {"Description", "Realtek USB GbE"}, {"Status", "Disabled"},
                          {"Physical", "True"}}};
  const json power = {{"WakeProgrammable", {"Intel(R) Ethernet Connection (7) I219-V"}},
                      {"WakeArmed", {"Intel(R) Ethernet Connection (7) I219-V"}}};
  // The switch's physical adapter, as Get-NetAdapterBinding lists the
  // adapters bound to a virtual switch (vms_pp); Get-VMSwitch is absent.
  const json switches = {{"VirtualSwitches", json::array()}, {"SwitchBound", {"以太网 3"}}};
  tools.add("powershell.exe",
            powershellRules(inventoryOutput(system, adapters, power, json::object(), json::array(), switches),
                            {rule("Get-NetIPConfiguration -InterfaceAlias '以太网'", "NextHop : 10.77.0.1\r\n")}));
  testing::ProgramRun r = runNetrouse({"--json", "--interface", "以太网"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = keep("VirtualSwitchAdapterWithChineseName", r.out, {"--json", "--interface", "以太网"});
  EXPECT_EQ(checkList(doc), (std::vector<std::string>{
                                // The host adapter says Unsupported; the physical card behind
                                // its switch wakes, and its settings count.
                                "active-interface/pass", "wake-以太网-support/pass", "wake-以太网-vlan/manual",
                                "windows-version/pass", "physical-以太网/warn", "powercfg-programmable-以太网/warn",
                                "powercfg-armed-以太网/warn", "disabled-physical-以太网 4/warn", "bios-wol/manual",
                                "standby-power/manual", "switch-broadcast/manual"}));
  EXPECT_EQ((*findCheck(doc, "wake-以太网-support"))["evidence"],
            "Get-NetAdapterPowerManagement + powercfg（Hyper-V 交换机绑定的物理网卡 以太网 3） 报告 "
            "support=yes、current=enabled。");
  EXPECT_EQ((*findCheck(doc, "physical-以太网"))["evidence"],
            "Hyper-V Virtual Ethernet Adapter #2 / HardwareInterface=False");
  EXPECT_EQ(doc["interfaces"][0]["gateway"], "10.77.0.1");
  EXPECT_EQ(doc["interfaces"][0]["wake"]["magic_packet_supported"], true);
  EXPECT_EQ(doc["interfaces"][0]["wake"]["details"][0],
            "这是 Hyper-V 虚拟交换机的主机网卡；魔术包由绑定的物理网卡 以太网 3（Intel(R) Ethernet Connection (7) I219-V）"
            "接收，以下是它的设置:");
}

// An HP business desktop: the makers' star format read as HP documents it,
// a setting that only looks like a wake setting left alone, and a Realtek
// card whose magic packet is on but whose shutdown wake is off.
TEST_F(Scenario, HPDesktopWithRealtekShutdownWakeOff) {
  ToolDir tools;
  const json adapters = {{{"Name", "eth-wol"}, {"Description", "Realtek PCIe GbE Family Controller"},
                          {"Physical", "True"}, {"WakeOnMagicPacket", "Enabled"}, {"PowerManagement", "Enabled"},
                          {"Advanced", {{{"DisplayName", "Wake on Magic Packet"}, {"DisplayValue", "Enabled"},
                                         {"RegistryKeyword", "*WakeOnMagicPacket"}, {"RegistryValue", "1"}},
                                        {{"DisplayName", "Shutdown Wake-On-Lan"}, {"DisplayValue", "Disabled"},
                                         {"RegistryKeyword", "S5WakeOnLan"}, {"RegistryValue", "0"}},
                                        {{"DisplayName", "WOL & Shutdown Link Speed"}, {"DisplayValue", "10 Mbps First"},
                                         {"RegistryKeyword", "WolShutdownLinkSpeed"}, {"RegistryValue", "0"}}}}}};
  const json settings = json::parse(
      R"([{"Name":"Wake On LAN","Value":"Disable,*Boot to Network,Boot to Hard Drive","CurrentValue":"",)"
      R"("Class":"root\\hpq\\HP_BIOSSetting"},)"
      R"({"Name":"S5 Maximum Power Savings","Value":"*Disable,Enable","CurrentValue":"","Class":"root\\hpq\\HP_BIOSSetting"},)"
      R"({"Name":"Num Lock State at Power-On","Value":"*Off,On","CurrentValue":"","Class":"root\\hpq\\HP_BIOSSetting"}])");
  tools.add("powershell.exe",
            powershellRules(inventoryOutput(kWindows11, adapters, json::object(),
                                            {{"Manufacturer", "HP"}, {"SMBIOSBIOSVersion", "S01"}},
                                            settings),
                            json::array()));
  testing::ProgramRun r = runNetrouse({"--json", "--strict", "--interface", "eth-wol"});
  ASSERT_EQ(r.status, 1) << r.err;
  const json doc = keep("HPDesktopWithRealtekShutdownWakeOff", r.out, {"--json", "--strict", "--interface", "eth-wol"});
  EXPECT_EQ(checkList(doc), (std::vector<std::string>{
                                "active-interface/pass", "wake-eth-wol-support/fail", "wake-eth-wol-shutdown-link/manual",
                                "wake-eth-wol-vlan/manual", "windows-version/pass",
                                "bios-setting-wake-on-lan/pass", "bios-setting-s5-maximum-power-savings/pass",
                                "bios-wol/manual", "standby-power/manual", "switch-broadcast/manual"}));
  const json& support = *findCheck(doc, "wake-eth-wol-support");
  EXPECT_EQ(support["title"], "eth-wol 已启用 magic packet，但关机后不会被唤醒");
  EXPECT_EQ(support["action"],
            "设备管理器 → 网络适配器 → Realtek PCIe GbE Family Controller → 属性 → 高级 → “Shutdown Wake-On-Lan” "
            "选“Enabled”。或在管理员 PowerShell 中运行：Set-NetAdapterAdvancedProperty -Name 'eth-wol' -RegistryKeyword "
            "'S5WakeOnLan' -RegistryValue 1");
  EXPECT_EQ((*findCheck(doc, "bios-setting-wake-on-lan"))["evidence"], "Wake On LAN=Boot to Network（root\\hpq\\HP_BIOSSetting）");
  // No Windows report gives Linux advice.
  testing::ProgramRun text = runNetrouse({"--interface", "eth-wol"});
  for (const char* linux : {"ethtool", "Linux", "sudo"}) {
    EXPECT_EQ(text.out.find(linux), std::string::npos) << linux;
    EXPECT_EQ(r.out.find(linux), std::string::npos) << linux;
  }
}

}  // namespace
}  // namespace netrouse

#include "tests/support/udp_listener.h"

namespace netrouse {
namespace {

// A real magic packet over the namespace's loopback: --interface lo gives
// the source 127.0.0.1 and the derived broadcast 127.255.255.255.
TEST_F(Scenario, OneMagicPacketOverLoopback) {
  ToolDir tools(/*alone=*/true);  // no tools at all: nothing else is queried
  testing::UdpListener listener;
  const std::string port = std::to_string(listener.port());
  testing::ProgramRun r = runNetrouse({"--json", "--interface", "lo", "--target-mac",
                                       "00-11-22-33-44-55", "--send-wol", "--port", port});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto got = listener.receive(std::chrono::milliseconds(1500));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].from, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
  std::vector<std::uint8_t> want(6, 0xFF);
  for (int i = 0; i < 16; ++i) want.insert(want.end(), {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  EXPECT_EQ(got[0].bytes, want);

  // The listener's port is the system's choice; the kept document names it.
  std::string kept = r.out;
  for (auto at = kept.find(":" + port); at != std::string::npos; at = kept.find(":" + port)) {
    kept.replace(at + 1, port.size(), "PORT");
  }
  keep("OneMagicPacketOverLoopback", kept,
       {"--interface", "lo", "--target-mac", "00-11-22-33-44-55", "--send-wol", "--port", port});
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc["target"]["send_status"], "pass");
  EXPECT_EQ(doc["target"]["send_message"],
            "已向 127.255.255.255:" + port + " 发送 1 个 magic packet（目标 00:11:22:33:44:55）。");
  EXPECT_EQ(doc["checks"].back()["id"], "send-wol");
  for (const auto& c : doc["target"]["checks"]) EXPECT_NE(c["id"], "send-wol");
}

TEST_F(Scenario, InvalidPortsSendNothing) {
  ToolDir tools(/*alone=*/true);
  // Where a send that skipped the port check would go: -1 and 99999999999
  // as 16-bit ports (0 and 65536 give port 0, which the send itself refuses).
  testing::UdpListener wrapped65535(65535), wrapped59391(59391);
  for (const char* port : {"0", "-1", "65536", "99999999999"}) {
    testing::ProgramRun r = runNetrouse({"--json", "--strict", "--interface", "lo", "--target-mac",
                                         "00:11:22:33:44:55", "--send-wol", "--port", port});
    // The refusal is a failed check: --strict ends with 1.
    ASSERT_EQ(r.status, 1) << r.err;
    const json doc = keep("InvalidPortsSendNothing", r.out,
                          {"--strict", "--interface", "lo", "--target-mac", "00:11:22:33:44:55", "--send-wol", "--port", port});
    EXPECT_EQ(doc["target"]["send_message"], std::string("UDP 端口无效: ") + port + "，未发送。");
    EXPECT_EQ(doc["checks"].back()["id"], "send-wol");
    EXPECT_EQ(doc["checks"].back()["status"], "fail");
  }
  // A VLAN beyond 802.1Q's 4094 is refused the same way.
  testing::ProgramRun vlan = runNetrouse({"--json", "--strict", "--interface", "lo", "--target-mac",
                                          "00:11:22:33:44:55", "--send-wol", "--target-vlan", "5000"});
  EXPECT_EQ(vlan.status, 1) << vlan.err;
  EXPECT_EQ(json::parse(vlan.out)["target"]["send_message"], "目标 VLAN 无效: 5000（须在 0 到 4094 之间），未发送。");
  EXPECT_TRUE(wrapped65535.receive(std::chrono::milliseconds(500)).empty());
  EXPECT_TRUE(wrapped59391.receive(std::chrono::milliseconds(100)).empty());
}

// A target on another subnet: the one packet goes to this subnet's
// broadcast, which no router forwards; the send check says so and names
// the way that reaches it, never a plain "sent".
TEST_F(Scenario, SendToAnotherSubnetIsNotAPass) {
  ToolDir tools(/*alone=*/true);
  testing::UdpListener listener;
  const std::string port = std::to_string(listener.port());
  testing::ProgramRun r = runNetrouse({"--json", "--interface", "lo", "--target-mac", "00:11:22:33:44:55",
                                       "--target-ip", "203.0.113.7", "--send-wol", "--port", port});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listener.receive(std::chrono::milliseconds(1500)).size(), 1u);  // sent, to this subnet
  const json doc = json::parse(r.out);
  const json& send = doc["checks"].back();
  EXPECT_EQ(send["id"], "send-wol");
  EXPECT_EQ(send["status"], "warn");
  EXPECT_NE(send["action"].get<std::string>().find("netrouse-wake --ip 203.0.113.7/"), std::string::npos) << send.dump();
}

// The core promise: a complete target and no --send-wol sends nothing.
TEST_F(Scenario, NothingIsSentWithoutSendWOL) {
  ToolDir tools(/*alone=*/true);
  testing::UdpListener listener;  // where the packet would go
  const std::vector<std::string> target = {"--json", "--interface", "lo", "--target-mac",
                                           "00:11:22:33:44:55", "--target-ip", "127.0.0.9",
                                           "--port", std::to_string(listener.port())};
  for (const char* without : {"--strict=false", "--send-wol=false"}) {
    std::vector<std::string> args = target;
    args.push_back(without);
    testing::ProgramRun r = runNetrouse(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_TRUE(doc.contains("target")) << without;
    EXPECT_FALSE(doc["target"].contains("send_status")) << without;
    EXPECT_FALSE(doc["target"].contains("send_message")) << without;
    for (const auto& c : doc["checks"]) EXPECT_NE(c["id"], "send-wol") << without;
    EXPECT_TRUE(listener.receive(std::chrono::milliseconds(500)).empty()) << without;
  }
  // The same target with --send-wol does reach the listener.
  std::vector<std::string> args = target;
  args.push_back("--send-wol");
  ASSERT_EQ(runNetrouse(args).status, 0);
  EXPECT_EQ(listener.receive(std::chrono::milliseconds(1500)).size(), 1u);
}

}  // namespace
}  // namespace netrouse

namespace netrouse {
namespace {

// Tool answers that used to be misread: VLAN ID 0 from an untagged
// adapter and ARP offload listed before the magic-packet property. The
// neighbour comes from the system's table, which has no entry for the
// target: arp's all-zero line is never asked for.
TEST_F(Scenario, AnswersReadAsTheyMean) {
  ToolDir tools;
  // VLAN ID 0, power management silent, ARP offload listed before a
  // magic-packet property whose driver says it has no such setting.
  const json adapters = {{{"Name", "eth-wol"}, {"VlanID", "0"},
                          {"Advanced", {{{"DisplayName", "ARP Offload"}, {"DisplayValue", "Enabled"},
                                         {"RegistryKeyword", "*PMARPOffload"}, {"RegistryValue", "1"}},
                                        {{"DisplayName", "Wake on Magic Packet"}, {"DisplayValue", "Not Supported"},
                                         {"RegistryKeyword", "*WakeOnMagicPacket"}}}}}};
  tools.add("powershell.exe", powershellRules(inventoryOutput(kWindows11, adapters), json::array()));
  tools.add("arp", json::array({rule("192.168.50.20",
                                     "\r\nInterface: 192.168.50.5 --- 0x5\r\n"
                                     "  Internet Address      Physical Address      Type\r\n"
                                     "  192.168.50.20         00-00-00-00-00-00     invalid\r\n")}));
  testing::UdpListener listener;  // where a packet to the derived broadcast would arrive
  testing::ProgramRun r =
      runNetrouse({"--json", "--interface", "eth-wol", "--target-ip", "192.168.50.20", "--target-vlan",
                   "10", "--send-wol", "--port", std::to_string(listener.port())});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  const json& eth = doc["interfaces"][0];
  EXPECT_EQ(eth["vlan"], json::parse(R"({"detected": false, "source": "MSFT_NetAdapter.VlanID",
      "note": "网卡发送不带 VLAN 标记的帧（VLAN ID 0）；所属 access VLAN 由交换机端口决定，请到交换机核对。"})"));
  // ARP offload's Enabled is not read as the magic packet's: the driver's
  // own property, where power management is silent, says it has none.
  EXPECT_EQ(eth["wake"]["current"], "unknown");
  EXPECT_EQ(eth["wake"]["magic_packet_supported"], false);
  EXPECT_EQ(checkList(doc), (std::vector<std::string>{
                                "active-interface/pass", "wake-eth-wol-support/fail",
                                "wake-eth-wol-vlan/manual", "windows-version/pass", "bios-wol/manual",
                                "standby-power/manual", "switch-broadcast/manual", "target-vlan/manual",
                                "target-mac-valid/fail", "target-subnet/pass", "send-wol/fail"}));
  EXPECT_FALSE(doc["target"].contains("neighbor_mac"));
  EXPECT_FALSE(doc["target"].contains("mac"));
  EXPECT_EQ(doc["target"]["send_message"], "目标 MAC 无效，未发送。");
  EXPECT_TRUE(listener.receive(std::chrono::milliseconds(500)).empty());
}

// The neighbour entry from the system's table (in_netns.sh adds a
// permanent one for 192.168.50.30), its state in the report's words; an
// arp stand-in that names another MAC is never asked.
TEST_F(Scenario, NeighborFromTheSystemTable) {
  ToolDir tools;
  tools.add("powershell.exe", powershellRules(inventoryOutput(kWindows11, json::array()), json::array()));
  tools.add("arp", json::array({rule("", "  192.168.50.30   3c-52-82-1a-2b-3c   动态\r\n")}));
  testing::ProgramRun r = runNetrouse({"--json", "--interface", "eth-wol", "--target-ip", "192.168.50.30"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = keep("NeighborFromTheSystemTable", r.out, {"--interface", "eth-wol", "--target-ip", "192.168.50.30"});
  EXPECT_EQ(doc["target"]["neighbor_mac"], "02:00:00:00:50:30");
  EXPECT_EQ(doc["target"]["neighbor_state"], "PERMANENT");
  EXPECT_EQ(doc["target"]["mac"], "02:00:00:00:50:30");
  for (const auto& call : tools.log()) EXPECT_NE(call[0], "arp");
}

}  // namespace
}  // namespace netrouse
