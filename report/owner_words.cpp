// The one place where the reasons of the Linux owners become words.
#include "report/owner_words.h"

namespace netrouse {

// Turns one reason into its sentence. The detail is pasted in verbatim and its meaning hangs on
// the reason: a file in LinkBeatenBy, a value in NMGlobalDecides, a user in UnitNotRoot. Only a
// few reasons read place, such as ScriptCondition. Whoever fills a note must supply what its
// sentence expects. The switch has no default label, so a compiler that warns about unhandled
// enumerators can point at a new reason without words.
std::string noteText(const OwnerNote& n) {
  const std::string& d = n.detail;
  switch (n.reason) {
    // The unreadable reasons share one verdict, that it cannot be judged whether the file sets
    // WoL; an unread file must not pass for one that leaves WoL alone.
    case OwnerReason::UnreadableMissing: return "无法读取（不存在），不能判断它是否设置 WoL";
    case OwnerReason::UnreadableDenied: return "无法读取（没有读取权限），不能判断它是否设置 WoL；请用 root 运行（sudo）";
    case OwnerReason::UnreadableNotRegular:
      return "无法读取（不是普通文件，可能是 FIFO、套接字或设备），不能判断它是否设置 WoL";
    case OwnerReason::UnreadableOther: return "无法读取（" + d + "），不能判断它是否设置 WoL";
    case OwnerReason::LinkAppliedAtBoot: return "udev 开机时已应用（/run/udev/data 的记录）";
    // The words after the colon announce a prediction, so this note must stand before the notes it
    // introduces; ownerNotes keeps the order of the list.
    case OwnerReason::LinkChangedSinceBoot: return ".link 文件在开机后改动过，下次开机可能不同：以下按文件预测";
    case OwnerReason::LinkGoneAtReboot:
      return "本次开机应用的 " + d + " 只在 /run 中，重启后消失：以下按其余 .link 文件预测";
    case OwnerReason::LinkFirstMatch: return "预测：第一个匹配的 .link 文件";
    case OwnerReason::LinkFirstSureMatch: return "预测：第一个确定匹配的 .link 文件";
    case OwnerReason::LinkBeatenBy: return "被 " + d + " 抢先匹配，不生效";
    case OwnerReason::LinkMatchNotJudged: return d + " 本程序无法评估，不能判断是否匹配";
    case OwnerReason::LinkMatchHarmless: return "是否匹配不影响结果";
    case OwnerReason::LinkWinnerUncertain: return "前面有无法判断的文件，不一定生效";
    case OwnerReason::LinkOriginalNameRenamed:
      return "网卡已在开机时被改名，OriginalName= 比较的是内核原名，无法从现名判断";
    case OwnerReason::LinkDropIns: return "含 drop-in：" + d;
    case OwnerReason::LinkUnknownWakeWords: return "udev 忽略无法识别的 WakeOnLan 值：" + d;
    case OwnerReason::LinkGeneratedByNetplan: return "由 netplan 根据 " + d + " 生成";
    case OwnerReason::NetplanWritesLink: return "netplan 生成的 .link 文件写入 WakeOnLan=" + d;
    case OwnerReason::NetplanWritesKeyfile: return "netplan 为 NetworkManager 写入 wake-on-lan=" + d;
    case OwnerReason::NetplanRendererMissing: return "renderer 为 NetworkManager，但 NetworkManager 未安装";
    case OwnerReason::NetplanRenderer: return "renderer " + d;
    case OwnerReason::NetplanGeneratorError:
      return "netplan 生成配置时对这个定义报错（" + d + "），开机时生成的文件不完整，无法判断";
    case OwnerReason::NetplanChangedSinceBoot: return "netplan 配置在开机后改动过，下次开机按 YAML 预测";
    // The detail is already the finished phrase here, as in ScriptRunBy; an empty detail gives an
    // empty sentence.
    case OwnerReason::NMMatchedBy: return d;
    case OwnerReason::NMUnrestricted: return "未限定接口，可在任何有线网卡上激活";
    case OwnerReason::NMMatchNotJudged: return d + " 本程序不评估，无法判断是否匹配";
    case OwnerReason::NMAutoconnectOff: return "autoconnect=false，开机不会自动激活";
    case OwnerReason::NMIfupdownUnmanaged:
      return "接口由 /etc/network/interfaces 配置，NetworkManager 不接管（[ifupdown] managed=false）";
    case OwnerReason::NMValueNotANumber:
      // An unusable value counts as unset at both levels, but unset differs: in a connection it
      // means default, which hands the choice to the global value, while for the global value it
      // means ignore (see NMGlobalNotANumber).
      return "wake-on-lan=" + d + " 不是数字，NetworkManager 把它当作未设置（即 wake-on-lan=default）";
    case OwnerReason::NMIgnore: return "wake-on-lan=ignore：NetworkManager 不改动 WoL";
    case OwnerReason::NMGlobalUnset: return "全局 ethernet.wake-on-lan 未设置，NetworkManager 不改动 WoL（即 wake-on-lan=ignore）";
    case OwnerReason::NMGlobalDecides: return "由全局 ethernet.wake-on-lan=" + d + "（" + n.place + "） 决定";
    case OwnerReason::NMGlobalNotANumber:
      return "全局 ethernet.wake-on-lan=" + d + "（" + n.place + "） 不是 NetworkManager 能用的数字（须为十进制或 0x 开头的标志值，例如 64），"
             "它按未设置处理，不改动 WoL";
    case OwnerReason::NMGlobalUncertain:
      return "全局 ethernet.wake-on-lan 位于带 match-device 的段（" + d + "），无法判断";
    case OwnerReason::NMInsecure:
      return "文件权限不安全（" + d + "），NetworkManager 拒绝加载，它不起作用；须为 root 所有、权限 600";
    case OwnerReason::NMInvalid:
      // Both values are flags that must stand alone: 65 is 64 plus default(1) and makes the
      // connection invalid.
      return "wake-on-lan 把 default(1) 或 ignore(32768) 与其他标志合用，NetworkManager 认为连接无效、不加载它";
    case OwnerReason::NMActivatedAtBoot: return "NetworkManager 本次开机在该网卡上激活的连接";
    case OwnerReason::NMShadowedUntilReboot: return "本次开机被 " + d + "（同一 UUID）取代，重启后按本文件";
    case OwnerReason::NMGoneAtReboot: return "只在 /run 中，重启后消失，不影响下次开机";
    case OwnerReason::NMDeviceUnmanaged:
      // An empty place takes its comma with it, so the brackets hold the detail alone.
      return "NetworkManager 不管理这块网卡（" + d + (n.place.empty() ? "" : "，" + n.place) + "），不会激活连接";
    case OwnerReason::NMDeviceMaybeUnmanaged: return d + " 是否包含这块网卡本程序无法判断，NetworkManager 是否管理它无法判断";
    case OwnerReason::NMNotChosen: return "NetworkManager 在这块网卡上激活的是 " + d + "，不是这个连接";
    case OwnerReason::NMAutoDefault:
      return "没有可用于这块网卡的连接，NetworkManager 每次开机自动创建 “Wired connection”（不含 wake-on-lan）";
    case OwnerReason::NMReadByLibnm: return "由 NetworkManager 自己的 libnm 解析";
    case OwnerReason::NMReadByNetrouse: return "libnm 不可用，由 netrouse 解析";
    case OwnerReason::TLPDisables: return "TLP 对 PCI 有线网卡关闭 WoL";
    case OwnerReason::TLPLeavesAlone: return "TLP 不改动 WoL";
    case OwnerReason::TLPNotEnabled: return "TLP_ENABLE 不是 1，TLP 不应用任何设置";
    case OwnerReason::TLPConfigMissing: return "TLP 读不到 " + d + "，启动时报错退出，不改动任何设置";
    case OwnerReason::TLPLineIgnored: return d + " 的格式 TLP 不读取（须为行首 NAME=value，不带空格和行尾注释），TLP 跳过这一行";
    case OwnerReason::UdevRunsOnAdd: return "网卡出现时执行";
    case OwnerReason::UdevRelativeEthtool:
      return "RUN 中的 ethtool 没有绝对路径，udev 会找 /usr/lib/udev/ethtool，它不存在，规则不会生效";
    case OwnerReason::UdevNotOnAdd: return d + " 不是开机时的 add 事件，开机时不会执行";
    case OwnerReason::UdevKeyNotJudged: return d + " 本程序无法评估";
    case OwnerReason::UdevOldName:
      return "udev 在读取规则时代入网卡的内核原名，命令在改名之后执行，找不到该网卡，不起作用（规则放在 80-net-setup-link.rules "
             "之后并用 $name）";
    case OwnerReason::IfupdownHook: return "接口启用（ifup）时由 " + d + " 执行";
    case OwnerReason::IfupdownNoHook: return "没有 " + d + "（ethtool 软件包），该选项不起作用";
    case OwnerReason::IfupdownCommand: return "接口启用（ifup）时执行";
    case OwnerReason::IfupdownNotAtBoot: return "该接口没有 auto 或 allow-hotplug，开机时不会启用";
    case OwnerReason::IfupdownOptionNotRead:
      return "没有钩子读取 " + d + " 选项，它不起作用；ethtool 软件包的钩子读取的是 ethernet-wol";
    case OwnerReason::HookNameSkipped:
      return "run-parts 只运行由字母、数字、_ 和 - 组成的文件名，这个文件（例如带 .sh 后缀）不会运行";
    case OwnerReason::HookNotExecutable: return "没有可执行权限，run-parts 不运行它";
    case OwnerReason::ScriptRunBy: return d;
    case OwnerReason::ScriptAfterExit: return "脚本在这一行之前已经 exit，这一行不会执行";
    case OwnerReason::ScriptNoInterpreter:
      return "文件不能直接执行（第一行没有 #!，或 #! 指定的解释器不存在），其中的命令不会执行";
    case OwnerReason::EthtoolMissing: return "找不到 " + d + "（ethtool 未安装或不在该路径/PATH 中），这一行不起作用";
    case OwnerReason::EthtoolRefused: return "ethtool 不接受 wol " + d + "（有效字母为 pumbagsfd），命令报错，不改变设置";
    // In this reason and the next two, the detail is the piece of script and place tells where it
    // is; ScriptStopped puts place first, since everything from there on is in doubt.
    case OwnerReason::ScriptCondition: return "是否执行取决于条件 " + d + "（" + n.place + "），本程序无法判断";
    case OwnerReason::ScriptLoop: return "位于循环 " + d + "（" + n.place + "）中，执行几次、对哪个网卡执行无法判断";
    case OwnerReason::ScriptVariable: return d + "（" + n.place + "）的值在这里无法得知，不能判断它设置哪个网卡或什么值";
    case OwnerReason::ScriptUnread: return "无法读取 " + d + "，不能判断其中是否设置 WoL";
    case OwnerReason::ScriptOtherLanguage: return "由 " + d + " 解释执行，本程序不读这种语言，不能判断它是否设置 WoL";
    case OwnerReason::ScriptStopped: return "脚本从 " + n.place + " 起无法读懂（" + d + "），其后是否设置 WoL 无法判断";
    case OwnerReason::UnitNotEnabled: return d + " 未启用，开机时不会运行";
    case OwnerReason::UnitMasked: return d + " 已被屏蔽（masked），不会运行";
    case OwnerReason::UnitConditionFails: return d + " 不成立，systemd 跳过这个服务";
    case OwnerReason::UnitConditionNotJudged: return d + " 本程序无法评估，服务是否运行无法判断";
    case OwnerReason::UnitNotRoot: return "以用户 " + d + " 运行，ethtool 需要 root 权限才能修改设置，这一行不起作用";
    case OwnerReason::UnitNotAtBoot: return d + " 开机时不启动，它不会设置";
    case OwnerReason::CronRefused: return "cron 不执行它：" + d;
    case OwnerReason::CronSudo: return "以 " + d + " 身份通过 sudo 运行，能否不输密码执行无法判断";
    case OwnerReason::DispatcherRefused: return "dispatcher 不运行它：" + d;
    case OwnerReason::DispatcherOtherEvents:
      return "NetworkManager 开机时不在这块网卡上激活连接，脚本只会因其他设备的事件运行，是否运行无法判断";
    case OwnerReason::NetworkdManagesNotJudged:
      return "只在 systemd-networkd 管理该网卡时运行（本程序不读 .network 文件），无法判断";
    case OwnerReason::RcLocalNotExecutable:
      return "/etc/rc.local 没有可执行权限，systemd 开机时不运行它（sudo chmod +x /etc/rc.local）";
    case OwnerReason::InitScriptSkipped: return "systemd 不把这个 init 脚本当作服务运行：" + d;
    case OwnerReason::OverriddenBy: return "之后被 " + d + " 覆盖";
    case OwnerReason::OrderUnknown: return "与 " + d + " 的先后顺序无法确定，最后生效的是哪一个无法判断";
  }
  // Every case returns, so only a value without a case gets here; its raw detail is shown rather
  // than nothing, and the function does not run off its end.
  return d;
}

// Joins the sentences in the order of the notes, which some of them rely on; no notes give an
// empty string.
std::string ownerNotes(const WakeOwnerReport& o) {
  std::string out;
  for (const auto& n : o.notes) {
    // Tests the text so far and not the position, so leading empty sentences add no separator.
    if (!out.empty()) out += "；";
    out += noteText(n);
  }
  return out;
}

// Gives the setting as found for any owner, or, when it is empty, words for its absence that name
// the owner's own option and, for some, the default that then applies.
std::string settingText(const WakeOwnerReport& o) {
  if (!o.setting.empty()) return o.setting;
  switch (o.owner) {
    case WakeOwner::SystemdLink: return "WakeOnLan 未设置";
    case WakeOwner::NetworkManager: return "wake-on-lan 未设置（即 wake-on-lan=default）";
    case WakeOwner::Netplan: return "ethernets." + o.netplanID + ".wakeonlan: 未设置";
    case WakeOwner::TLP: return "WOL_DISABLE 未设置（TLP 默认 Y）";
    // No wording exists for an unset value of these owners, so ownerText ends after the file. They
    // are listed rather than left to a default label, so a new owner can draw a compiler warning.
    case WakeOwner::Udev:
    case WakeOwner::Ifupdown:
    case WakeOwner::SystemdService:
    case WakeOwner::RcLocal:
    case WakeOwner::Cron:
    case WakeOwner::IfupdownHook:
    case WakeOwner::NMDispatcher:
    case WakeOwner::NetworkdDispatcher: return "";
  }
  return "";
}

// Builds owner word, file and setting, parted by spaces. A line above 0 is joined to the file, as
// in /etc/rc.local:12, and is dropped when there is no file.
std::string ownerText(const WakeOwnerReport& o) {
  std::string out(ownerWord(o.owner));
  if (!o.file.empty()) {
    out.append(" ").append(o.file);
    if (o.line > 0) out.append(":").append(std::to_string(o.line));
  }
  // Goes through settingText, so an unset option is still spelled out, as in WakeOnLan 未设置.
  const std::string setting = settingText(o);
  if (!setting.empty()) out.append(" ").append(setting);
  return out;
}

// None, which means not concerned, is kept apart from Unknown, which means that the effect could
// not be judged; a value outside the enumerators reads as the latter.
std::string bootWakeText(BootWake effect) {
  switch (effect) {
    case BootWake::On: return "开启";
    case BootWake::Off: return "关闭";
    case BootWake::Unknown: return "无法判断";
    case BootWake::None: return "不涉及";
  }
  return "无法判断";
}

// Differs from bootWakeText only for None: one owner not touching WoL is 不涉及, but as the verdict
// it means that no configuration decides.
std::string nextBootText(BootWake verdict) {
  // No owner writes it: the driver's own setting stays.
  return verdict == BootWake::None ? "不由配置决定（保持驱动的设置）" : bootWakeText(verdict);
}

}  // namespace netrouse
