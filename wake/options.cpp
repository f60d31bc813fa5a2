/*
 * Turns the command line into a checked WakeConfig, and the targets it names into MAC addresses.
 * parseWakeArgs runs the arguments through the flag table of wakeFlags, checks and copies the
 * single values, then tests the rules between flags; the first problem it finds ends it with a
 * message and the usage text. Targets stay text in the config: resolveTargets, which needs the
 * ethers entries, turns them into bytes in a separate call.
 */
#include "wake/options.h"

#include <algorithm>

#include "util/flag_parser.h"
#include "util/port_list.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

using Kind = FlagSpec::Kind;

// Built on the first call and then shared by the parser and the usage text, so both work from one
// table. The names must match the strings parseWakeArgs looks up: a lookup under a name that is
// not in its map is simply taken as a flag not given.
const FlagSet& wakeFlags() {
  static const FlagSet set = [] {
    FlagSet s{
        {
            {"broadcast", Kind::Text, "发送到这个 IPv4 地址，而不是自动选择的广播地址", nullptr},
            {"check", Kind::Text, "与 --wait 一起使用：另外用 tcp:端口 探测目标（连接被拒绝也算已开机）", nullptr},
            {"count", Kind::Integer, "每个目的地址发送的魔术包个数（至多 100）", "3"},
            {"dry-run", Kind::Boolean, "只显示将要发送什么，不发送", nullptr},
            {"ethers", Kind::Text, "按名称查找目标 MAC 的 ethers 文件；Linux 默认 /etc/ethers", nullptr},
            {"interface", Kind::Text, "只从这个网卡发送；可重复", nullptr},
            {"interval", Kind::Integer, "同一目的地址两个包之间的毫秒数", "100"},
            {"ip", Kind::Text, "目标的 IPv4 地址，可带前缀长度，例如 192.168.1.20/24", nullptr},
            {"ipv6", Kind::Boolean, "同时发送到每个所选网卡的 ff02::1", nullptr},
            {"json", Kind::Boolean, "输出一个 JSON 文档", nullptr},
            {"password", Kind::Text, "SecureOn 密码：4 字节写作 a.b.c.d，6 字节写作 MAC", nullptr},
            {"probe", Kind::Boolean,
             "路径探测：每种发送方式（受限广播、定向广播、单播，及 --ipv6、--raw）在端口 9、7 和 --ports 上各发一个"
             "带标记的魔术包；在目标上用 netrouse-listen --probe 查看哪些到达。需要 --ip", nullptr},
            {"ports", Kind::Text, "UDP 端口，逗号分隔", "9"},
            {"raw", Kind::Boolean, "同时发送 EtherType 0x0842 的以太网帧（仅 Linux，需要 CAP_NET_RAW）", nullptr},
            {"wait", Kind::Integer,
             "发送后最多等待目标开机的秒数（至多 3600；需要 --ip，或一个写在 hosts 文件中的目标名称）", "0"},
        },
        "Netrouse 唤醒 - 用能到达目标的方式发送魔术包，并确认它已开机\n\n用法:\n  netrouse-wake [选项] 目标...\n\n"
        "目标是 MAC 地址（00:11:22:33:44:55、00-11-22-33-44-55 或 0011.2233.4455）或 ethers 文件中的名称。\n\n",
        "\n示例:\n  netrouse-wake 00:11:22:33:44:55\n"
        "  netrouse-wake --ip 192.168.1.20 --wait 120 00:11:22:33:44:55\n"
        "  netrouse-wake --probe --ip 192.0.2.20/24 00:11:22:33:44:55\n"
        "\n退出码: 0 已发送（有 --wait 时目标已应答）；1 目标在等待时间内没有应答；2 命令行错误；3 什么也没能发送；"
        "4 报告没有完整写出；5 发送前目标已经应答（already-awake）\n"};
    s.operands = true;
    s.decimalOnly = true;
    return s;
  }();
  return set;
}

}  // namespace

std::string wakeUsage() { return flagUsage(wakeFlags()); }

