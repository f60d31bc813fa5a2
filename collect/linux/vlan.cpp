/*
 * Judges an interface's VLAN from the kernel's link record first, then from its name, and
 * otherwise reports whether untagged can be claimed.
 */
#include "collect/linux/vlan.h"

#include "collect/vlan_name.h"

namespace netrouse {

VLANReport linuxVLAN(const std::string& name, const tl::expected<LinkDetails, std::string>& link) {
  VLANReport v;
  if (link && link->kind == "vlan" && link->vlanID) {
    v.detected = true;
    v.id = link->vlanID;
    v.parent = link->parent;
    v.source = "rtnetlink";
    v.note = "来自内核 VLAN 接口（802.1Q）；交换机端口/VLAN 放行仍需人工确认。";
    return v;
  }
  if (auto id = nameVLAN(name)) {
    v.detected = true;
    v.id = id;
    v.source = "interface-name (inferred)";
    v.note = "仅从接口命名推断，不能替代交换机配置证据。";
    return v;
  }
  // A failed read proves nothing, so untagged is true only when the kernel answered; link.error()
  // exists only when it did not.
  v.untagged = link.has_value();
  v.note = link ? "内核中该接口不是 VLAN 子接口，发送不带 VLAN 标记的帧；所属的 VLAN 由交换机端口的接入 VLAN 决定，"
                  "请到交换机核对。"
                : "未能从内核读取接口信息（" + link.error() + "）；请核对交换机端口的接入 VLAN 或本征 VLAN（PVID）。";
  return v;
}

}  // namespace netrouse
