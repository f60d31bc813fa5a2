// Whole-machine scenarios: the real program in a network namespace made by
// tests/netns/in_netns.sh (interfaces lo, eth-wol, 以太网), with stand-ins
// for the Windows tools first on PATH. Skipped outside that namespace.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "probe/runner.h"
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
                         rule("", "", 1)}));
  tools.add("powercfg", json::array({rule("wake_programmable", "以太网 adapter\r\n"),
                                     rule("wake_armed", fixture("powercfg-devicequery-wake_armed-none.txt"))}));
  tools.add("bcdedit", json::array({rule("", "path \\Windows\\system32\\winload.efi\r\n")}));

  testing::ProgramRun r = runNetrouse({"--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  std::vector<std::string> names;
  for (const auto& i : doc["interfaces"]) names.push_back(i["name"]);
  ASSERT_EQ(names, (std::vector<std::string>{"eth-wol", "lo", "以太网"}));

  // eth-wol: Disabled from PowerShell, then the inventory row (Enabled,
  // and armed through its description) is merged.
  const json& wol = doc["interfaces"][0]["wake"];
  EXPECT_EQ(wol["source"], "Get-NetAdapterPowerManagement + powercfg");
  EXPECT_EQ(wol["support"], "yes");
  EXPECT_EQ(wol["current"], "enabled");
  EXPECT_EQ(wol["details"], json::parse(R"(["WakeOnMagicPacket=Enabled", "高级属性: Wake on Magic Packet=Enabled"])"));
  EXPECT_EQ(wol["raw"], "Name              : eth-wol\r\nWakeOnMagicPacket : Disabled");
  // 以太网: the fallback query answered; powercfg lists it as programmable.
  const json& cn = doc["interfaces"][2]["wake"];
  EXPECT_EQ(cn["source"], "Get-NetAdapterPowerManagement");
  EXPECT_EQ(cn["current"], "enabled");
  EXPECT_EQ(cn["details"], json::parse(R"(["powercfg 可编程唤醒设备: 以太网 adapter"])"));
  EXPECT_EQ(doc["interfaces"][1]["wake"]["source"], "loopback");

  const json& fw = doc["firmware"];
  EXPECT_EQ(fw["vendor"], "Dell Inc.");
  EXPECT_EQ(fw["boot_mode"], "UEFI");
  EXPECT_EQ(fw["source"], "Win32_BIOS+vendor-WMI");
  EXPECT_EQ(fw["wol_setting"], "vendor-wmi: 1 项相关设置报告 enabled");
  EXPECT_EQ(fw["settings"].size(), 2u);
  EXPECT_EQ(fw["notes"].size(), 2u);

  // Commands per interface, in order: the Overview's budget is at most six
  // PowerShell runs and two powercfg runs per non-loopback interface.
  std::map<std::string, std::vector<std::string>> perInterface;
  std::vector<std::string> order;
  for (const auto& call : tools.log()) {
    const std::string who = call[0] == "powercfg" ? order.back() : subject(call);
    if (who.empty()) continue;
    if (order.empty() || order.back() != who) order.push_back(who);
    perInterface[who].push_back(call[0]);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"eth-wol", "lo", "以太网"}));
  const std::vector<std::string> wolCalls = {"powershell", "powershell", "powershell", "powershell",
                                             "powercfg",   "powercfg",   "powershell"};
  EXPECT_EQ(perInterface["eth-wol"], wolCalls);  // VLAN x2, power, listing, powercfg x2, gateway
  EXPECT_EQ(perInterface["以太网"].size(), 8u);  // plus the fallback: six PowerShell runs
  EXPECT_EQ(perInterface["lo"], (std::vector<std::string>{"powershell", "powershell", "powershell"}));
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
