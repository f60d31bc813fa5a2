/*
 * Reads a command line in one pass against a table of options and collects the values by name, or
 * stops at the first help request, version request or error with the text to show. parseFlagSet
 * splits an option into name and value, looks the name up and converts the value by the option's
 * kind; integers must then also lie within the option's bounds. The message builders pick their
 * words from the set's wording, and parse errors go through fail, which appends the usage. Callers
 * read the collected values through FlagValues, whose maps hold only options that were given.
 */
#include "util/flag_parser.h"

#include <limits>
#include <optional>

#include "sys/build_target.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

using Kind = FlagSpec::Kind;

// The result points into set.options, so it is valid only while that vector is alive and
// unchanged; nullptr means the name is unknown.
const FlagSpec* findOption(const FlagSet& set, std::string_view name) {
  for (const auto& o : set.options) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

// Digits may be separated by single underscores; a base prefix counts as
// a digit, so 0x_1F is accepted while 1__2, _12 and 12_ are not.
bool underscoresOK(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  // The kind of the last character: '^' at the start, '0' for a digit or base prefix, '_' for an
  // underscore, '!' for anything else. An underscore needs '0' before it and a digit after it, so
  // "1__2" fails at its second underscore.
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

// Syntax and Range stay apart because badInteger words them differently.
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
    // A prefix counts only with something after it: "0x" alone is read as octal and fails at the
    // 'x', while "0" leaves no digits and yields 0.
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
      // Only noted here; placement is judged after the loop on s0, since the sign and prefix are
      // already cut from s.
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
    // Tested before multiplying, because unsigned arithmetic would wrap silently: n * base + d
    // fits exactly when n <= (kMax - d) / base.
    if (n > (kMax - d) / base) return IntError::Range;
    n = n * base + d;
  }
  if (underscores && !underscoresOK(s0)) return IntError::Syntax;
  constexpr std::uint64_t kCutoff = std::uint64_t{1} << 63;
  // The negative side reaches one further: 2^63 is accepted with a minus sign and is out of range
  // without one.
  if (negative ? n > kCutoff : n >= kCutoff) return IntError::Range;
  // Negating while still unsigned avoids signed overflow for 2^63, which has no positive int64
  // counterpart.
  result = negative ? static_cast<std::int64_t>(0 - n) : static_cast<std::int64_t>(n);
  return IntError::None;
}

// Decimal only: an optional sign, then digits.
IntError parseDecimal(std::string_view s, std::int64_t& result) {
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  // Rejects an empty value and a lone sign, and guarantees that the loop below sees nothing but
  // digits.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return IntError::Syntax;
  std::int64_t n = 0;
  for (char c : s) {
    const int d = c - '0';
    // Keeps n within the int64 maximum, so neither the next step nor the final -n can overflow.
    // With n at 922337203685477580, a 7 still fits and an 8 is out of range.
    if (n > (std::numeric_limits<std::int64_t>::max() - d) / 10) return IntError::Range;
    n = n * 10 + d;
  }
  result = negative ? -n : n;
  return IntError::None;
}

// Only these exact spellings count; "yes" or "tRUE" gives nullopt, which the caller reports as an
// error.
std::optional<bool> parseBool(std::string_view s) {
  for (const char* t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (s == t) return true;
  }
  for (const char* f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (s == f) return false;
  }
  return std::nullopt;
}

// The outcome carries empty FlagValues, so options read before the error are dropped.
FlagOutcome fail(const FlagSet& set, std::string message) { return flagError<FlagValues>(set, message); }

// The parser's own messages, in the set's words.
std::string unexpectedArgument(const FlagSet& set, const std::string& arg) {
  return set.wording == FlagWording::Go ? "unexpected argument " + quoteText(arg)
                                        : "多余的参数 " + quoteText(arg) + "（本程序只接受选项）";
}

std::string badSyntax(const FlagSet& set, const std::string& arg) {
  return set.wording == FlagWording::Go ? "bad flag syntax: " + arg : "选项写法有误：" + arg;
}

std::string notDefined(const FlagSet& set, const std::string& name) {
  return set.wording == FlagWording::Go ? "flag provided but not defined: -" + name : "没有这个选项：-" + name;
}

std::string needsArgument(const FlagSet& set, const std::string& name) {
  return set.wording == FlagWording::Go ? "flag needs an argument: -" + name : "选项 -" + name + " 需要一个值";
}

// Go words this error differently from its other invalid values, so only the Chinese branch can
// use invalidFlagValue.
std::string badBoolean(const FlagSet& set, const std::string& name, const std::string& value) {
  return set.wording == FlagWording::Go ? "invalid boolean value " + quoteText(value) + " for -" + name + ": parse error"
                                        : invalidFlagValue(set, name, value, "应为 true 或 false");
}

std::string badInteger(const FlagSet& set, const FlagSpec& option, const std::string& value, IntError error) {
  if (set.wording == FlagWording::Go) {
    return invalidFlagValue(set, option.name, value, error == IntError::Syntax ? "parse error" : "value out of range");
  }
  return invalidFlagValue(set, option.name, value, error == IntError::Syntax ? "不是十进制整数" : "超出范围");
}

// A bound left at the end of the int64 range counts as not set, and only the other one is named.
// With least 0, most 3600 and unit "秒", the reason reads "应在 0 到 3600 秒之间"; it is the same in both
// wordings.
std::string outOfBounds(const FlagSet& set, const FlagSpec& option, std::int64_t value) {
  constexpr auto kLeast = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMost = std::numeric_limits<std::int64_t>::max();
  const std::string unit = *option.unit ? std::string(" ") + option.unit : "";
  std::string why;
  if (option.most == kMost) {
    why = "至少 " + std::to_string(option.least) + unit;
  } else if (option.least == kLeast) {
    why = "至多 " + std::to_string(option.most) + unit;
  } else {
    why = "应在 " + std::to_string(option.least) + " 到 " + std::to_string(option.most) + (unit.empty() ? " " : unit) +
          "之间";
  }
  return invalidFlagValue(set, option.name, std::to_string(value), why);
}

}  // namespace

