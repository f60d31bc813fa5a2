// The real program, run with stand-ins for the Windows tools first on PATH.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

TEST(EndToEnd, InventoryGatewayAndVLANOfTheLoopback) {
  ToolDir tools;
  tools.add("powershell.exe",
            json::array({rule("[System.Environment]::OSVersion", fixture("OSVersion.txt")),
                         rule("ConvertTo-Json -Depth 8", fixture("inventory.json")),
                         rule("Get-NetAdapterVlan -Name 'lo'", "\r\nName   : lo\r\nVlanID : 12\r\n"),
                         rule("Get-NetIPConfiguration -InterfaceAlias 'lo'", "127.0.0.254\r\n"),
                         rule("", "", 1)}));
  ProgramRun r = runNetrouse({"--json", "--interface", "lo"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  json doc = json::parse(r.out);
  EXPECT_EQ(doc["host"]["kernel"], "10.0.19045 (build 19045)");
  EXPECT_EQ(doc["host"]["edition"], "Microsoft Windows 10 Enterprise");
  EXPECT_EQ(doc["host"]["build"], "19045");
  EXPECT_EQ(doc["windows"]["secure_boot"], "False");
  EXPECT_EQ(doc["windows"]["adapters"][0]["name"], "Ethernet 2");
  EXPECT_EQ(doc["windows"]["wake_programmable"].size(), 2u);
  ASSERT_EQ(doc["interfaces"].size(), 1u);
  const json& lo = doc["interfaces"][0];
  EXPECT_EQ(lo["name"], "lo");
  EXPECT_EQ(lo["gateway"], "127.0.0.254");
  EXPECT_EQ(lo["vlan"], json::parse(R"({"detected": true, "id": 12, "source": "Get-NetAdapterVlan",
      "note": "来自 Windows 网卡 VLAN 属性；交换机端口/VLAN 放行仍需人工确认。"})"));
  EXPECT_EQ(lo["wake"]["source"], "loopback");

  // One PowerShell run each: kernel, inventory, VLAN (adapter setting
  // found, so no driver query), gateway, BIOS identity, vendor settings.
  std::vector<std::string> scripts;
  for (const auto& call : tools.log()) {
    ASSERT_EQ(call[0], "powershell");
    scripts.push_back(call.back().substr(49, 24));
  }
  EXPECT_EQ(scripts, (std::vector<std::string>{"[System.Environment]::OS", "[Console]::OutputEncodin",
                                               "$x=Get-NetAdapterVlan -N", "$x=Get-NetIPConfiguratio",
                                               "$ErrorActionPreference='", "[Console]::OutputEncodin"}));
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
