/*
 * Turns the listener's argument list into a ListenConfig. One flag table serves the parser, the
 * usage text and the wording of errors, so a flag is described in a single place. Parsing runs in
 * two stages: the generic parser applies the table's types and bounds, then parseListenArgs
 * converts the ports and the MAC and checks rules that span several flags. The first problem found
 * ends the parse.
 */
#include "listen/options.h"

#include <algorithm>

#include "util/flag_parser.h"
#include "util/port_list.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

using Kind = FlagSpec::Kind;

// Built on the first call and kept for the life of the program, so callers may hold the reference.
// Default texts come from a default ListenConfig, which keeps the help in step with the struct.
// The bounds here are the only range check on count and timeout; the limit of 2592000 seconds is
// shown as 2592000 / 86400 = 30 days.
const FlagSet& listenFlags() {
  static const FlagSet set = [] {
    const ListenConfig defaults;
    FlagSet s{
        {
            {"append", Kind::Boolean, "与 --output 一起使用：追加到已有文件，而不是要求新文件"},
            {.name = "count", .kind = Kind::Integer, .help = "收到这么多个匹配的魔术包后结束；0 表示不按个数结束",
             .defaultText = std::to_string(defaults.count), .least = 0},
            {"json", Kind::Boolean, "每个包输出一行 JSON，最后一行是汇总"},
            {"mac", Kind::Text, "只计入发给这个 MAC 的魔术包，例如 00:11:22:33:44:55"},
            {"output", Kind::Text, "同时把 JSON 行写入这个文件（新建，UTF-8，无 BOM）"},
            {"ports", Kind::Text, "监听的 UDP 端口，逗号分隔", quoteText(portListText(defaults.ports, ","))},
            {"probe", Kind::Boolean,
             "路径探测：读出 netrouse-wake --probe 的标记，结束时列出哪些发送方式到达；"
             "总是监听 7 和 9（另加 --ports），Linux 上能收原始帧时也收；不按个数结束"},
            {"raw", Kind::Boolean, "同时接收原始以太网帧（EtherType 0x0842 与任意端口的 UDP；仅 Linux，需要 CAP_NET_RAW）"},
            {.name = "timeout", .kind = Kind::Integer,
             .help = "最多等待的秒数（至多 " + std::to_string(kMaxListenTimeout) + "，即 " +
                     std::to_string(kMaxListenTimeout / 86400) + " 天）；0 表示一直等到 Ctrl+C",
             .least = 0, .most = kMaxListenTimeout, .unit = "秒"},
        },
        "Netrouse 监听器 - 在目标机器上确认魔术包是否到达\n\n用法:\n  netrouse-listen [选项]\n\n",
        "\n示例:\n  netrouse-listen\n"
        "  netrouse-listen --mac 00:11:22:33:44:55 --timeout 60\n"
        "  netrouse-listen --json --output wol.jsonl --ports 9\n"
        "  netrouse-listen --probe --timeout 60\n"
        "\n退出码: 0 收到匹配的魔术包；1 超时仍未收到；2 命令行错误；3 无法打开任何监听套接字；"
        "4 报告无法写出（标准输出或 --output）\n"};
    s.decimalOnly = true;
    s.version = versionLine("netrouse-listen");
    return s;
  }();
  return set;
}

}  // namespace

std::string listenUsage() { return flagUsage(listenFlags()); }

CommandLine<ListenConfig> parseListenArgs(const std::vector<std::string>& args, bool windows) {
  const FlagSet& set = listenFlags();
  auto fail = [&](const std::string& message) { return flagError<ListenConfig>(set, message); };
  const FlagOutcome o = parseFlagSet(set, args);
  // Help and version requests leave here as well as parse errors, so the code below sees only
  // parsed flags.
  if (o.kind != FlagOutcomeKind::Ok) return passOn<ListenConfig>(o);
  CommandLine<ListenConfig> result;
  ListenConfig& c = result.config;
  const FlagValues& v = o.config;
  std::string text;
  if (v.take("ports", text)) {
    auto ports = parsePortList(text);
    if (!ports) return fail(invalidFlagValue(set, "ports", text, ports.error()));
    // The given list replaces the default 7 and 9 rather than adding to them.
    c.ports = *ports;
  }
  if (v.take("mac", text)) {
    auto mac = normalizeMAC(text);
    if (!mac) return fail(invalidFlagValue(set, "mac", text, "不是 MAC 地址（例如 00:11:22:33:44:55）"));
    c.mac = macBytes(*mac);
  }
  v.take("count", c.count);
  v.take("timeout", c.timeout);
  // An empty name is refused only when the flag was given; without the flag, output stays empty
  // and means no file.
  if (v.take("output", c.output) && c.output.empty()) {
    return fail(invalidFlagValue(set, "output", "", "需要一个文件名"));
  }
  v.take("json", c.json);
  v.take("append", c.append);
  v.take("raw", c.raw);
  v.take("probe", c.probe);
  // Has to follow the reading of both flags, so their order on the command line does not matter.
  if (c.append && c.output.empty()) return fail("-append 只能与 -output 一起使用");
  if (c.probe) {
    // Every way of the probe is waited for: 7 and 9 always, raw frames
    // where the system allows them, and no end at the first packet.
    c.ports = portsWith({7, 9}, c.ports);
    if (!windows) c.raw = true;
    // The config alone cannot tell a default count of 1 from a typed one, hence given(): an
    // explicit --count 1 still ends a probe after one packet.
    if (!v.given("count")) c.count = 0;
  }
  // On Windows the probe step leaves raw alone, so only an explicit --raw gets here and --probe by
  // itself is accepted.
  if (c.raw && windows) {
    return fail("Windows 上不能用 -raw：接收原始以太网帧需要抓包驱动（例如 Npcap）；"
                "去掉 -raw 即可照常监听 UDP。");
  }
  return result;
}

}  // namespace netrouse
