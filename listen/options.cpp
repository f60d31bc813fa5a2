/*
 * Turns the argument list of netrouse-listen into a ListenConfig, or into an outcome with text for
 * standard error. One flag table feeds both the parser and the usage text, so the two share names
 * and descriptions. parseListenArgs leaves the syntax to parseFlagSet, then checks the values flag
 * by flag, and last the rules that join flags: append with output, what probe implies, raw on
 * Windows. The first failed check ends the parse, and its message is followed by the usage.
 */
#include "listen/options.h"

#include <algorithm>

#include "util/flag_parser.h"
#include "util/port_list.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

using Kind = FlagSpec::Kind;

// The texts "1" and "7,9" match the initial values in ListenConfig, which are what take effect
// when a flag is absent. The 2592000 in the timeout text is kMaxListenTimeout, 30 * 24 * 3600.
// Change each pair together.
const FlagSet& listenFlags() {
  static const FlagSet set{
      {
          {"append", Kind::Boolean, "与 --output 一起使用：追加到已有文件，而不是要求新文件", nullptr},
          {"count", Kind::Integer, "收到这么多个匹配的魔术包后结束；0 表示不按个数结束", "1"},
          {"json", Kind::Boolean, "每个包输出一行 JSON，最后一行是汇总", nullptr},
          {"mac", Kind::Text, "只计入发给这个 MAC 的魔术包，例如 00:11:22:33:44:55", nullptr},
          {"output", Kind::Text, "同时把 JSON 行写入这个文件（新建，UTF-8，无 BOM）", nullptr},
          {"ports", Kind::Text, "监听的 UDP 端口，逗号分隔", "\"7,9\""},
          {"probe", Kind::Boolean,
           "路径探测：读出 netrouse-wake --probe 的标记，结束时列出哪些发送方式到达；"
           "总是监听 7 和 9（另加 --ports），Linux 上能收原始帧时也收；不按个数结束", nullptr},
          {"raw", Kind::Boolean, "同时接收原始以太网帧（EtherType 0x0842 与任意端口的 UDP；仅 Linux，需要 CAP_NET_RAW）", nullptr},
          {"timeout", Kind::Integer, "最多等待的秒数（至多 2592000，即 30 天）；0 表示一直等到 Ctrl+C", nullptr},
      },
      "Netrouse 监听器 - 在目标机器上确认魔术包是否到达\n\n用法:\n  netrouse-listen [选项]\n\n",
      "\n示例:\n  netrouse-listen\n"
      "  netrouse-listen --mac 00:11:22:33:44:55 --timeout 60\n"
      "  netrouse-listen --json --output wol.jsonl --ports 9\n"
      "  netrouse-listen --probe --timeout 60\n"
      "\n退出码: 0 收到匹配的魔术包；1 超时仍未收到；2 命令行错误；3 无法打开任何监听套接字；"
      "4 报告无法写出（标准输出或 --output）\n",
      false,
      true};
  return set;
}

// Starts from a fresh ListenParse, so settings read before the failing flag do not reach the
// caller.
ListenParse fail(std::string message) {
  ListenParse p;
  p.outcome = ListenParse::Outcome::Error;
  p.stderrText = std::move(message) + "\n" + listenUsage();
  return p;
}

}  // namespace

std::string listenUsage() { return flagUsage(listenFlags()); }

ListenParse parseListenArgs(const std::vector<std::string>& args, bool windows) {
  FlagOutcome o = parseFlagSet(listenFlags(), args);
  ListenParse result;
  result.stderrText = o.stderrText;
  if (o.kind == FlagOutcome::Kind::Help) result.outcome = ListenParse::Outcome::Help;
  if (o.kind == FlagOutcome::Kind::Error) result.outcome = ListenParse::Outcome::Error;
  if (o.kind != FlagOutcome::Kind::Ok) return result;
  ListenConfig& c = result.config;
  const FlagValues& v = o.values;
  if (auto it = v.texts.find("ports"); it != v.texts.end()) {
    auto ports = parsePortList(it->second);
    if (!ports) return fail("invalid value " + quoteText(it->second) + " for flag -ports: " + ports.error());
    c.ports = *ports;
  }
  if (auto it = v.texts.find("mac"); it != v.texts.end()) {
    auto mac = normalizeMAC(it->second);
    if (!mac) return fail("invalid value " + quoteText(it->second) + " for flag -mac: " + mac.error());
    c.mac = macBytes(*mac);
  }
  if (auto it = v.integers.find("count"); it != v.integers.end()) {
    if (it->second < 0) {
      return fail("invalid value \"" + std::to_string(it->second) + "\" for flag -count: not negative");
    }
    c.count = it->second;
  }
  if (auto it = v.integers.find("timeout"); it != v.integers.end()) {
    if (it->second < 0 || it->second > kMaxListenTimeout) {
      return fail("invalid value \"" + std::to_string(it->second) + "\" for flag -timeout: 0 to " +
                  std::to_string(kMaxListenTimeout) + " seconds (30 days)");
    }
    c.timeout = it->second;
  }
  if (auto it = v.texts.find("output"); it != v.texts.end()) {
    // An empty name in the config means no file, so an explicit empty one is refused here; the
    // append check below relies on that.
    if (it->second.empty()) return fail("invalid value \"\" for flag -output: a file name is needed");
    c.output = it->second;
  }
  if (auto it = v.booleans.find("json"); it != v.booleans.end()) c.json = it->second;
  if (auto it = v.booleans.find("append"); it != v.booleans.end()) c.append = it->second;
  if (auto it = v.booleans.find("raw"); it != v.booleans.end()) c.raw = it->second;
  if (auto it = v.booleans.find("probe"); it != v.booleans.end()) c.probe = it->second;
  if (c.append && c.output.empty()) return fail("flag -append needs -output");
  if (c.probe) {
    // Every way of the probe is waited for: 7 and 9 always, raw frames
    // where the system allows them, and no end at the first packet.
    c.ports = portsWith({7, 9}, c.ports);
    if (!windows) c.raw = true;
    // A flag that was not given has no entry in the map. So a count the user typed, even 1, is
    // kept, while the untouched default of 1 becomes 0.
    if (v.integers.find("count") == v.integers.end()) c.count = 0;
  }
  // Runs after the probe block, which leaves raw alone on Windows: --probe by itself passes there,
  // and --raw is refused with or without it.
  if (c.raw && windows) {
    return fail("Windows 上不能用 -raw：接收原始以太网帧需要抓包驱动（例如 Npcap）；"
                "去掉 -raw 即可照常监听 UDP。");
  }
  return result;
}

}  // namespace netrouse
