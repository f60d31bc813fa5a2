/*
 * Turns the arguments of netrouse-wake into a checked WakeConfig, and the targets in it into MACs.
 * One flag table serves parsing, the usage text and the error texts. The flag parser deals with
 * syntax and number ranges first; the values are then copied into the config and checked against
 * one another, and the first rule broken ends the parse. Targets stay text until resolveTargets
 * looks them up in the ethers entries its caller hands in.
 */
#include "wake/options.h"

#include <algorithm>

#include "util/flag_parser.h"
#include "util/port_list.h"
#include "util/relay_name.h"
#include "util/unicode.h"
#include "wake/relay_call.h"

namespace netrouse {
namespace {

using Kind = FlagSpec::Kind;

// Built on the first call, then shared by reference. Defaults come from a fresh WakeConfig and
// upper bounds from the kMaxWake constants, so a change in options.h reaches the help and the
// range checks together.
const FlagSet& wakeFlags() {
  static const FlagSet set = [] {
    const WakeConfig defaults;
    FlagSet s{
        {
            {"broadcast", Kind::Text, "发送到这个 IPv4 地址，而不是自动选择的广播地址"},
            {"check", Kind::Text, "与 --wait 一起使用：另外用 tcp:端口 探测目标（连接被拒绝也算已开机）"},
            {.name = "count", .kind = Kind::Integer,
             .help = "每个目的地址发送的魔术包个数（至多 " + std::to_string(kMaxWakeCount) + "）",
             .defaultText = std::to_string(defaults.count), .least = 1, .most = kMaxWakeCount},
            {"dry-run", Kind::Boolean, "只显示将要发送什么，不发送"},
            {"ethers", Kind::Text, "按名称查找目标 MAC 的 ethers 文件；Linux 默认 /etc/ethers"},
            {"interface", Kind::Text, "只从这个网卡发送；可重复"},
            {.name = "interval", .kind = Kind::Integer, .help = "同一目的地址两个包之间的毫秒数",
             .defaultText = std::to_string(defaults.intervalMs), .least = 0, .most = kMaxWakeInterval,
             .unit = "毫秒"},
            {"ip", Kind::Text, "目标的 IPv4 地址，可带前缀长度，例如 192.168.1.20/24"},
            {"ipv6", Kind::Boolean, "同时发送到每个所选网卡的 ff02::1"},
            {"json", Kind::Boolean, "输出一个 JSON 文档"},
            {"password", Kind::Text, "SecureOn 密码：4 字节写作 a.b.c.d，6 字节写作 MAC"},
            {"pin", Kind::Text, "与 --via 一起使用：中继 TLS 公钥的指纹 sha256//BASE64（在中继上运行 netrouse-relay pin）；不给出时按系统信任的证书检查"},
            {"probe", Kind::Boolean,
             "路径探测：每种发送方式（受限广播、定向广播、单播，及 --ipv6、--raw）在端口 9、7 和 --ports 上各发一个"
             "带标记的魔术包；在目标上用 netrouse-listen --probe 查看哪些到达。需要 --ip"},
            {"ports", Kind::Text, "UDP 端口，逗号分隔", portListText(defaults.ports, ",")},
            {"raw", Kind::Boolean, "同时发送 EtherType 0x0842 的以太网帧（仅 Linux，需要 CAP_NET_RAW）"},
            {"token-file", Kind::Text, "与 --via 一起使用：存放令牌的文件；不给出时用环境变量 NETROUSE_RELAY_TOKEN"},
            {"via", Kind::Text, "请目标网段上的 netrouse-relay 唤醒它配置中名为“目标”的机器，例如 https://192.0.2.5:8443"},
            {.name = "wait", .kind = Kind::Integer,
             .help = "发送后最多等待目标开机的秒数（至多 " + std::to_string(kMaxWakeWait) +
                     "；需要 --ip，或一个写在 hosts 文件中的目标名称）",
             .defaultText = std::to_string(defaults.waitSeconds), .least = 0, .most = kMaxWakeWait, .unit = "秒"},
        },
        "Netrouse 唤醒 - 用能到达目标的方式发送魔术包，并确认它已开机\n\n用法:\n  netrouse-wake [选项] 目标...\n\n"
        "目标是 MAC 地址（00:11:22:33:44:55、00-11-22-33-44-55 或 0011.2233.4455）或 ethers 文件中的名称；"
        "有 --via 时是中继配置中的目标名称。\n\n",
        "\n示例:\n  netrouse-wake 00:11:22:33:44:55\n"
        "  netrouse-wake --ip 192.168.1.20 --wait 120 00:11:22:33:44:55\n"
        "  netrouse-wake --probe --ip 192.0.2.20/24 00:11:22:33:44:55\n"
        "  netrouse-wake --via https://192.0.2.5:8443 --pin sha256//… --token-file ~/.relay-token --wait 120 nas\n"
        "\n退出码: 0 已发送（有 --wait 时目标已应答）；1 目标在等待时间内没有应答；2 命令行错误；3 什么也没能发送；"
        "4 报告没有完整写出；5 发送前目标已经应答（already-awake）；6 --via：请求已发出，中继的回答没有完整收到\n"};
    // The operands are the targets. With decimalOnly, 0x10 is an error and 010 is ten.
    s.operands = true;
    s.decimalOnly = true;
    s.version = versionLine("netrouse-wake");
    return s;
  }();
  return set;
}

}  // namespace

std::string wakeUsage() { return flagUsage(wakeFlags()); }

bool isPublicKeyPin(std::string_view text) {
  constexpr std::string_view prefix = "sha256//";
  if (text.substr(0, prefix.size()) != prefix || text.size() != prefix.size() + 44 || text.back() != '=') return false;
  // A SHA-256 is 256 bits: 42 characters of 6 bits carry 252, the 43rd the last 4, and one "="
  // fills up to 44. So exactly 43 characters must be of the alphabet, and a second "=" is refused.
  const std::string_view b64 = text.substr(prefix.size(), 43);
  return b64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") ==
         std::string_view::npos;
}

std::optional<std::vector<std::uint8_t>> parseSecureOn(std::string_view text) {
  if (auto ip = parseIPv4Text(text)) return std::vector<std::uint8_t>(ip->begin(), ip->end());
  if (auto mac = normalizeMAC(text)) {
    if (auto bytes = macBytes(*mac)) return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
  }
  return std::nullopt;
}

// Keeps the order of the targets and any duplicates. The first bad target fails the whole call, so
// a caller never gets part of a list.
tl::expected<std::vector<MACBytes>, std::string> resolveTargets(const std::vector<std::string>& targets,
                                                                const std::vector<EthersEntry>& ethers) {
  std::vector<MACBytes> out;
  for (const auto& t : targets) {
    std::optional<MACBytes> mac;
    // The MAC forms come first: an ethers name that itself reads as a MAC is not looked up.
    if (auto text = normalizeMAC(t)) {
      mac = macBytes(*text);
    } else {
      mac = ethersLookup(ethers, t);
    }
    if (!mac) return tl::unexpected("目标 " + quoteText(t) + " 既不是 MAC 地址，也不在 ethers 文件中");
    // A packet for such an address names no card, and so wakes none.
    if (!isCardMAC(*mac)) {
      // Shows the MAC beside the target as typed, since for an ethers name the bad address stands
      // only in the file.
      return tl::unexpected("目标 " + quoteText(t) + " 的 MAC " +
                            hardwareAddrText(std::vector<std::uint8_t>(mac->begin(), mac->end())) +
                            " 是广播、组播或全零地址，不属于任何网卡");
    }
    out.push_back(*mac);
  }
  return out;
}

// Uses the same test as resolveTargets, so false means that no target will be looked up there. A
// mistyped MAC counts as a name; an empty list gives false.
bool namesAnyHost(const std::vector<std::string>& targets) {
  return std::any_of(targets.begin(), targets.end(), [](const std::string& t) { return !normalizeMAC(t); });
}

CommandLine<WakeConfig> parseWakeArgs(const std::vector<std::string>& args, bool windows) {
  const FlagSet& set = wakeFlags();
  auto fail = [&](const std::string& message) { return flagError<WakeConfig>(set, message); };
  auto invalid = [&](const char* name, const std::string& value, const std::string& why) {
    return fail(invalidFlagValue(set, name, value, why));
  };
  const FlagOutcome o = parseFlagSet(set, args);
  // Help, version and syntax errors leave here, before the check for targets, so --version needs
  // none.
  if (o.kind != FlagOutcomeKind::Ok) return passOn<WakeConfig>(o);
  CommandLine<WakeConfig> result;
  WakeConfig& c = result.config;
  const FlagValues& v = o.config;
  c.targets = v.operands;
  if (c.targets.empty()) return fail("没有指定目标：请给出 MAC 地址或 ethers 文件中的名称");
  // The relay flags are read before the others because --via decides which of those may be given
  // at all.
  v.take("via", c.via);
  v.take("token-file", c.tokenFile);
  v.take("pin", c.pin);
  if (c.via.empty()) {
    for (const char* relayOnly : {"token-file", "pin"}) {
      // given() asks whether the flag was typed, not what it holds: in the list for --via below,
      // --count 3 is refused although 3 is the default.
      if (v.given(relayOnly)) return fail(std::string("-") + relayOnly + " 只能与 -via 一起使用");
    }
  } else {
    // The relay sends as its configuration says: nothing of how may be
    // asked of it.
    for (const char* local : {"broadcast", "count", "dry-run", "ethers", "interface", "interval", "ip", "ipv6",
                              "password", "ports", "probe", "raw"}) {
      if (v.given(local)) return fail(std::string("-") + local + " 不能与 -via 一起使用：中继按它自己的配置发送");
    }
    // The URL is parsed only to check it; the config keeps the text.
    if (auto url = parseRelayUrl(c.via); !url) return invalid("via", c.via, url.error());
    if (c.targets.size() != 1 || !isRelayName(c.targets.front())) {
      return fail("-via 需要一个目标：中继配置中的目标名称（字母、数字和 . _ -）");
    }
    if (!c.pin.empty() && !isPublicKeyPin(c.pin)) return invalid("pin", c.pin, "应为 sha256// 加 44 个 Base64 字符");
  }
  std::string text;
  if (v.take("ip", text)) {
    auto ip = parseTargetAddress(text);
    if (!ip) return invalid("ip", text, ip.error());
    c.ip = *ip;
  }
  if (auto it = v.textLists.find("interface"); it != v.textLists.end()) c.interfaces = it->second;
  if (v.take("broadcast", text)) {
    auto b = parseIPv4Text(text);
    if (!b) return invalid("broadcast", text, "不是 IPv4 地址");
    c.broadcast = *b;
  }
  if (v.take("ports", text)) {
    auto ports = parsePortList(text);
    if (!ports) return invalid("ports", text, ports.error());
    c.ports = *ports;
  }
  // No range checks are needed here: parseFlagSet has already held these to the least and most of
  // the table.
  v.take("count", c.count);
  v.take("interval", c.intervalMs);
  v.take("wait", c.waitSeconds);
  if (v.take("password", text)) {
    auto pw = parseSecureOn(text);
    if (!pw) return invalid("password", text, "应为 4 字节（写作 a.b.c.d）或 6 字节（写作 MAC）");
    c.password = *pw;
  }
  if (auto it = v.textLists.find("check"); it != v.textLists.end()) {
    for (const auto& check : it->second) {
      // rfind at position 0 tests for the prefix: "tcp:22" leaves "22", one port. "tcp:22,80"
      // gives two and is refused, so each further port takes its own --check. The empty error text
      // is not shown, as the message below gives the reason.
      auto port = check.rfind("tcp:", 0) == 0 ? parsePortList(check.substr(4)) : tl::unexpected<const char*>("");
      if (!port || port->size() != 1) return invalid("check", check, "应为 tcp:端口");
      c.checkTcp.push_back(port->front());
    }
  }
  v.take("ethers", c.ethersFile);
  v.take("ipv6", c.ipv6);
  v.take("raw", c.raw);
  v.take("json", c.json);
  v.take("dry-run", c.dryRun);
  v.take("probe", c.probe);
  // One target by name may take its address from the hosts file (looked
  // up when the run starts).
  if (!c.via.empty()) {
    // This branch also spares --via the rule below: --wait needs no --ip there, and --ip was
    // refused above.
    if (c.checkTcp.size() > 1) return fail("-via 只接受一个 -check");
  } else if (c.waitSeconds > 0 && !c.ip && !(c.targets.size() == 1 && namesAnyHost(c.targets))) {
    // So "nas" with --wait 10 passes without --ip, while a lone MAC or two names fail.
    return fail("-wait 需要 -ip：要按目标的 IPv4 地址观察它是否开机（只有一个按名称给出的目标时，也可从 hosts 文件查到地址）");
  }
  // Stands outside the branches above, so it holds for --via too; --wait 0 counts as no wait.
  if (!c.checkTcp.empty() && c.waitSeconds == 0) return fail("-check 只能与 -wait 一起使用");
  if (c.probe) {
    if (!c.ip) return fail("-probe 需要 -ip：各种发送方式要按目标的地址选择");
    if (c.targets.size() != 1) return fail("-probe 只接受一个目标");
    // The probe chooses every way itself and sends each once.
    for (const char* other : {"broadcast", "count", "interval", "wait"}) {
      // Refusing --wait rules out --check as well, which cannot stand without it. --ports, --ipv6
      // and --raw stay allowed, since they add to what is probed.
      if (v.given(other)) return fail(std::string("-probe 不能与 -") + other + " 一起使用：探测自己选择每种发送方式与次数");
    }
  }
  // Tests the value, not whether the flag was typed, so --raw=false passes on Windows.
  if (c.raw && windows) {
    return fail("Windows 上不能用 -raw：发送原始以太网帧需要抓包驱动（例如 Npcap）；去掉 -raw 即可照常发送 UDP。");
  }
  return result;
}

}  // namespace netrouse
