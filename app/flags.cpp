#include "app/flags.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "probe/unicode.h"
#include "sys/console.h"

namespace netrouse {
namespace {

enum class Kind { Text, Integer, Boolean };

struct Option {
  const char* name;
  Kind kind;
  const char* help;
  const char* defaultText;  // shown in the usage when not the zero value
};

// Kept in byte order of the name, the order of the usage listing.
const Option kOptions[] = {
    {"broadcast", Kind::Text, "显式指定 WoL 广播地址；默认使用选中网卡的 IPv4 广播地址", nullptr},
    {"interface", Kind::Text, "只检查指定网卡名称，例如 eth0、en0、Ethernet", nullptr},
    {"json", Kind::Boolean, "以 JSON 输出，便于接入 NMS/脚本", nullptr},
    {"port", Kind::Integer, "WoL UDP 端口，通常是 9，也可以是 7", "9"},
    {"send-wol", Kind::Boolean, "显式发送一次 WoL 魔术包；默认只诊断不发包", nullptr},
    {"strict", Kind::Boolean, "发现 FAIL 时以退出码 1 结束；默认仍返回诊断报告", nullptr},
    {"target-ip", Kind::Text, "目标机器 IPv4 地址，用于邻居表/同网段检查", nullptr},
    {"target-mac", Kind::Text, "目标机器 MAC 地址，例如 00:11:22:33:44:55", nullptr},
    {"target-vlan", Kind::Integer, "目标 VLAN ID；未知时不要填写", "-1"},
};

const Option* findOption(std::string_view name) {
  for (const auto& o : kOptions) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

// Digits may be separated by single underscores; a base prefix counts as
// a digit, so 0x_1F is accepted while 1__2, _12 and 12_ are not.
bool underscoresOK(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  char saw = '^';
  std::size_t i = 0;
  bool hex = false;
  auto lower = [](char c) { return static_cast<char>(c | 0x20); };
  if (s.size() >= 2 && s[0] == '0' &&
      (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

enum class IntError { None, Syntax, Range };

// Integer literal: optional sign, then decimal, 0x/0X, 0o/0O, 0 (octal) or
// 0b/0B digits, within the signed 64-bit range.
IntError parseInt64(std::string_view s0, std::int64_t& result) {
  std::string_view s = s0;
  if (s.empty()) return IntError::Syntax;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return IntError::Syntax;
  unsigned base = 10;
  if (s[0] == '0') {
    const char p = s.size() >= 3 ? static_cast<char>(s[1] | 0x20) : 0;
    if (p == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (p == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (p == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  // Unsigned accumulation first, as wide as 64 bits, then the signed range.
  constexpr std::uint64_t kMax = ~std::uint64_t{0};
  std::uint64_t n = 0;
  bool underscores = false;
  for (char c : s) {
    unsigned d;
    const char lc = static_cast<char>(c | 0x20);
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (lc >= 'a' && lc <= 'z') {
      d = static_cast<unsigned>(lc - 'a' + 10);
    } else {
      return IntError::Syntax;
    }
    if (d >= base) return IntError::Syntax;
    if (n > (kMax - d) / base) return IntError::Range;
    n = n * base + d;
  }
  if (underscores && !underscoresOK(s0)) return IntError::Syntax;
  constexpr std::uint64_t kCutoff = std::uint64_t{1} << 63;
  if (negative ? n > kCutoff : n >= kCutoff) return IntError::Range;
  result = negative ? static_cast<std::int64_t>(0 - n) : static_cast<std::int64_t>(n);
  return IntError::None;
}

std::optional<bool> parseBool(std::string_view s) {
  for (const char* t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (s == t) return true;
  }
  for (const char* f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (s == f) return false;
  }
  return std::nullopt;
}

void assign(Config& c, std::string_view name, const std::string& text, std::int64_t number,
            bool flag) {
  if (name == "interface") c.Interface = text;
  else if (name == "target-mac") c.TargetMAC = text;
  else if (name == "target-ip") c.TargetIP = text;
  else if (name == "broadcast") c.Broadcast = text;
  else if (name == "target-vlan") c.TargetVLAN = number;
  else if (name == "port") c.Port = number;
  else if (name == "send-wol") c.SendWOL = flag;
  else if (name == "json") c.JSON = flag;
  else if (name == "strict") c.Strict = flag;
}

FlagParse fail(std::string message) {
  FlagParse p;
  p.outcome = FlagParse::Outcome::Error;
  p.stderrText = std::move(message) + "\n" + usageText();
  return p;
}

}  // namespace

std::string usageText() {
  std::string out = "Netrouse - Wake-on-LAN 故障诊断工具\n\n用法:\n  netrouse [选项]\n\n";
  for (const auto& o : kOptions) {
    out += "  -";
    out += o.name;
    if (o.kind == Kind::Text) out += " string";
    if (o.kind == Kind::Integer) out += " int";
    out += "\n    \t";
    out += o.help;
    if (o.defaultText) {
      out += " (default ";
      out += o.defaultText;
      out += ")";
    }
    out += "\n";
  }
  out +=
      "\n示例:\n  netrouse\n"
      "  netrouse --interface eth0 --target-mac 00:11:22:33:44:55 --target-ip 192.168.1.20\n"
      "  netrouse --target-mac 00:11:22:33:44:55 --send-wol\n";
  return out;
}

FlagParse parseFlagArgs(const std::vector<std::string>& args) {
  FlagParse result;
  for (std::size_t i = 0; i < args.size();) {
    const std::string& arg = args[i];
    // The program takes no other arguments: a stray one (an unquoted
    // "Ethernet 2" leaves "2") must not silently drop the options after it.
    if (arg.size() < 2 || arg[0] != '-') return fail("unexpected argument " + quoteText(arg));
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options; nothing may follow it
        if (i + 1 < args.size()) return fail("unexpected argument " + quoteText(args[i + 1]));
        break;
      }
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail("bad flag syntax: " + arg);
    }
    ++i;
    bool hasValue = false;
    std::string value;
    if (auto eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    const Option* option = findOption(name);
    if (!option) {
      if (name == "help" || name == "h") {
        result.outcome = FlagParse::Outcome::Help;
        result.stderrText = usageText();
        return result;
      }
      return fail("flag provided but not defined: -" + name);
    }
    if (option->kind == Kind::Boolean) {
      std::optional<bool> b = hasValue ? parseBool(value) : std::optional<bool>(true);
      if (!b) {
        return fail("invalid boolean value " + quoteText(value) + " for -" + name +
                    ": parse error");
      }
      assign(result.config, name, "", 0, *b);
      continue;
    }
    if (!hasValue) {
      if (i == args.size()) return fail("flag needs an argument: -" + name);
      value = args[i++];
    }
    std::int64_t number = 0;
    if (option->kind == Kind::Integer) {
      switch (parseInt64(value, number)) {
        case IntError::None:
          break;
        case IntError::Syntax:
          return fail("invalid value " + quoteText(value) + " for flag -" + name +
                      ": parse error");
        case IntError::Range:
          return fail("invalid value " + quoteText(value) + " for flag -" + name +
                      ": value out of range");
      }
    }
    assign(result.config, name, value, number, false);
  }
  return result;
}

Config parseFlags(const std::vector<std::string>& args) {
  FlagParse p = parseFlagArgs(args);
  if (p.outcome == FlagParse::Outcome::Ok) return p.config;
  writeStderr(toValidUtf8(p.stderrText));
  std::exit(p.outcome == FlagParse::Outcome::Help ? 0 : 2);
}

}  // namespace netrouse
