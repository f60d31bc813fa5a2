#include "app/flags.h"


namespace netrouse {
namespace {

using Kind = FlagSpec::Kind;

// The usage text is fixed byte for byte (scripts compare it),
// and so are the parser's messages, in Go's words.
const FlagSet& netrouseFlags() {
  static const FlagSet set = [] {
    FlagSet s{
      {
          {"broadcast", Kind::Text, "显式指定 WoL 广播地址；默认使用选中网卡的 IPv4 广播地址"},
          {"interface", Kind::Text, "只检查指定网卡名称，例如 eth0、en0、Ethernet"},
          {"json", Kind::Boolean, "以 JSON 输出，便于接入 NMS/脚本"},
          {"port", Kind::Integer, "WoL UDP 端口，通常是 9，也可以是 7", "9"},
          {.name = "replay", .kind = Kind::Text, .help = "按本版本的规则判断 --save-evidence 保存的证据", .hidden = true},
          {.name = "save-evidence", .kind = Kind::Text, .help = "把这次运行用到的原始证据另存到这个新文件",
           .hidden = true},
          {"send-wol", Kind::Boolean, "显式发送一次 WoL 魔术包；默认只诊断不发包"},
          {"strict", Kind::Boolean, "发现 FAIL 时以退出码 1 结束；默认仍返回诊断报告"},
          {"target-ip", Kind::Text, "目标机器 IPv4 地址，用于邻居表/同网段检查"},
          {"target-mac", Kind::Text, "目标机器 MAC 地址，例如 00:11:22:33:44:55"},
          {"target-vlan", Kind::Integer, "目标 VLAN ID；未知时不要填写", "-1"},
      },
      "Netrouse - Wake-on-LAN 故障诊断工具\n\n用法:\n  netrouse [选项]\n\n",
      "\n示例:\n  netrouse\n"
      "  netrouse --interface eth0 --target-mac 00:11:22:33:44:55 --target-ip 192.168.1.20\n"
      "  netrouse --target-mac 00:11:22:33:44:55 --send-wol\n"};
    s.wording = FlagWording::Go;
    // Answered like --help, outside the listing the usage fixes.
    s.version = versionLine("netrouse");
    return s;
  }();
  return set;
}

}  // namespace

std::string usageText() { return flagUsage(netrouseFlags()); }

CommandLine<Config> parseFlagArgs(const std::vector<std::string>& args) {
  const FlagOutcome o = parseFlagSet(netrouseFlags(), args);
  if (o.kind != FlagOutcomeKind::Ok) return passOn<Config>(o);
  CommandLine<Config> result;
  Config& c = result.config;
  const FlagValues& v = o.config;
  v.take("interface", c.interfaceName);
  v.take("target-mac", c.targetMAC);
  v.take("target-ip", c.targetIP);
  v.take("broadcast", c.broadcast);
  // The usage shows -1 as the default: any negative value means "unknown".
  if (std::int64_t vlan = -1; v.take("target-vlan", vlan) && vlan >= 0) c.targetVLAN = vlan;
  v.take("port", c.port);
  v.take("send-wol", c.sendWOL);
  v.take("json", c.json);
  v.take("strict", c.strict);
  // The evidence options are ours: their refusals are in our words.
  std::string path;
  if (v.take("save-evidence", path)) {
    if (path.empty()) return flagError<Config>(netrouseFlags(), "--save-evidence 需要一个文件名");
    c.saveEvidence = path;
  }
  if (v.take("replay", path)) {
    if (path.empty()) return flagError<Config>(netrouseFlags(), "--replay 需要一个证据文件");
    // The saved run's own options decide what it judges; only the form of
    // the output is this run's.
    for (const char* other : {"interface", "target-mac", "target-ip", "target-vlan", "broadcast", "port", "send-wol",
                              "save-evidence"}) {
      if (v.given(other)) {
        return flagError<Config>(netrouseFlags(), std::string("--replay 只能与 --json、--strict 一起使用（-") + other +
                                                      " 取自保存证据时的命令行）");
      }
    }
    c.replay = path;
  }
  return result;
}

}  // namespace netrouse
