/*
 * Reads the relay's INI text in one pass into a RelayConfig and gives up at the first mistake with
 * a message for the administrator. A section header decides which keys the lines after it may use,
 * and target keys go to the target added last. Rules that span several lines, such as a MAC for
 * each target, wait until the whole text is read. A key given twice is no mistake: the later value
 * replaces the earlier one.
 */
#include "relay/relay_config.h"

#include <algorithm>
#include <limits>

#include "util/address.h"
#include "util/port_list.h"
#include "util/text.h"
#include "util/unicode.h"
#include "wake/options.h"

namespace netrouse {
namespace {

// Takes digits only, so an empty text, a sign or 0x10 yields nothing. The length is limited before
// the loop: twelve digits reach 999999999999 at most, so the sum cannot overflow a long long.
std::optional<long long> integerIn(std::string_view text, long long least, long long most) {
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  long long n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  if (n < least || n > most) return std::nullopt;
  return n;
}


}  // namespace

// The pointer leads into the targets vector, so it is valid only while the config lives and no
// target is added. Names compare exactly, case included.
const RelayTarget* RelayConfig::target(std::string_view name) const {
  for (const auto& t : targets) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

tl::expected<RelayConfig, std::string> parseRelayConfig(std::string_view text, const std::string& file) {
  RelayConfig config;
  config.file = file;
  enum class Section { None, Relay, Target } section = Section::None;
  // Has one entry per target, pushed together with it, so the check after the loop can tell which
  // targets had a mac line.
  std::vector<bool> hasMac;
  bool sawCertificate = false, sawKey = false;
  int number = 0;
  for (std::size_t start = 0; start < text.size() || (start == 0 && text.empty());) {
    if (text.empty()) break;
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    // Trimming also removes the carriage return of a file with CRLF line ends.
    const std::string_view line = trimSpace(text.substr(start, end - start));
    // Moved on here because several branches below continue. For "a\nb" the first line ends at 1
    // and start becomes 2; the second ends at 3 and start becomes 4, past the size, which ends the
    // loop.
    start = end + 1;
    const std::string at = file + ":" + std::to_string(number) + ": ";
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      // A lone [ fails here too, so the line has at least two characters when the brackets are cut
      // off.
      if (line.back() != ']') return tl::unexpected(at + "段名没有以 ] 结束");
      const std::string_view name = trimSpace(line.substr(1, line.size() - 2));
      if (name == "relay") {
        section = Section::Relay;
        continue;
      }
      // The name is already trimmed, so [target] with nothing after it does not match and ends as
      // an unknown section.
      if (name.substr(0, 7) == "target " || name.substr(0, 7) == "target\t") {
        const std::string target(trimSpace(name.substr(7)));
        if (!isRelayName(target)) return tl::unexpected(at + "目标名称 " + quoteText(target) + " 只能由字母、数字和 . _ - 组成");
        if (config.target(target)) return tl::unexpected(at + "目标 " + target + " 已定义过");
        config.targets.push_back({});
        config.targets.back().name = target;
        hasMac.push_back(false);
        section = Section::Target;
        continue;
      }
      return tl::unexpected(at + "未知的段 [" + std::string(name) + "]（只有 [relay] 与 [target 名称]）");
    }
    // The first equals sign splits the line, so a value may hold more of them. Comments are
    // recognised only at the start of a line; a # after a value belongs to the value.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return tl::unexpected(at + "这一行不是 键 = 值");
    const std::string key(trimSpace(line.substr(0, eq)));
    const std::string value(trimSpace(line.substr(eq + 1)));
    const auto bad = [&](const std::string& why) {
      return tl::unexpected(at + key + " 的值 " + quoteText(value) + " 无效：" + why);
    };
    if (section == Section::None) return tl::unexpected(at + "键 " + key + " 不在任何段中");
    if (section == Section::Relay) {
      if (key == "listen") {
        // The last colon splits host from port, which leaves the colons of an IPv6 address alone:
        // [::1]:8443 gives port 8443 and, once the brackets are off, host ::1. A bare 8443 has no
        // colon and is refused.
        const std::size_t colon = value.rfind(':');
        const auto port = colon == std::string::npos ? std::nullopt : integerIn(value.substr(colon + 1), 1, 65535);
        std::string host = colon == std::string::npos ? "" : value.substr(0, colon);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        if (!port || host.empty() || (!parseIP(host) && host != "localhost")) return bad("应为 地址:端口，例如 0.0.0.0:8443");
        config.listenHost = host;
        config.listenPort = static_cast<std::uint16_t>(*port);
      } else if (key == "tokens") {
        if (value.empty() || value[0] != '/') return bad("应为绝对路径");
        config.tokens = value;
      } else if (key == "certificate" || key == "key") {
        if (value.empty() || value[0] != '/') return bad("应为绝对路径");
        (key == "certificate" ? config.certificate : config.key) = value;
        (key == "certificate" ? sawCertificate : sawKey) = true;
      } else if (key == "tls") {
        if (value != "on" && value != "off") return bad("应为 on 或 off");
        config.tls = value == "on";
      } else {
        struct Bound {
          const char* key;
          long long least, most;
        };
        // The range test and its message both use the row found here. A new key needs a row and
        // also an assignment below; with the row alone its value would be accepted and dropped.
        static const Bound kBounds[] = {{"max_connections", 1, 4096},   {"max_waits", 1, 1024},
                                        {"max_wait", 0, 300},           {"default_wait", 0, 300},           {"target_interval", 0, 86400},
                                        {"token_requests_per_minute", 1, 100000},
                                        {"max_header_bytes", 1024, 65536}, {"max_body_bytes", 2, 65536},
                                        {"header_timeout", 1, 300},     {"body_timeout", 1, 300}};
        const Bound* b = nullptr;
        for (const auto& k : kBounds) {
          if (key == k.key) b = &k;
        }
        if (!b) return tl::unexpected(at + "[relay] 中没有键 " + key);
        const auto n = integerIn(value, b->least, b->most);
        if (!n) return bad("应为 " + std::to_string(b->least) + " 到 " + std::to_string(b->most) + " 的十进制整数");
        RelayLimits& l = config.limits;
        if (key == "max_connections") l.maxConnections = static_cast<int>(*n);
        if (key == "max_waits") l.maxWaits = static_cast<int>(*n);
        if (key == "max_wait") l.maxWaitSeconds = static_cast<int>(*n);
        if (key == "default_wait") l.defaultWaitSeconds = static_cast<int>(*n);
        if (key == "target_interval") l.targetIntervalSeconds = static_cast<int>(*n);
        if (key == "token_requests_per_minute") l.tokenRequestsPerMinute = static_cast<int>(*n);
        if (key == "max_header_bytes") l.maxHeaderBytes = static_cast<std::size_t>(*n);
        if (key == "max_body_bytes") l.maxBodyBytes = static_cast<std::size_t>(*n);
        if (key == "header_timeout") l.headerTimeout = std::chrono::seconds(*n);
        if (key == "body_timeout") l.bodyTimeout = std::chrono::seconds(*n);
      }
      continue;
    }
    // The section becomes Target only after a target was pushed, so there is a last one.
    RelayTarget& t = config.targets.back();
    if (key == "mac") {
      const auto text = normalizeMAC(value);
      const auto mac = text ? macBytes(*text) : std::nullopt;
      // Well-formed text is not enough: ff:ff:ff:ff:ff:ff is refused because it names no single
      // card.
      if (!mac || !isCardMAC(*mac)) return bad("不是某块网卡的 MAC 地址");
      t.mac = *mac;
      hasMac.back() = true;
    } else if (key == "ip") {
      auto ip = parseTargetAddress(value);
      if (!ip) return bad(ip.error());
      t.ip = *ip;
    } else if (key == "interface") {
      t.interfaces = commaList(value);
      if (t.interfaces.empty()) return bad("需要网卡名称");
    } else if (key == "ports") {
      auto ports = parsePortList(value);
      if (!ports) return bad(ports.error());
      t.ports = *ports;
    } else if (key == "password") {
      auto pw = parseSecureOn(value);
      if (!pw) return bad("应为 4 字节（写作 a.b.c.d）或 6 字节（写作 MAC）");
      t.password = *pw;
    } else if (key == "check") {
      // Cleared so that a second check line replaces the first. icmp stores nothing, so "icmp,
      // tcp:22" leaves just 22.
      t.checkTcp.clear();
      for (const auto& c : commaList(value)) {
        if (c == "icmp") continue;
        const auto port = c.rfind("tcp:", 0) == 0 ? integerIn(c.substr(4), 1, 65535) : std::nullopt;
        if (!port) return bad("应为 icmp 或 tcp:端口");
        t.checkTcp.push_back(static_cast<std::uint16_t>(*port));
      }
    } else {
      return tl::unexpected(at + "[target " + t.name + "] 中没有键 " + key);
    }
  }
  // The keys of a section come in any order, so a missing mac shows only now; the message names
  // the target instead of a line.
  for (std::size_t i = 0; i < config.targets.size(); ++i) {
    if (!hasMac[i]) return tl::unexpected(file + ": [target " + config.targets[i].name + "] 缺少 mac");
  }
  if (sawCertificate != sawKey) return tl::unexpected(file + ": certificate 与 key 须同时给出（或都不给，使用自签名证书）");
  if (!config.tls && !isLoopbackHost(config.listenHost)) {
    return tl::unexpected(file + ": tls = off 只能用于回环地址（放在管理员自己的反向代理之后），listen 为 " + config.listenHost);
  }
  return config;
}

}  // namespace netrouse
