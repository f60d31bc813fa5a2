/*
 * Builds the Chinese instructions that Windows checks show the admin. Most texts join a Device
 * Manager path with the labels of the boxes to tick and, where one fits, a PowerShell command. An
 * AdviceAdapter carries both names this needs: the description goes into the path, the name into
 * the cmdlets. The functions only return text; they keep no state and change nothing on the
 * machine.
 */
#include "checks/windows_advice.h"

#include "report/queries.h"
#include "util/powershell_quote.h"

namespace netrouse {
namespace {

// The labels of a Chinese Windows 10/11: the adapter's Power Management
// tab and its boxes.
const char* const kPowerTab = "电源管理";
const char* const kAdvancedTab = "高级";
// The box labels carry their own quotation marks, so the texts join them bare; the tab names have
// none.
const char* const kAllowTurnOff = "“允许计算机关闭此设备以节约电源”";
const char* const kAllowWake = "“允许此设备唤醒计算机”";
const char* const kOnlyMagic = "“只允许幻数据包唤醒计算机”";

std::string powerShellLine(const std::string& command) { return "或在管理员 PowerShell 中运行：" + command; }

}  // namespace

AdviceAdapter adviceAdapter(const InterfaceReport& ifc) {
  const WakeReport& w = ifc.wake;
  AdviceAdapter a{w.wokenThrough.empty() ? ifc.name : w.wokenThrough, w.adapterDescription};
  // Without a description the path shows the name, so that it has no empty step.
  if (a.description.empty()) a.description = a.name;
  return a;
}

std::string deviceManagerPath(const AdviceAdapter& a, const std::string& tab) {
  return "设备管理器 → 网络适配器 → " + a.description + " → 属性 → " + tab;
}

std::string magicPacketAdvice(const AdviceAdapter& a, const std::string& driverProperty) {
  std::string text = deviceManagerPath(a, kPowerTab) + "：勾选" + kAllowWake + "和" + kOnlyMagic;
  // An empty property name means there is nothing to set on the advanced tab, and that step is
  // left out.
  if (!driverProperty.empty()) {
    text += "；" + std::string(kAdvancedTab) + " → “" + driverProperty + "” 选“已启用”（Enabled）";
  }
  return text + "。" + powerShellLine("Set-NetAdapterPowerManagement -Name " + psQuoteName(a.name) +
                                     " -WakeOnMagicPacket Enabled");
}

// The setting appears in two spellings: the path uses the names the dialog shows, the cmdlet the
// registry keyword and value.
std::string driverPropertyAdvice(const AdviceAdapter& a, const WakeReport::DriverSetting& s) {
  return deviceManagerPath(a, kAdvancedTab) + " → “" + s.displayName + "” 选“" + s.onDisplay + "”。" +
         powerShellLine("Set-NetAdapterAdvancedProperty -Name " + psQuoteName(a.name) + " -RegistryKeyword " +
                        psQuote(s.keyword) + " -RegistryValue " + s.onValue);
}

std::string untrustedAdvice(const AdviceAdapter& a, const std::string& because) {
  // The order counts: Windows greys out the wake box as long as the turn-off box is not ticked.
  std::string text = deviceManagerPath(a, kPowerTab) + "：先勾选" + kAllowTurnOff + "，再勾选" + kAllowWake + "和" +
                     kOnlyMagic + "。";
  // No cmdlet line: the box is the PnPCapabilities value, which no
  // NetAdapter cmdlet documents setting.
  if (because.rfind("PnPCapabilities", 0) == 0) {
    // Reached only if the reason begins with the word, since rfind from position 0 can match
    // nowhere else. 0x118 is 256 + 16 + 8 = 280.
    text += "这些选项是灰色的：网卡驱动注册表键中的 PnPCapabilities=280（0x118）把它们关掉了，删除该值或改为 0 "
            "并重启后再勾选。";
  }
  return text;
}

std::string armedAdvice(const std::string& deviceName) {
  // powercfg takes the device name, not the interface name, so the same text serves the path and
  // the command.
  return "设备管理器 → 网络适配器 → " + deviceName + " → 属性 → " + kPowerTab + "：勾选" + kAllowWake + "和" +
         kOnlyMagic + "。" + powerShellLine("powercfg /deviceenablewake " + psQuote(deviceName));
}

std::string fastStartupAdvice() {
  return "若测试的是 S5 完全关机 WoL，先关闭快速启动：控制面板 → 电源选项 → 选择电源按钮的功能 → "
         "更改当前不可用的设置 → 取消勾选“启用快速启动（推荐）”，或在管理员 PowerShell 中运行 powercfg /h off"
         "（同时关闭休眠）；不同主板/驱动对混合关机的 WoL 行为不同。";
}

std::string biosSettingAdvice(const BIOSSettingReport& s, bool wantEnabled) {
  // The choice is the setting's own word for the wanted state; if it is empty, plain "Enabled" or
  // "Disabled" stands in.
  const std::string& choice = wantEnabled ? s.onChoice : s.offChoice;
  return "进入 BIOS/UEFI 设置，把 “" + s.name + "”（当前 " + s.value + "）改为 “" +
         (choice.empty() ? std::string(wantEnabled ? "Enabled" : "Disabled") : choice) +
         "”，保存后完全关机再测试；这是 " + s.source + " 对该项的称呼，菜单里的名称可能略有不同。";
}

}  // namespace netrouse
