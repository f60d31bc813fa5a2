#include "collect/windows/vlan.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_runner.h"

namespace netrouse {
namespace {

using testing::fixture;
using testing::ScriptedRunner;

TEST(VLAN, FindVLANID) {
  const struct {
    std::string text;
    std::optional<std::int64_t> want;
  } cases[] = {
      {fixture("Get-NetAdapterVlan.txt"), 30},
      {"VlanID : 0", 0},
      {"vlan 12", 12},
      {"VLAN:7", 7},
      {"VlanId\r\n  : 9", 9},
      {"InterfaceVlanID : 5", std::nullopt},
      {"vlanx : 5", std::nullopt},
      {"VlanID : abc", std::nullopt},
      {"VlanID : 0099", 99},
      {"VlanID : 99999999999999999999999", INT64_MAX},
      {"", std::nullopt},
      {"x_vlan 5", std::nullopt},
      {"Vlan", std::nullopt},
      {"VlanId", std::nullopt},
      {"vlan\r\n:\r\n 14", 14},
      {"vlan :: 5", std::nullopt},
      {"vlan: : 5\nvlan 6", 6},
      {"ab vlan" + std::string(100000, ' ') + "x vlanid:3", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(findVLANID(c.text), c.want) << c.text;
}

TEST(VLAN, DriverPropertyLines) {
  const struct {
    std::string text;
    std::optional<std::int64_t> want;
  } cases[] = {
      {fixture("Get-NetAdapterAdvancedProperty-vlan-lines.txt"), 30},
      {"VLAN ID|25|VlanID", 25},
      {"VLAN ID| 25 \r|VlanID", 25},
      {"VLAN ID|0|VlanID", 0},
      {"a|Disabled|x\nb|10000|x\nc|-1|x\nd|7|x", 7},
      {"no bar here\nVLAN|8", 8},
      {"VLAN ID||VlanID", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(findWindowsVLANID(c.text), c.want) << c.text;
  EXPECT_EQ(parseVLANNumber(" 0042 "), 42);
  EXPECT_EQ(parseVLANNumber("12345"), -1);
  EXPECT_EQ(parseVLANNumber("１２"), -1);  // full-width digits are not digits here
}

TEST(VLAN, SourceOrder) {
  {  // the adapter setting wins; the driver query is not run
    ScriptedRunner r;
    r.onPowerShell("Get-NetAdapterVlan -Name 'Ethernet 2'", fixture("Get-NetAdapterVlan.txt"));
    VLANReport v = detectVLAN("Ethernet 2", r.runner());
    EXPECT_TRUE(v.detected);
    EXPECT_EQ(v.id, 30);
    EXPECT_EQ(v.source, "Get-NetAdapterVlan");
    EXPECT_EQ(v.note, "来自 Windows 网卡 VLAN 属性；交换机端口/VLAN 放行仍需人工确认。");
    EXPECT_EQ(r.calls.size(), 1u);
  }
  {  // a failed run that printed the number counts like a successful one
    ScriptedRunner r;
    r.on("powershell.exe", "Get-NetAdapterVlan", {"VlanID : 12", "VlanID : 12: exit status 1"});
    VLANReport v = detectVLAN("Ethernet", r.runner());
    EXPECT_EQ(v.id, 12);
    EXPECT_EQ(v.source, "Get-NetAdapterVlan");
    EXPECT_EQ(r.calls.size(), 1u);
  }
  {  // a failed run with output still counts; then the driver property
    ScriptedRunner r;
    r.on("powershell.exe", "Get-NetAdapterVlan", {"nothing", "nothing: exit status 1"});
    r.on("powershell.exe", "Get-NetAdapterAdvancedProperty", {"VLAN ID|25|VlanID", "x"});
    VLANReport v = detectVLAN("eth0.100", r.runner());
    EXPECT_EQ(v.id, 25);
    EXPECT_EQ(v.source, "Get-NetAdapterAdvancedProperty");
    EXPECT_EQ(v.note, "来自 Windows 驱动高级 VLAN 属性；交换机端口/VLAN 放行仍需人工确认。");
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1].script(),
              "Get-NetAdapterAdvancedProperty -Name 'eth0.100' -ErrorAction SilentlyContinue | "
              "Where-Object { $_.DisplayName -match '(?i)VLAN|802.1Q' -or $_.RegistryKeyword "
              "-match '(?i)VLAN' } | ForEach-Object { "
              "\"$($_.DisplayName)|$($_.DisplayValue)|$($_.RegistryKeyword)\" }");
  }
}

TEST(VLAN, IdZeroMeansUntaggedAndEndsTheSearch) {
  const char* kUntagged =
      "网卡发送不带 VLAN 标记的帧（VLAN ID 0）；所属 access VLAN 由交换机端口决定，请到交换机核对。";
  {  // Get-NetAdapterVlan answers 0 for every untagged adapter
    ScriptedRunner r;
    r.onPowerShell("Get-NetAdapterVlan", "Name   : eth0.100\r\nVlanID : 0\r\n");
    VLANReport v = detectVLAN("eth0.100", r.runner());
    EXPECT_FALSE(v.detected);
    EXPECT_FALSE(v.id);
    EXPECT_EQ(v.source, "Get-NetAdapterVlan");
    EXPECT_EQ(v.note, kUntagged);
    EXPECT_EQ(r.calls.size(), 1u);  // neither the driver nor the name is asked
  }
  {
    ScriptedRunner r;
    r.onPowerShell("Get-NetAdapterAdvancedProperty", "VLAN ID|0|VlanID");
    VLANReport v = detectVLAN("Ethernet", r.runner());
    EXPECT_FALSE(v.detected);
    EXPECT_EQ(v.source, "Get-NetAdapterAdvancedProperty");
    EXPECT_EQ(v.note, kUntagged);
    EXPECT_EQ(r.calls.size(), 2u);
  }
}

TEST(VLAN, InterfaceNameWhenPowerShellIsMissing) {
  const struct {
    const char* name;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"eth0.100", 100}, {"Vlan20", 20}, {"VLAN0030", 30}, {"x.vlan7", 7},
      {"vlan 20", std::nullopt}, {"vlan20 x", std::nullopt}, {"Ethernet 2", std::nullopt},
      {"eth0.", std::nullopt},
  };
  for (const auto& c : cases) {
    ScriptedRunner r;  // every query fails without output
    VLANReport v = detectVLAN(c.name, r.runner());
    EXPECT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(v.id, c.want) << c.name;
    EXPECT_EQ(v.detected, c.want.has_value());
    EXPECT_EQ(v.parent, "");
    if (c.want) {
      EXPECT_EQ(v.source, "interface-name (inferred)");
      EXPECT_EQ(v.note, "仅从接口命名推断，不能替代交换机配置证据。");
    } else {
      EXPECT_EQ(v.source, "");
      EXPECT_EQ(v.note,
                "未从本机接口得到 VLAN ID；请核对交换机端口的 access/native VLAN 或 VLAN relay。");
    }
  }
}

}  // namespace
}  // namespace netrouse
