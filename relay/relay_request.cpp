/*
 * Reads the parts of a request without acting on them: the path becomes a route and a target name,
 * the header or body yields a token, and a wake's body becomes a wait and a list of ports. The
 * functions share no state and check form only; whether a token is known or a target exists is
 * left to the caller. parseWakeAsk() needs the target already looked up, since its configuration
 * decides the defaults and what may be asked.
 */
#include "relay/relay_request.h"

#include "util/json_parse.h"
#include "util/text.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace netrouse {
namespace {

constexpr std::string_view kWakePrefix = "/v1/wake/";
constexpr std::string_view kTargetPrefix = "/v1/targets/";

// Leaves out "=", which may stand only at the end and is handled by bearerToken().
bool isToken68(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '+' || c == '/';
}

// A wrong method still yields the route, with methodFits false, so the caller can tell it from an
// unknown path.
RoutedRequest routed(RelayRoute route, std::string_view method, const char* wanted, std::string target = "") {
  RoutedRequest r;
  r.route = route;
  r.target = std::move(target);
  r.methodFits = method == wanted;
  r.allow = wanted;
  return r;
}

// "check": "icmp" asks for none of the TCP ports; "tcp:22" for that one,
// which the target's configuration must name.
tl::expected<std::vector<std::uint16_t>, std::string> askedCheck(const Json& value, const RelayTarget& target) {
  if (!value.is_string()) return tl::unexpected(std::string("check 应为字符串：\"icmp\" 或 \"tcp:端口\""));
  const std::string text = value.get<std::string>();
  if (text == "icmp") return std::vector<std::uint16_t>{};
  if (text.rfind("tcp:", 0) == 0) {
    // Compares text instead of parsing a number, so "tcp:022" and "tcp:22x" do not match port 22.
    for (auto port : target.checkTcp) {
      if (text == "tcp:" + std::to_string(port)) return std::vector<std::uint16_t>{port};
    }
  }
  std::string configured = "icmp";
  for (auto port : target.checkTcp) configured += "、tcp:" + std::to_string(port);
  return tl::unexpected("目标 " + target.name + " 只能用配置中的检查：" + configured);
}

}  // namespace

RoutedRequest routeRequest(std::string_view method, std::string_view target) {
  if (target == "/") return routed(RelayRoute::Page, method, "GET");
  if (target == "/relay.js") return routed(RelayRoute::PageScript, method, "GET");
  if (target == "/relay.css") return routed(RelayRoute::PageStyle, method, "GET");
  if (target == "/v1/targets") return routed(RelayRoute::ListTargets, method, "GET");
  // The name's own characters exclude "/", "%", "?" and the like, so
  // nothing after the prefix is read as anything but a name.
  const auto named = [&](std::string_view prefix) -> std::optional<std::string> {
    // For a path shorter than the prefix, substr gives what there is and the comparison fails, so
    // the cut on the next line stays in range.
    if (target.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string name(target.substr(prefix.size()));
    if (!isRelayName(name)) return std::nullopt;
    return name;
  };
  if (auto name = named(kTargetPrefix)) return routed(RelayRoute::ShowTarget, method, "GET", *name);
  if (auto name = named(kWakePrefix)) return routed(RelayRoute::Wake, method, "POST", *name);
  return RoutedRequest{};
}

bool needsToken(RelayRoute route) {
  return route == RelayRoute::ListTargets || route == RelayRoute::ShowTarget || route == RelayRoute::Wake;
}

// The result is a view into the argument and must not outlive it.
std::optional<std::string_view> bearerToken(std::string_view authorization) {
  const std::size_t space = authorization.find(' ');
  // "bearer" has six letters, so the first space must be at index 6. "Basic x" has it at 5, and
  // "Bearer" alone has none.
  if (space != 6 || !startsWithFold(authorization, 0, "bearer")) {
    return std::nullopt;
  }
  std::string_view token = authorization.substr(space);
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.remove_suffix(1);
  // Token characters first, then "=" padding, and i must reach the end: "abc==" gets to 5 of 5,
  // while "a=b" stops at 2 of 3. The test on the first character below refuses a token of padding
  // alone.
  std::size_t i = 0;
  while (i < token.size() && isToken68(token[i])) ++i;
  while (i < token.size() && token[i] == '=') ++i;
  if (token.empty() || i != token.size() || token.front() == '=') return std::nullopt;
  return token;
}

// Every fault gives nothing instead of an error; the body's other members are judged later by
// parseWakeAsk(). A body without a quote cannot hold the member, so it is not parsed.
std::optional<std::string> bodyToken(std::string_view body) {
  if (!isValidUtf8(body) || body.find('"') == std::string_view::npos) return std::nullopt;
  const auto doc = parseJSON(body);
  if (!doc || !doc->is_object()) return std::nullopt;
  const auto it = doc->find("token");
  if (it == doc->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

tl::expected<WakeAsk, std::string> parseWakeAsk(std::string_view body, const RelayTarget& target,
                                                const RelayLimits& limits) {
  WakeAsk ask;
  // The defaults stand unless the body replaces them. A default wait above the maximum is cut to
  // it: 300 with a maximum of 120 gives 120.
  ask.checkTcp = target.checkTcp;
  // Without an address nothing can be watched: the default is not to wait.
  ask.waitSeconds = target.ip ? std::min(limits.defaultWaitSeconds, limits.maxWaitSeconds) : 0;
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return ask;
  if (!isValidUtf8(body)) return tl::unexpected(std::string("请求的内容不是 UTF-8"));
  // JSON has no control characters outside its white space; a NUL would
  // end the text early for some readers and not for others.
  for (unsigned char c : body) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return tl::unexpected(std::string("请求的内容不是 JSON"));
  }
  const auto parsed = parseJSON(body);
  if (!parsed) return tl::unexpected(std::string("请求的内容不是 JSON"));
  const Json& doc = *parsed;
  if (!doc.is_object()) return tl::unexpected(std::string("请求的内容应为 JSON 对象"));
  for (const auto& [key, value] : doc.items()) {
    if (key == "wait") {
      // The type is tested before the value is read, so 1.5 and "10" are refused instead of
      // converted.
      if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
          value.get<std::int64_t>() > limits.maxWaitSeconds) {
        return tl::unexpected("wait 应为 0 到 " + std::to_string(limits.maxWaitSeconds) + " 的整数（秒）");
      }
      ask.waitSeconds = value.get<std::int64_t>();
    } else if (key == "token") {
      continue;  // read by bodyToken, before the request was let in
    } else if (key == "check") {
      auto ports = askedCheck(value, target);
      if (!ports) return tl::unexpected(ports.error());
      // Replaces the configured ports, it does not add to them; for "icmp" the list becomes empty.
      ask.checkTcp = *ports;
    } else {
      // The key is the client's own text, so it is shortened and quoted before it goes into the
      // message.
      return tl::unexpected("请求中不能有 " + quoteText(cutToWidth(key, 40)) +
                            "：只能有 wait 与 check；MAC、地址与端口只来自中继的配置");
    }
  }
  // Checked after the loop, so the order of members does not matter. An explicit wait of 0 is
  // accepted without an address.
  if (ask.waitSeconds > 0 && !target.ip) {
    return tl::unexpected("目标 " + target.name + " 的配置中没有 ip，无法等待它应答");
  }
  return ask;
}

}  // namespace netrouse
