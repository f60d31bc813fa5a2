/*
 * Checks the VLAN lookup at three levels: the parsing of driver property lines and numbers, the
 * order in which the sources are asked, and the fallback to the interface name. The inventories
 * are built in memory, and the driver's lines come partly from a recorded fixture.
 */
#include "collect/windows/vlan.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_runner.h"

namespace netrouse {
namespace {

using testing::fixture;

TEST(VLAN, DriverPropertyLines) {
  // In the four-line case, "Disabled" is not a number, "10000" has five digits and "-1" has a
  // sign, so the search moves on to the fourth line and returns 7. A line that fails is skipped
  // and does not end the search.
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
  // In UTF-8 these two characters take six bytes, so the length limit turns them away before any
  // digit is looked at.
  EXPECT_EQ(parseVLANNumber("１２"), -1);  // full-width digits are not digits here
}

// An inventory whose adapters section holds one row.
WindowsInventory oneRow(const std::string& name, const std::string& vlanID, const std::string& vlanProperties) {
  WindowsInventory inv;
  inv.received.push_back(InventorySection::Adapters);
  InventoryAdapter row;
  row.shown.name = name;
  row.vlanID = vlanID;
  row.vlanProperties = vlanProperties;
  inv.adapters.push_back(row);
  inv.report.adapters.push_back(row.shown);
  return inv;
}

TEST(VLAN, SourceOrder) {
  // Also the marker for the untagged cases: the table has no column for that flag, and the loop
  // expects it exactly where the note is this text.
  const char* kUntagged =
      "网卡发送不带 VLAN 标记的帧（VLAN ID 0）；所属 access VLAN 由交换机端口决定，请到交换机核对。";
  const char* kAdapter = "来自 Windows 网卡 VLAN 属性；交换机端口/VLAN 放行仍需人工确认。";
  const char* kDriver = "来自 Windows 驱动高级 VLAN 属性；交换机端口/VLAN 放行仍需人工确认。";
  const struct {
    const char* name;  // of the interface; the row is "Ethernet 2"
    const char* vlanID;
    std::string properties;
    std::optional<std::int64_t> id;
    const char* source;
    const char* note;
  } cases[] = {
      // The adapter setting wins over the driver property and the name.
      {"ethernet 2", "30", "VLAN ID|25|VlanID", 30, "MSFT_NetAdapter.VlanID", kAdapter},
      // VLAN ID 0 is what every untagged adapter reports; it ends the search.
      {"Ethernet 2", "0", "VLAN ID|25|VlanID", std::nullopt, "MSFT_NetAdapter.VlanID", kUntagged},
      {"Ethernet 2", "", fixture("Get-NetAdapterAdvancedProperty-vlan-lines.txt"), 30,
       "Get-NetAdapterAdvancedProperty", kDriver},
      {"Ethernet 2", "abc", "VLAN ID|0|VlanID", std::nullopt, "Get-NetAdapterAdvancedProperty", kUntagged},
      {"Ethernet 2", "", "", std::nullopt, "", "未从本机接口得到 VLAN ID；请核对交换机端口的 access/native VLAN 或 VLAN relay。"},
      // No row: the name alone.
      {"eth0.100", "30", "", 100, "interface-name (inferred)", "仅从接口命名推断，不能替代交换机配置证据。"},
  };
  // The inventory's row is always "Ethernet 2". For "eth0.100" the row's 30 must therefore be
  // passed over and the 100 taken from the name, while "ethernet 2" must still find the row
  // despite its case.
  for (const auto& c : cases) {
    const VLANReport v = vlanFromInventory(c.name, oneRow("Ethernet 2", c.vlanID, c.properties));
    EXPECT_EQ(v.id, c.id) << c.name << " " << c.vlanID;
    EXPECT_EQ(v.detected, c.id.has_value()) << c.name << " " << c.vlanID;
    EXPECT_EQ(v.untagged, std::string(c.note) == kUntagged) << c.name << " " << c.vlanID;
    EXPECT_EQ(v.source, c.source) << c.name << " " << c.vlanID;
    EXPECT_EQ(v.note, c.note) << c.name << " " << c.vlanID;
  }
}

TEST(VLAN, InterfaceNameWhenTheInventoryHasNothing) {
  // The number has to end the name: "VLAN0030" gives 30, but "vlan20 x" gives nothing, and neither
  // does a blank before the digits.
  const struct {
    const char* name;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"eth0.100", 100}, {"Vlan20", 20}, {"VLAN0030", 30}, {"x.vlan7", 7},
      {"vlan 20", std::nullopt}, {"vlan20 x", std::nullopt}, {"Ethernet 2", std::nullopt},
      {"eth0.", std::nullopt},
  };
  for (const auto& c : cases) {
    VLANReport v = vlanFromInventory(c.name, WindowsInventory{});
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
