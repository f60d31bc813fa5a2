#include "collect/windows/tool_text.h"

#include <algorithm>

#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {

std::optional<std::string_view> separatedValue(std::string_view text, std::size_t pos,
                                               bool (*inValue)(char)) {
  const std::size_t n = text.size();
  if (pos > n) return std::nullopt;
  auto spaceRunEnd = [&](std::size_t i) {
    while (i < n && isPatternSpace(text[i])) ++i;
    return i;
  };
  auto valueFrom = [&](std::size_t i) {
    std::size_t e = i;
    while (e < n && inValue(text[e])) ++e;
    return text.substr(i, e - i);
  };
  const std::size_t p1 = spaceRunEnd(pos);
  // Greedy first: the whole run of white space, then the colon.
  if (p1 < n && text[p1] == ':') {
    const std::size_t p2 = spaceRunEnd(p1 + 1);
    if (p2 < n && inValue(text[p2])) return valueFrom(p2);
  }
  // Else one blank of the run is the separator, and the value starts
  // right after the run.
  const bool blank = text.substr(pos, p1 - pos).find(' ') != std::string_view::npos;
  if (blank && p1 < n && inValue(text[p1])) return valueFrom(p1);
  return std::nullopt;
}

bool isUnsupported(std::string_view value) {
  const std::string t = toLower(trimSpace(value));
  return t.find("unsupported") != std::string::npos ||
         t.find("not supported") != std::string::npos || t == "notpresent" ||
         t.find("不支持") != std::string::npos;  // as Chinese drivers show it
}

bool isDisabled(std::string_view value) {
  const std::string t = toLower(trimSpace(value));
  for (const char* no : {"disabled", "disable", "false", "no", "0", "已禁用", "禁用", "关闭"}) {
    if (t == no) return true;
  }
  return false;
}

bool isEnabled(std::string_view value) {
  const std::string t = toLower(trimSpace(value));
  // Chinese drivers show 已启用, 启用 or 开启.
  for (const char* yes : {"enabled", "enable", "true", "yes", "1", "已启用", "启用", "开启"}) {
    if (t == yes) return true;
  }
  // "enabled" anywhere, unless negated: "Not enabled", "not-enabled" and
  // "notenabled" are not on.
  for (std::size_t at = t.find("enabled"); at != std::string::npos; at = t.find("enabled", at + 1)) {
    std::size_t before = at;
    while (before > 0 && (t[before - 1] == ' ' || t[before - 1] == '-' || t[before - 1] == '_' ||
                          t[before - 1] == '\t')) {
      --before;
    }
    if (before < 3 || t.compare(before - 3, 3, "not") != 0) return true;
  }
  return false;
}

}  // namespace netrouse
