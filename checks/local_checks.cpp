#include "checks/local_checks.h"

#include "checks/windows_checks.h"
#include "collect/interface.h"
#include "probe/text_probes.h"

namespace netrouse {
namespace {

void addInterfaceChecks(Report& r, const InterfaceReport& ifc) {
  const std::string& n = ifc.Name;  // used unchanged in IDs and texts
  const std::string p = "wake-" + n;
  const WakeReport& w = ifc.Wake;
  if (w.Support == "yes" && w.Current == "enabled") {
    r.Checks.push_back({p + "-support", "pass", "info", n + " 驱动支持且已启用 magic packet",
                        w.Source + " 报告 support=yes、current=enabled。", ""});
  } else if (w.Support == "yes" && w.Current == "disabled") {
    r.Checks.push_back({p + "-support", "fail", "critical", n + " 支持 WoL 但当前未启用",
                        w.Source + " 报告 support=yes、current=disabled。",
                        "在操作系统网卡电源设置中启用 Wake on Magic Packet；Linux 可尝试 sudo ethtool -s " +
                            n + " wol g。"});
  } else {
    r.Checks.push_back({p + "-support", "warn", "warning", n + " 的 WoL 能力无法自动确认",
                        joinTexts(w.Details, " "),
                        "人工查看网卡高级属性/设备管理器/ethtool，并确认关机后网口灯仍供电。"});
  }
  if (ipv4Addresses(ifc).empty()) {
    r.Checks.push_back({p + "-ipv4", "warn", "warning", n + " 没有 IPv4 地址",
                        "WoL 广播通常需要明确的 IPv4 子网广播地址。",
                        "确认 IP、掩码/前缀、DHCP 或静态地址配置。"});
  }
  if (ifc.Gateway.empty()) {
    r.Checks.push_back({p + "-gateway", "warn", "warning", n + " 没有检测到默认网关",
                        "同 VLAN 内的 WoL 仍可能工作，但跨网段通常需要 WoL relay/广播代理。",
                        "核对路由、网关 ACL 以及是否允许 UDP 7/9 的定向广播。"});
  }
  if (!ifc.VLAN.Detected) {
    r.Checks.push_back({p + "-vlan", "manual", "manual", n + " 的 VLAN ID 未能从本机确认",
                        ifc.VLAN.Note,
                        "到交换机查看该端口的 access/native VLAN；若跨 VLAN，确认 WoL relay/ACL。"});
  }
}

}  // namespace

bool isActiveInterface(const InterfaceReport& ifc) {
  return ifc.Up && !ifc.Loopback && !ifc.HardwareAddr.empty();
}

void addLocalChecks(Report& r) {
  std::vector<const InterfaceReport*> active;
  if (r.Interfaces) {
    for (const auto& ifc : *r.Interfaces) {
      if (isActiveInterface(ifc)) active.push_back(&ifc);
    }
  }
  if (!active.empty()) {
    r.Checks.push_back({"active-interface", "pass", "info", "已发现可用网卡",
                        std::to_string(active.size()) + " 个接口处于 up 且有 MAC 地址。", ""});
  } else {
    r.Checks.push_back({"active-interface", "fail", "critical", "没有找到已启用的物理网卡",
                        "未发现同时满足 up、非 loopback、有 MAC 地址的接口。",
                        "接通网线/启用网卡，并用 --interface 指定正确接口。"});
  }
  for (const InterfaceReport* ifc : active) addInterfaceChecks(r, *ifc);
  addWindowsChecks(r);
  const FirmwareReport& f = r.Firmware;
  r.Checks.push_back({"bios-wol", "manual", "manual", "BIOS/UEFI 的 WoL 开关需要人工确认",
                      "已读取固件识别信息：" + f.Vendor + " " + f.Version + "（来源 " + f.Source +
                          "），但系统没有统一接口返回 BIOS 菜单状态。",
                      "进入 BIOS/UEFI：Wake on LAN/Resume by LAN/PCIe Wake=Enabled；ErP/Deep "
                      "Sleep/Deep Power Off=Disabled；保存后完全关机再测试。"});
  r.Checks.push_back({"standby-power", "manual", "manual", "关机后的网卡待机供电需要人工确认",
                      "软件可以看到开机状态，却不能替代断电后的物理观察。",
                      "关机后观察 RJ45 Link/Act 灯；若完全熄灭，优先检查 BIOS ErP、主板待机电源、扩展卡供电。"});
  r.Checks.push_back({"switch-broadcast", "manual", "manual", "交换机与路由器的广播转发需要人工确认",
                      "WoL 魔术包通常发往目标 VLAN 的广播地址，普通路由器不会默认转发二层广播。",
                      "确认源 IP/VLAN、目标端口所属 VLAN、UDP 7/9 ACL、directed broadcast/relay，"
                      "以及交换机端口没有 802.1X/安全策略阻断。"});
}

}  // namespace netrouse
