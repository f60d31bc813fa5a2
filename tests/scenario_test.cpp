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

// Keeps a scenario's JSON for the comparison of the two builds.
json keep(const std::string& scenario, const std::string& document) {
  if (auto dir = testing::getEnv("NETROUSE_SCENARIO_OUT")) {
#ifdef _WIN32
    if (!dir->empty() && (*dir)[0] == '/') *dir = "Z:" + *dir;  // a Unix path seen through Wine
#endif
    std::filesystem::create_directories(*dir);
    std::ofstream(std::filesystem::path(*dir) / (scenario + ".json"), std::ios::binary) << document;
  }
  json doc = json::parse(document);
  // Whatever the machine, every check says what it rests on.
  for (const auto& check : doc["checks"]) {
    EXPECT_FALSE(check.value("evidence", "").empty()) << scenario << ": " << check.dump();
  }
  return doc;
}

TEST_F(Scenario, WakeAndFirmwareEvidence) {
  ToolDir tools;
  const json inventory = {
      {"Edition", "Microsoft Windows 11 Pro"}, {"Version", "10.0.22631"}, {"Build", "22631"},
      {"SecureBoot", "True"}, {"FastStartup", "enabled"},
      {"Adapters", {{{"Name", "ETH-WOL"}, {"Description", "Intel(R) Ethernet Connection I219-V"},
                     {"Physical", "True"}, {"WakeOnMagicPacket", "Enabled"},
                     {"Advanced", {{{"DisplayName", "Wake on Magic Packet"}, {"DisplayValue", "Enabled"}}}}}}},
      {"WakeProgrammable", {"Intel(R) Ethernet Connection I219-V"}},
      {"WakeArmed", "Intel(R) Ethernet Connection I219-V"}};
  tools.add("powershell.exe",
            json::array({rule("[System.Environment]::OSVersion", fixture("OSVersion.txt")),
                         rule("ConvertTo-Json -Depth 8", inventory.dump()),
                         rule("Get-NetAdapterPowerManagement -Name 'eth-wol'",
                              "Name              : eth-wol\r\nWakeOnMagicPacket : Disabled\r\n"),
                         rule("Get-NetAdapterPowerManagement -Name '以太网'", "Name : 以太网\r\n"),
                         rule("-Name '以太网' -RegistryKeyword '*WakeOnMagicPacket*'",
                              "DisplayName  : Wake on Magic Packet\r\nDisplayValue : Enabled\r\n"),
                         rule("Win32_BIOS", fixture("Win32_BIOS.txt")),
                         rule("ConvertTo-Json -Depth 5", fixture("vendor-bios.json")),
                         // The system lists the gateways: this answer must never count.
                         rule("Get-NetIPConfiguration", "NextHop : 10.99.99.99\r\n"),
                         rule("", "", 1)}));
  tools.add("powercfg", json::array({rule("wake_programmable", "Intel(R) 以太网 adapter\r\n 以太网 \r\n"),
                                     rule("wake_armed", fixture("powercfg-devicequery-wake_armed-none.txt"))}));
  tools.add("bcdedit", json::array({rule("", "path \\Windows\\system32\\winload.efi\r\n")}));

  testing::ProgramRun r = runNetrouse({"--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = keep("WakeAndFirmwareEvidence", r.out);
  std::vector<std::string> names;
  for (const auto& i : doc["interfaces"]) names.push_back(i["name"]);
  ASSERT_EQ(names, (std::vector<std::string>{"eth-wol", "lo", "以太网"}));

  // eth-wol: the inventory row (Enabled, and armed through its
  // description) decides; its own power-management query is not sent, so
  // the stand-in's Disabled for it is never read.
  const json& wol = doc["interfaces"][0]["wake"];
  EXPECT_EQ(wol["source"], "Get-NetAdapterPowerManagement + powercfg");
  EXPECT_EQ(wol["support"], "yes");
  EXPECT_EQ(wol["current"], "enabled");
  EXPECT_EQ(wol["details"], json::parse(R"(["WakeOnMagicPacket=Enabled", "高级属性: Wake on Magic Packet=Enabled"])"));
  EXPECT_FALSE(wol.contains("raw"));
  // 以太网: the fallback query answered; powercfg lists it as programmable.
  const json& cn = doc["interfaces"][2]["wake"];
  EXPECT_EQ(cn["source"], "Get-NetAdapterPowerManagement");
  EXPECT_EQ(cn["current"], "enabled");
  EXPECT_EQ(cn["details"], json::parse(R"(["powercfg 可编程唤醒设备: 以太网"])"));
  EXPECT_EQ(doc["interfaces"][1]["wake"]["source"], "loopback");
  // The gateways as the namespace's routes give them (in_netns.sh), read
  // from the system's adapter list; PowerShell is never asked for them.
  EXPECT_EQ(doc["interfaces"][0]["gateway"], "192.168.50.1");
  EXPECT_EQ(doc["interfaces"][2]["gateway"], "10.77.0.1");
  EXPECT_FALSE(doc["interfaces"][1].contains("gateway"));
  for (const auto& call : tools.log()) EXPECT_EQ(call.back().find("Get-NetIPConfiguration"), std::string::npos);

  const json& fw = doc["firmware"];
  EXPECT_EQ(fw["vendor"], "Dell Inc.");
  EXPECT_EQ(fw["boot_mode"], "UEFI");
  EXPECT_EQ(fw["source"], "Win32_BIOS+vendor-WMI");
  EXPECT_EQ(fw["wol_setting"], "vendor-wmi: 1 项相关设置报告 enabled");
  EXPECT_EQ(fw["settings"].size(), 2u);
  EXPECT_EQ(fw["notes"].size(), 2u);

  // Commands per interface, in order: powercfg's two lists once per run
  // (at the first interface that asks), PowerShell runs per interface.
  std::map<std::string, std::vector<std::string>> perInterface;
  std::vector<std::string> order;
  for (const auto& call : tools.log()) {
    const std::string who = call[0] == "powercfg" ? order.back() : subject(call);
    if (who.empty()) continue;
    if (order.empty() || order.back() != who) order.push_back(who);
    perInterface[who].push_back(call[0]);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"eth-wol", "lo", "以太网"}));
  const std::vector<std::string> wolCalls = {"powershell", "powershell", "powercfg", "powercfg"};
  EXPECT_EQ(perInterface["eth-wol"], wolCalls);  // VLAN x2, powercfg x2; the row holds the wake setting
  EXPECT_EQ(perInterface["以太网"], std::vector<std::string>(5, "powershell"));  // and the fallback
  std::size_t powercfg = 0;
  for (const auto& call : tools.log()) powercfg += call[0] == "powercfg";
  EXPECT_EQ(powercfg, 2u);
  EXPECT_EQ(perInterface["lo"], (std::vector<std::string>{"powershell", "powershell"}));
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

// PowerShell stand-in rules shared by the scenarios: the kernel text, the
// inventory document, the given per-machine rules, then failure.
json powershellRules(const json& inventory, json rules) {
  json all = json::array({rule("[System.Environment]::OSVersion", fixture("OSVersion.txt")),
                          rule("ConvertTo-Json -Depth 8", inventory.dump())});
  for (auto& r : rules) all.push_back(r);
  all.push_back(rule("", "", 1));
  return all;
}

TEST_F(Scenario, HealthyWindows11Desktop) {
  ToolDir tools;
  const json inventory = {
      {"Edition", "Microsoft Windows 11 Pro"}, {"Version", "10.0.22631"}, {"Build", "22631"},
      {"SecureBoot", "True"}, {"FastStartup", "disabled"},
      {"SleepStates", {"The following sleep states are available on this system:", "    Standby (S3)"}},
      {"Adapters", {{{"Name", "eth-wol"}, {"Description", "Intel(R) Ethernet Connection (7) I219-V"},
                     {"Physical", "True"}, {"WakeOnMagicPacket", "Enabled"}, {"WakeOnPattern", "Enabled"}}}},
      {"WakeProgrammable", {"Intel(R) Ethernet Connection (7) I219-V", "HID Keyboard Device"}},
      {"WakeArmed", {"Intel(R) Ethernet Connection (7) I219-V"}}};
  tools.add("powershell.exe",
            powershellRules(inventory,
                            {rule("Get-NetAdapterVlan -Name 'eth-wol'", "VlanID : 10\r\n"),
                             rule("Get-NetAdapterPowerManagement -Name 'eth-wol'", "WakeOnMagicPacket : Enabled\r\n"),
                             rule("Get-NetIPConfiguration -InterfaceAlias 'eth-wol'", "192.168.50.1\r\n"),
                             rule("Win32_BIOS", fixture("Win32_BIOS.txt")),
                             rule("ConvertTo-Json -Depth 5", fixture("vendor-bios.json"))}));
  tools.add("powercfg", json::array({rule("wake_programmable", "Intel(R) Ethernet Connection (7) I219-V\r\n"),
                                     rule("wake_armed", "Intel(R) Ethernet Connection (7) I219-V\r\n")}));
  tools.add("bcdedit", json::array({rule("", "path \\Windows\\system32\\winload.efi\r\n")}));

  testing::ProgramRun r = runNetrouse({"--json", "--strict", "--interface", "eth-wol"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = keep("HealthyWindows11Desktop", r.out);
  EXPECT_EQ(checkList(doc), (std::vector<std::string>{
                                "active-interface/pass", "wake-eth-wol-support/pass", "windows-version/pass",
                                "secure-boot/info", "fast-startup/info", "sleep-states/info",
                                "powercfg-programmable-eth-wol/pass", "powercfg-armed-eth-wol/pass",
                                "bios-setting-wakeonlan/pass", "bios-wol/manual", "standby-power/manual",
                                "switch-broadcast/manual"}));
  EXPECT_EQ((*findCheck(doc, "active-interface"))["evidence"], "1 个接口处于 up 且有 MAC 地址。");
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
  const json inventory = {
      {"Edition", "Microsoft Windows 10 Home"}, {"Version", "10.0.19045"}, {"Build", "19045"},
      {"SecureBoot", "unknown"}, {"FastStartup", "enabled"},
      {"Adapters", {{{"Name", "eth-wol"}, {"Description", "Realtek PCIe GbE Family Controller"},
                     {"Physical", "True"}, {"WakeOnMagicPacket", "Disabled"}}}},
      {"WakeProgrammable", "HID Keyboard Device"}, {"WakeArmed", nullptr}};
  tools.add("powershell.exe",
            powershellRules(inventory,
                            {rule("Get-NetAdapterPowerManagement -Name 'eth-wol'", "WakeOnMagicPacket : Disabled\r\n"),
                             rule("Win32_BIOS", "Manufacturer : LENOVO\r\nSMBIOSBIOSVersion : N2IET\r\n"),
                             rule("ConvertTo-Json -Depth 5",
                                  R"([{"Name":"ErP Ready","Value":"Enabled","Status":"enabled","Source":"Lenovo_BiosSetting","Confidence":"vendor-wmi","Note":"Lenovo current BIOS setting"},)"
                                  R"({"Name":"WakeOnLAN","Value":"Primary","Status":"unknown","Source":"Lenovo_BiosSetting","Confidence":"vendor-wmi","Note":"Lenovo current BIOS setting"}])")}));
  tools.add("powercfg", json::array({rule("", "", 1)}));

  testing::ProgramRun strict = runNetrouse({"--strict"});
  testing::ProgramRun r = runNetrouse({"--json", "--strict"});
  ASSERT_EQ(r.status, 1) << r.err;
  const json doc = keep("LaptopWithWakeDisabledFastStartupAndErP", r.out);  // the whole report came first
  EXPECT_EQ(checkList(doc), (std::vector<std::string>{
                                "active-interface/pass", "wake-eth-wol-support/fail",
                                "wake-eth-wol-vlan/manual", "wake-以太网-support/warn",
                                "wake-以太网-vlan/manual", "windows-version/pass", "fast-startup/manual",
                                "powercfg-programmable-eth-wol/warn", "bios-setting-erp-ready/fail",
                                "bios-wol/manual", "standby-power/manual", "switch-broadcast/manual"}));
  EXPECT_EQ((*findCheck(doc, "wake-以太网-support"))["evidence"],
            "无法读取 Windows 网卡电源管理属性；请在设备管理器中核对 Wake on Magic Packet。");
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
    const json inventory = {
        {"Edition", "Microsoft Windows 11 Pro"}, {"Version", "10.0.22631"}, {"Build", "22631"},
        {"Adapters", {{{"Name", "eth-wol"}, {"Description", "Intel(R) I210"}, {"Physical", "True"},
                       {"WakeOnMagicPacket", c.driver}}}},
        {"WakeProgrammable", {"Intel(R) I210"}}, {"WakeArmed", {"Intel(R) I210"}}};
    tools.add("powershell.exe", powershellRules(inventory, json::array()));
    tools.add("powercfg", json::array({rule("wake_programmable", "Intel(R) I210\r\n"),
                                       rule("wake_armed", "Intel(R) I210\r\n")}));
    testing::ProgramRun r = runNetrouse({"--json", "--interface", "eth-wol"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = keep(std::string("ArmedNeverOverridesTheDriverSetting-") + (*c.driver ? c.driver : "unread"), r.out);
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
  const json doc = keep("MachineWithoutPowerShell", r.out);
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
  const json inventory = {
      {"Edition", "Microsoft Windows 11 Enterprise"}, {"Version", "10.0.22631"}, {"Build", "22631"},
      {"Adapters", {{{"Name", "以太网"}, {"Description", "Hyper-V Virtual Ethernet Adapter #2"},
                     {"Physical", "False"}, {"WakeOnMagicPacket", "Unsupported"}},
                    // The physical card behind the switch: no IP, so not enumerated.
                    {{"Name", "以太网 3"}, {"Description", "Intel(R) Ethernet Connection (7) I219-V"},
                     {"Physical", "True"}, {"WakeOnMagicPacket", "Enabled"}},
                    // A card the admin disabled: not enumerated either, but not hidden.
                    {{"Name", "以太网 4"}, {"Description", "Realtek USB GbE"}, {"Status", "Disabled"},
                     {"Physical", "True"}}}},
      {"WakeProgrammable", {"Intel(R) Ethernet Connection (7) I219-V"}},
      {"WakeArmed", {"Intel(R) Ethernet Connection (7) I219-V"}}};
  tools.add("powershell.exe",
            powershellRules(inventory,
                            {rule("Get-NetAdapterPowerManagement -Name '以太网'", "WakeOnMagicPacket : Unsupported\r\n"),
                             rule("Get-NetIPConfiguration -InterfaceAlias '以太网'", "NextHop : 10.77.0.1\r\n")}));
  testing::ProgramRun r = runNetrouse({"--json", "--interface", "以太网"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = keep("VirtualSwitchAdapterWithChineseName", r.out);
  EXPECT_EQ(checkList(doc), (std::vector<std::string>{
                                // The virtual adapter's driver says Unsupported: it cannot wake.
                                "active-interface/pass", "wake-以太网-support/fail", "wake-以太网-vlan/manual",
                                "windows-version/pass", "physical-以太网/warn", "powercfg-programmable-以太网/warn",
                                "powercfg-armed-以太网/warn", "hidden-physical-以太网 3/warn",
                                "disabled-physical-以太网 4/warn", "bios-wol/manual",
                                "standby-power/manual", "switch-broadcast/manual"}));
  EXPECT_EQ((*findCheck(doc, "physical-以太网"))["evidence"],
            "Hyper-V Virtual Ethernet Adapter #2 / HardwareInterface=False");
  EXPECT_EQ(doc["interfaces"][0]["gateway"], "10.77.0.1");
  EXPECT_EQ(doc["interfaces"][0]["wake"]["magic_packet_supported"], false);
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
  keep("OneMagicPacketOverLoopback", kept);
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
    testing::ProgramRun r = runNetrouse({"--json", "--interface", "lo", "--target-mac",
                                         "00:11:22:33:44:55", "--send-wol", "--port", port});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = keep("InvalidPortsSendNothing", r.out);
    EXPECT_EQ(doc["target"]["send_message"], std::string("UDP 端口无效: ") + port + "，未发送。");
    EXPECT_NE(doc["checks"].back()["id"], "send-wol");
  }
  EXPECT_TRUE(wrapped65535.receive(std::chrono::milliseconds(500)).empty());
  EXPECT_TRUE(wrapped59391.receive(std::chrono::milliseconds(100)).empty());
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
  const json inventory = {{"Edition", "Microsoft Windows 11 Pro"}, {"Version", "10.0.22631"},
                          {"Build", "22631"}};
  tools.add("powershell.exe",
            powershellRules(
                inventory,
                {rule("Get-NetAdapterVlan -Name 'eth-wol'", "Name   : eth-wol\r\nVlanID : 0\r\n"),
                 rule("Get-NetAdapterPowerManagement -Name 'eth-wol'", "Name : eth-wol\r\n"),
                 rule("PMARPOffload",
                      "DisplayName     : ARP Offload\r\nDisplayValue    : Enabled\r\n"
                      "RegistryKeyword : *PMARPOffload\r\n\r\n"
                      "DisplayName     : Wake on Magic Packet\r\nDisplayValue    : Not Supported\r\n"
                      "RegistryKeyword : *WakeOnMagicPacket\r\n")}));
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
  EXPECT_EQ(eth["vlan"], json::parse(R"({"detected": false, "source": "Get-NetAdapterVlan",
      "note": "网卡发送不带 VLAN 标记的帧（VLAN ID 0）；所属 access VLAN 由交换机端口决定，请到交换机核对。"})"));
  EXPECT_EQ(eth["wake"]["current"], "unknown");
  EXPECT_EQ(checkList(doc), (std::vector<std::string>{
                                "active-interface/pass", "wake-eth-wol-support/warn",
                                "wake-eth-wol-vlan/manual", "windows-version/pass", "bios-wol/manual",
                                "standby-power/manual", "switch-broadcast/manual", "target-vlan/manual",
                                "target-mac-valid/fail", "target-subnet/pass"}));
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
  tools.add("powershell.exe", powershellRules({{"Edition", "Microsoft Windows 11 Pro"}}, json::array()));
  tools.add("arp", json::array({rule("", "  192.168.50.30   3c-52-82-1a-2b-3c   动态\r\n")}));
  testing::ProgramRun r = runNetrouse({"--json", "--interface", "eth-wol", "--target-ip", "192.168.50.30"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = keep("NeighborFromTheSystemTable", r.out);
  EXPECT_EQ(doc["target"]["neighbor_mac"], "02:00:00:00:50:30");
  EXPECT_EQ(doc["target"]["neighbor_state"], "PERMANENT");
  EXPECT_EQ(doc["target"]["mac"], "02:00:00:00:50:30");
  for (const auto& call : tools.log()) EXPECT_NE(call[0], "arp");
}

}  // namespace
}  // namespace netrouse