std::optional<std::vector<std::uint8_t>> parseSecureOn(std::string_view text) {
  if (auto ip = parseIPv4Text(text)) return std::vector<std::uint8_t>(ip->begin(), ip->end());
  if (auto mac = normalizeMAC(text)) {
    if (auto bytes = macBytes(*mac)) return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
  }
  return std::nullopt;
}

// All or nothing: the first target that fails ends the call, and no partial list comes back. On
// success there is one MAC per target in the same order, duplicates included.
tl::expected<std::vector<MACBytes>, std::string> resolveTargets(const std::vector<std::string>& targets,
                                                                const std::vector<EthersEntry>& ethers) {
  std::vector<MACBytes> out;
  for (const auto& t : targets) {
    std::optional<MACBytes> mac;
    // The MAC reading goes first, so an ethers name that itself reads as a MAC is not looked up.
    if (auto text = normalizeMAC(t)) {
      mac = macBytes(*text);
    } else {
      mac = ethersLookup(ethers, t);
    }
    // Catches a name without an entry, and also a MAC text that macBytes gives no bytes for.
    if (!mac) return tl::unexpected("目标 " + quoteText(t) + " 既不是 MAC 地址，也不在 ethers 文件中");
    // A packet for such an address names no card, and so wakes none.
    if (!isCardMAC(*mac)) {
      return tl::unexpected("目标 " + quoteText(t) + " 的 MAC " +
                            hardwareAddrText(std::vector<std::uint8_t>(mac->begin(), mac->end())) +
                            " 是广播、组播或全零地址，不属于任何网卡");
    }
    out.push_back(*mac);
  }
  return out;
}

// A target counts as a name as soon as it does not read as a MAC; whether ethers has it is not
// asked here. An empty list gives false.
bool namesAnyHost(const std::vector<std::string>& targets) {
  return std::any_of(targets.begin(), targets.end(), [](const std::string& t) { return !normalizeMAC(t); });
}

