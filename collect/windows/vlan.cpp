/*
 * Looks for an interface's VLAN ID in up to three places and reports it along with the place that
 * gave it. The adapter's own setting comes first, then the driver's property lines, then the
 * interface name, and the first number found ends the search. A 0 from either of the first two
 * ends it as well, but is reported as untagged with no ID.
 */
#include "collect/windows/vlan.h"

#include <algorithm>

#include "collect/vlan_name.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

VLANReport outcome(std::optional<std::int64_t> id, const char* source, const char* note) {
  VLANReport v;
  v.detected = id.has_value();
  v.id = id;
  v.source = source;
  v.note = note;
  return v;
}

// VLAN ID 0 from the adapter or its driver is what every untagged adapter
// reports: the access VLAN is the switch port's, unknown from here.
VLANReport untagged(const char* source) {
  VLANReport v = outcome(std::nullopt, source,
                         "网卡发送不带 VLAN 标记的帧（VLAN ID 0）；所属 access VLAN 由交换机端口决定，"
                         "请到交换机核对。");
  v.untagged = true;
  return v;
}

}  // namespace

std::int64_t parseVLANNumber(std::string_view text) {
  const std::string_view t = trimSpace(text);
  // At most four digits keeps the result at 9999 or below. Since a sign is not a digit, -1 can
  // only mean failure.
  if (t.empty() || t.size() > 4) return -1;
  for (char c : t) {
    if (!isDecimalDigit(c)) return -1;
  }
  return saturatingDecimal(t);
}

std::optional<std::int64_t> findWindowsVLANID(std::string_view text) {
  // The bound is inclusive so that pos may equal the size; after the last line pos becomes size +
  // 1, which ends the loop.
  for (std::size_t pos = 0; pos <= text.size();) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) continue;  // fewer than two fields
    const std::size_t next = line.find('|', bar + 1);
    // The value runs to the second bar, or to the end of the line when there is none: "VLAN|8"
    // gives 8.
    const std::int64_t n = parseVLANNumber(line.substr(bar + 1, next == std::string_view::npos
                                                                    ? std::string_view::npos
                                                                    : next - bar - 1));
    if (n >= 0) return n;
  }
  return std::nullopt;
}

VLANReport vlanFromInventory(const std::string& interfaceName, const WindowsInventory& inventory) {
  if (const InventoryAdapter* row = inventory.row(interfaceName)) {
    if (const std::int64_t id = parseVLANNumber(row->vlanID); id >= 0) {
      if (id == 0) return untagged("MSFT_NetAdapter.VlanID");
      return outcome(id, "MSFT_NetAdapter.VlanID", "来自 Windows 网卡 VLAN 属性；交换机端口/VLAN 放行仍需人工确认。");
    }
    if (auto id = findWindowsVLANID(row->vlanProperties)) {
      if (*id == 0) return untagged("Get-NetAdapterAdvancedProperty");
      return outcome(id, "Get-NetAdapterAdvancedProperty",
                     "来自 Windows 驱动高级 VLAN 属性；交换机端口/VLAN 放行仍需人工确认。");
    }
  }
  if (auto id = nameVLAN(interfaceName)) {
    return outcome(id, "interface-name (inferred)", "仅从接口命名推断，不能替代交换机配置证据。");
  }
  return outcome(std::nullopt, "",
                 "未从本机接口得到 VLAN ID；请核对交换机端口的 access/native VLAN 或 VLAN relay。");
}

}  // namespace netrouse