// Lists options in the order they have in the set, without sorting, so whoever fills the set
// decides the order.
std::string flagUsage(const FlagSet& set) {
  std::string out = set.banner;
  for (const auto& o : set.options) {
    if (o.hidden) continue;
    out += "  -";
    out += o.name;
    if (o.kind == Kind::Text) out += " string";
    if (o.kind == Kind::Integer) out += " int";
    out += "\n    \t";
    out += o.help;
    if (!o.defaultText.empty()) {
      // Go's words where the contract fixes the listing, ours elsewhere.
      out += set.wording == FlagWording::Go ? " (default " + o.defaultText + ")" : "（默认 " + o.defaultText + "）";
    }
    out += "\n";
  }
  return out + set.examples;
}

// Leaves the field alone when the option is absent, so a caller can put its default there first.
// Each overload searches only the map of its own type, so the field's type must match the option's
// kind.
bool FlagValues::take(const char* name, std::string& field) const {
  const auto it = texts.find(name);
  if (it == texts.end()) return false;
  field = it->second;
  return true;
}

bool FlagValues::take(const char* name, std::int64_t& field) const {
  const auto it = integers.find(name);
  if (it == integers.end()) return false;
  field = it->second;
  return true;
}

bool FlagValues::take(const char* name, bool& field) const {
  const auto it = booleans.find(name);
  if (it == booleans.end()) return false;
  field = it->second;
  return true;
}

bool FlagValues::given(const char* name) const {
  return texts.count(name) || integers.count(name) || booleans.count(name);
}

std::string invalidFlagValue(const FlagSet& set, std::string_view name, std::string_view value, std::string_view why) {
  const std::string quoted = quoteText(std::string(value));
  if (set.wording == FlagWording::Go) {
    return "invalid value " + quoted + " for flag -" + std::string(name) + ": " + std::string(why);
  }
  return "选项 -" + std::string(name) + " 的值 " + quoted + " 无效：" + std::string(why);
}

std::string versionLine(std::string_view program) {
  return std::string(program) + " " + buildVersion() + "（构建于 " + buildDate() + "，目标系统 " + buildOS() + "/" +
         buildArch() + "）\n";
}

// A repeated option overwrites its earlier value. Help, version and errors return at once, so
// later arguments are not examined.
FlagOutcome parseFlagSet(const FlagSet& set, const std::vector<std::string>& args) {
  FlagOutcome result;
  for (std::size_t i = 0; i < args.size();) {
    const std::string& arg = args[i];
    // A program without operands takes no other arguments: a stray one (an
    // unquoted "Ethernet 2" leaves "2") must not silently drop the options
    // after it.
    if (arg.size() < 2 || arg[0] != '-') {
      // A lone "-" also lands here, being shorter than two characters.
      if (!set.operands) return fail(set, unexpectedArgument(set, arg));
      result.config.operands.push_back(arg);
      ++i;
      continue;
    }
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options: what follows are operands, if any are taken
        // A closing "--" with nothing after it is accepted even where operands are not.
        if (!set.operands && i + 1 < args.size()) return fail(set, unexpectedArgument(set, args[i + 1]));
        for (std::size_t k = i + 1; k < args.size(); ++k) result.config.operands.push_back(args[k]);
        break;
      }
    }
    std::string name = arg.substr(dashes);
    // After the dashes are cut, "---x" leaves "-x" and "-=3" leaves "=3"; neither is a name.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail(set, badSyntax(set, arg));
    }
    // Moves on before the value is looked for, so i now indexes the argument that may hold it.
    ++i;
    bool hasValue = false;
    std::string value;
    // Splits at the first '=', so "-interface=a=b" has the value "a=b". The value is copied out
    // before resize cuts it from name.
    if (auto eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    const FlagSpec* option = findOption(set, name);
    if (!option) {
      // Checked only after the lookup, so an option the set itself defines under one of these
      // names takes precedence.
      if (name == "help" || name == "h") return {FlagOutcomeKind::Help, {}, flagUsage(set)};
      // Answered only where the program has a version line to give.
      if (name == "version" && !set.version.empty()) return {FlagOutcomeKind::Version, {}, set.version};
      return fail(set, notDefined(set, name));
    }
    if (option->kind == Kind::Boolean) {
      // A boolean never consumes the next argument: in "--json false" the "false" is an operand or
      // an error.
      std::optional<bool> b = hasValue ? parseBool(value) : std::optional<bool>(true);
      if (!b) return fail(set, badBoolean(set, name, value));
      result.config.booleans[name] = *b;
      continue;
    }
    if (!hasValue) {
      if (i == args.size()) return fail(set, needsArgument(set, name));
      // The next argument is taken whatever it looks like, so "--count -1" reads -1 as the value.
      value = args[i++];
    }
    if (option->kind == Kind::Integer) {
      std::int64_t number = 0;
      if (const IntError e = set.decimalOnly ? parseDecimal(value, number) : parseInt64(value, number);
          e != IntError::None) {
        return fail(set, badInteger(set, *option, value, e));
      }
      // Both ends are allowed; number is stored only after this check.
      if (number < option->least || number > option->most) return fail(set, outOfBounds(set, *option, number));
      result.config.integers[name] = number;
    } else {
      // texts keeps the last value while textLists keeps them all in order, so both are updated
      // together.
      result.config.texts[name] = value;
      result.config.textLists[name].push_back(value);
    }
  }
  return result;
}

}  // namespace netrouse
