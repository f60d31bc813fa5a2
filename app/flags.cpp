/*
 * Turns the argument list into a Config, or into the text to print for a help request or an error.
 * One table of options drives both the usage text and the parsing, so the two cannot list
 * different options. parseFlagArgs has no side effects and can be tested; parseFlags wraps it for
 * the process and may end it.
 */
#include "app/flags.h"

#include <cstdlib>

#include "util/flag_parser.h"
#include "util/unicode.h"
#include "sys/console.h"

namespace netrouse {
namespace {

using Kind = FlagSpec::Kind;

// The usage text is fixed byte for byte (scripts and the README show it).
const FlagSet& netrouseFlags() {
  // Built on the first call and then shared. The "9" for port repeats the initial value of
  // Config::port; change both together.
  static const FlagSet set{
      {
          {"broadcast", Kind::Text, "显式指定 WoL 广播地址；默认使用选中网卡的 IPv4 广播地址", nullptr},
          {"interface", Kind::Text, "只检查指定网卡名称，例如 eth0、en0、Ethernet", nullptr},
          {"json", Kind::Boolean, "以 JSON 输出，便于接入 NMS/脚本", nullptr},
          {"port", Kind::Integer, "WoL UDP 端口，通常是 9，也可以是 7", "9"},
          {"send-wol", Kind::Boolean, "显式发送一次 WoL 魔术包；默认只诊断不发包", nullptr},
          {"strict", Kind::Boolean, "发现 FAIL 时以退出码 1 结束；默认仍返回诊断报告", nullptr},
          {"target-ip", Kind::Text, "目标机器 IPv4 地址，用于邻居表/同网段检查", nullptr},
          {"target-mac", Kind::Text, "目标机器 MAC 地址，例如 00:11:22:33:44:55", nullptr},
          {"target-vlan", Kind::Integer, "目标 VLAN ID；未知时不要填写", "-1"},
      },
      "Netrouse - Wake-on-LAN 故障诊断工具\n\n用法:\n  netrouse [选项]\n\n",
      "\n示例:\n  netrouse\n"
      "  netrouse --interface eth0 --target-mac 00:11:22:33:44:55 --target-ip 192.168.1.20\n"
      "  netrouse --target-mac 00:11:22:33:44:55 --send-wol\n"};
  return set;
}

}  // namespace

std::string usageText() { return flagUsage(netrouseFlags()); }

FlagParse parseFlagArgs(const std::vector<std::string>& args) {
  FlagOutcome o = parseFlagSet(netrouseFlags(), args);
  FlagParse result;
  result.stderrText = o.stderrText;
  if (o.kind == FlagOutcome::Kind::Help) result.outcome = FlagParse::Outcome::Help;
  if (o.kind == FlagOutcome::Kind::Error) result.outcome = FlagParse::Outcome::Error;
  // After Help or Error the config keeps its initial values, even if earlier arguments were good.
  if (o.kind != FlagOutcome::Kind::Ok) return result;
  Config& c = result.config;
  const FlagValues& v = o.values;
  // These three helpers write a field only if the parser returned a value under that name;
  // otherwise the default from Config stays.
  auto text = [&](const char* name, std::string& field) {
    if (auto it = v.texts.find(name); it != v.texts.end()) field = it->second;
  };
  auto integer = [&](const char* name, std::int64_t& field) {
    if (auto it = v.integers.find(name); it != v.integers.end()) field = it->second;
  };
  auto boolean = [&](const char* name, bool& field) {
    if (auto it = v.booleans.find(name); it != v.booleans.end()) field = it->second;
  };
  text("interface", c.interfaceName);
  text("target-mac", c.targetMAC);
  text("target-ip", c.targetIP);
  text("broadcast", c.broadcast);
  // The usage shows -1 as the default: any negative value means "unknown".
  if (auto it = v.integers.find("target-vlan"); it != v.integers.end() && it->second >= 0) {
    // Zero gets here and counts as given; -1 or -5 leaves the optional empty.
    c.targetVLAN = it->second;
  }
  integer("port", c.port);
  boolean("send-wol", c.sendWOL);
  boolean("json", c.json);
  boolean("strict", c.strict);
  return result;
}

Config parseFlags(const std::vector<std::string>& args) {
  FlagParse p = parseFlagArgs(args);
  if (p.outcome == FlagParse::Outcome::Ok) return p.config;
  // The message can repeat what the user typed, so it is made valid UTF-8 before it is written.
  writeStderr(toValidUtf8(p.stderrText));
  // std::exit does not return, so no Config is needed on this path.
  std::exit(p.outcome == FlagParse::Outcome::Help ? 0 : 2);
}

}  // namespace netrouse