WakeParse parseWakeArgs(const std::vector<std::string>& args, bool windows) {
  WakeParse result;
  // Starts from a fresh WakeParse, so an error does not carry a half-filled config along.
  auto fail = [&](const std::string& message) {
    WakeParse p;
    p.outcome = WakeParse::Outcome::Error;
    p.stderrText = message + "\n" + wakeUsage();
    return p;
  };
  FlagOutcome o = parseFlagSet(wakeFlags(), args);
  // Copied before the kind is looked at, so the parser's own text reaches the caller for help and
  // errors alike.
  result.stderrText = o.stderrText;
  if (o.kind == FlagOutcome::Kind::Help) result.outcome = WakeParse::Outcome::Help;
  if (o.kind == FlagOutcome::Kind::Error) result.outcome = WakeParse::Outcome::Error;
  if (o.kind != FlagOutcome::Kind::Ok) return result;
  WakeConfig& c = result.config;
  const FlagValues& v = o.values;
  c.targets = v.operands;
  if (c.targets.empty()) return fail("没有指定目标：请给出 MAC 地址或 ethers 文件中的名称");
  if (auto it = v.texts.find("ip"); it != v.texts.end()) {
    auto ip = parseTargetAddress(it->second);
    if (!ip) return fail("invalid value " + quoteText(it->second) + " for flag -ip: " + ip.error());
    c.ip = *ip;
  }
  if (auto it = v.textLists.find("interface"); it != v.textLists.end()) c.interfaces = it->second;
  if (auto it = v.texts.find("broadcast"); it != v.texts.end()) {
    auto b = parseIPv4Text(it->second);
    if (!b) return fail("invalid value " + quoteText(it->second) + " for flag -broadcast: not an IPv4 address");
    c.broadcast = *b;
  }
  if (auto it = v.texts.find("ports"); it != v.texts.end()) {
    auto ports = parsePortList(it->second);
    if (!ports) return fail("invalid value " + quoteText(it->second) + " for flag -ports: " + ports.error());
    c.ports = *ports;
  }
  // False only for a value that was given and lies outside the limits, which are themselves
  // allowed. With -count 0 the test 0 < 1 gives false and the field stays untouched; without
  // -count the result is true and the field keeps the value WakeConfig began with.
  auto bounded = [&](const char* name, std::int64_t low, std::int64_t high, std::int64_t& field) -> bool {
    auto it = v.integers.find(name);
    if (it == v.integers.end()) return true;
    if (it->second < low || it->second > high) return false;
    field = it->second;
    return true;
  };
  if (!bounded("count", 1, kMaxWakeCount, c.count)) {
    // at() finds its key because bounded fails only for a flag in the map. The limit is spelled
    // out in this message and in the flag's help, so a change of kMaxWakeCount has to reach both.
    return fail("invalid value \"" + std::to_string(v.integers.at("count")) + "\" for flag -count: 1 to 100");
  }
  if (!bounded("interval", 0, kMaxWakeInterval, c.intervalMs)) {
    return fail("invalid value \"" + std::to_string(v.integers.at("interval")) + "\" for flag -interval: 0 to 10000 ms");
  }
  if (!bounded("wait", 0, kMaxWakeWait, c.waitSeconds)) {
    return fail("invalid value \"" + std::to_string(v.integers.at("wait")) + "\" for flag -wait: 0 to 3600 seconds");
  }
  if (auto it = v.texts.find("password"); it != v.texts.end()) {
    auto pw = parseSecureOn(it->second);
    if (!pw) return fail("invalid value " + quoteText(it->second) + " for flag -password: 4 bytes as a.b.c.d or 6 as a MAC");
    c.password = *pw;
  }
  if (auto it = v.textLists.find("check"); it != v.textLists.end()) {
    for (const auto& check : it->second) {
      // The prefix counts only at position 0. tcp:22 leaves "22" and so one port, while a list
      // such as tcp:22,80 holds two and is refused.
      auto port = check.rfind("tcp:", 0) == 0 ? parsePortList(check.substr(4)) : tl::unexpected<const char*>("");
      if (!port || port->size() != 1) return fail("invalid value " + quoteText(check) + " for flag -check: tcp:PORT");
      c.checkTcp.push_back(port->front());
    }
  }
  if (auto it = v.texts.find("ethers"); it != v.texts.end()) c.ethersFile = it->second;
  auto boolean = [&](const char* name, bool& field) {
    if (auto it = v.booleans.find(name); it != v.booleans.end()) field = it->second;
  };
  boolean("ipv6", c.ipv6);
  boolean("raw", c.raw);
  boolean("json", c.json);
  boolean("dry-run", c.dryRun);
  boolean("probe", c.probe);
  // One target by name may take its address from the hosts file (looked
  // up when the run starts).
  if (c.waitSeconds > 0 && !c.ip && !(c.targets.size() == 1 && namesAnyHost(c.targets))) {
    // One MAC, or two names, without -ip end here; a single name passes, and so does -wait 0.
    return fail("flag -wait needs -ip: the target is watched at its address");
  }
  // An explicit -wait 0 means no waiting, so it is refused here too.
  if (!c.checkTcp.empty() && c.waitSeconds == 0) return fail("flag -check needs -wait");
  if (c.probe) {
    if (!c.ip) return fail("flag -probe needs -ip: the ways of sending are chosen from the target's address");
    if (c.targets.size() != 1) return fail("flag -probe takes one target");
    // The probe chooses every way itself and sends each once.
    for (const char* other : {"broadcast", "count", "interval", "wait"}) {
      // Asks whether the flag was given, not what it holds, so -wait 0 is refused as well. Both
      // maps are searched because broadcast is text and the others are integers.
      if (v.texts.count(other) || v.integers.count(other)) return fail(std::string("flag -probe cannot go with -") + other);
    }
  }
  // Tests the value and not the presence, so a raw flag set to false passes on Windows.
  if (c.raw && windows) {
    return fail("Windows 上不能用 -raw：发送原始以太网帧需要抓包驱动（例如 Npcap）；去掉 -raw 即可照常发送 UDP。");
  }
  return result;
}

}  // namespace netrouse
