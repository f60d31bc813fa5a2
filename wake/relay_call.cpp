/*
 * Asks a relay over HTTP for a wake and turns its answer into printed output and an exit status.
 * The --via text is parsed into scheme, host and port, a token is taken from a file or the
 * environment, and one POST carries the token and the wait. The body of a usable answer goes
 * through readRelayReply, and the run it yields is printed with the shared report code. Failures
 * before that point go through one lambda, which writes the message and hands back the exit
 * status.
 */
#include "wake/relay_call.h"

#include "render/json_line.h"
#include "util/address.h"
#include "util/json_parse.h"
#include "util/read_error_text.h"
#include "util/unicode.h"
#include "wake/relay_reply.h"
#include "wake/wake_report.h"

namespace netrouse {
namespace {

// A token file is a line; anything longer is not one.
constexpr std::size_t kTokenFileLimit = 4096;
// Beyond the wait itself: the packets, the check before them, the network.
constexpr std::chrono::seconds kCallMargin{30};

std::string urlText(const RelayUrl& url) {
  const bool v6 = url.host.find(':') != std::string::npos;
  return std::string(url.tls ? "https://" : "http://") + (v6 ? "[" + url.host + "]" : url.host) + ":" +
         std::to_string(url.port);
}

tl::expected<std::string, std::string> tokenFor(const WakeConfig& config, const WakeSystem& system) {
  std::string token;
  // A token file wins outright: when it is named but blank, the environment is not consulted and
  // the empty token is refused below.
  if (!config.tokenFile.empty()) {
    const auto text = system.readFile(config.tokenFile, kTokenFileLimit);
    if (!text) return tl::unexpected("无法读取令牌文件 " + quoteText(config.tokenFile) + "：" + readErrorText(text.error()));
    token = std::string(trimSpace(*text));
  } else if (system.environment) {
    token = std::string(trimSpace(system.environment(kRelayTokenVariable).value_or("")));
  }
  if (token.empty()) {
    return tl::unexpected(std::string("--via 需要令牌：用 --token-file 给出令牌文件，或设置环境变量 ") +
                          kRelayTokenVariable);
  }
  if (token.find_first_of(" \t\r\n") != std::string::npos) return tl::unexpected(std::string("令牌中不能有空白或换行"));
  return token;
}

// The token in the body: it goes only once the relay's key is the pinned
// one, on every system (see sys/https_client.h).
std::string bodyFor(const WakeConfig& config, const std::string& token) {
  JsonLine body;
  body.text("token", token).integer("wait", config.waitSeconds);
  if (!config.checkTcp.empty()) body.text("check", "tcp:" + std::to_string(config.checkTcp.front()));
  return body.str();
}

// The message of a relay's refusal: its words where it gave some.
std::string refusalText(const HttpsAnswer& answer) {
  std::string text = "中继拒绝了请求（HTTP " + std::to_string(answer.status);
  // A body that is not a JSON object, or whose members are not strings, adds nothing and leaves
  // just the status. Text is cut before it is escaped, so the cut cannot split an escape.
  const auto doc = parseJSON(answer.body);
  if (doc && doc->is_object() && doc->contains("error") && (*doc)["error"].is_string()) {
    text += "，" + escapeControls(cutToWidth((*doc)["error"].get<std::string>(), 40));
  }
  text += "）";
  if (doc && doc->is_object() && doc->contains("message") && (*doc)["message"].is_string()) {
    text += "：" + escapeControls(cutToWidth((*doc)["message"].get<std::string>(), 300));
  }
  if (!answer.retryAfter.empty()) text += "；" + escapeControls(cutToWidth(answer.retryAfter, 20)) + " 秒后可以再试";
  return text;
}

std::string failureText(const HttpsFailure& f, const RelayUrl& url) {
  const std::string at = urlText(url);
  switch (f.problem) {
    case HttpsProblem::Address: return "找不到中继 " + at + "：" + f.text;
    case HttpsProblem::Connect: return "连不上中继 " + at + "：" + f.text;
    case HttpsProblem::Tls: return "与中继 " + at + " 的 TLS 握手失败：" + f.text;
    case HttpsProblem::Certificate:
      return "中继 " + at + " 的证书不被系统信任：" + f.text + "。自签名证书请用 --pin 给出它的公钥指纹（在中继上运行 netrouse-relay pin）";
    case HttpsProblem::PinMismatch:
      return "中继 " + at + " 的公钥（" + f.seenPin + "）不是 --pin 给出的那个：令牌没有发出";
    case HttpsProblem::TimedOut: return "中继 " + at + " 没有在时限内回答";
    case HttpsProblem::Protocol: return "中继 " + at + " 的回答无法读取：" + f.text;
  }
  return f.text;
}

}  // namespace

tl::expected<RelayUrl, std::string> parseRelayUrl(std::string_view text) {
  RelayUrl url;
  std::string_view rest;
  if (text.substr(0, 8) == "https://") {
    rest = text.substr(8);
  } else if (text.substr(0, 7) == "http://") {
    url.tls = false;
    url.port = 80;
    rest = text.substr(7);
  } else {
    return tl::unexpected(std::string("应为 https://主机:端口"));
  }
  // One trailing slash is forgiven; a second one, or a path, query or user part, fails the next
  // check.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty() || rest.find_first_of("/?#@ \t") != std::string_view::npos) {
    return tl::unexpected(std::string("应为 https://主机:端口，不带路径"));
  }
  std::string_view port;
  // Brackets mark an IPv6 host, whose own colons would hide the port: "[fd00::1]:8443" closes at
  // index 8, giving host "fd00::1" and port "8443".
  if (rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return tl::unexpected(std::string("IPv6 地址缺少 ]"));
    url.host = std::string(rest.substr(1, close - 1));
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') return tl::unexpected(std::string("] 之后应为 :端口"));
      port = rest.substr(close + 2);
    }
  } else {
    // Without a colon the whole text is the host and the scheme's default port stays. An
    // unbracketed "fe80::1" is split at its last colon into host "fe80:", which is refused below
    // as no address.
    const std::size_t colon = rest.rfind(':');
    url.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) port = rest.substr(colon + 1);
  }
  if (url.host.empty()) return tl::unexpected(std::string("缺少主机"));
  if (url.host.find(':') != std::string::npos && !parseIP(url.host)) return tl::unexpected(std::string("主机不是地址"));
  // The test of the last character tells "host:" from "host": both leave the port empty, but the
  // former is an error, not a request for the default.
  if (!port.empty() || (rest.back() == ':')) {
    // The length and digit tests come before std::stoi, which would throw on an empty or
    // non-numeric text or on a number too large for int.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoi(std::string(port)) < 1 || std::stoi(std::string(port)) > 65535) {
      return tl::unexpected(std::string("端口应为 1 到 65535"));
    }
    url.port = static_cast<std::uint16_t>(std::stoi(std::string(port)));
  }
  if (!url.tls && !isLoopbackHost(url.host)) {
    return tl::unexpected(std::string("http:// 只能用于本机回环地址：令牌不能以明文经过网络，请用 https://"));
  }
  return url;
}

int wakeViaRelay(const WakeConfig& config, const WakeSystem& system) {
  const auto url = parseRelayUrl(config.via);
  // Needs at least one target; the first is the one asked for.
  const std::string& target = config.targets.front();
  // Works even when the URL failed to parse, naming the raw --via text instead. With unknown set,
  // the document leaves out sent and result. A document that cannot be written overrides the
  // status with ReportNotWritten.
  const auto say = [&](int status, const std::string& text, bool unknown = false) {
    system.err("netrouse-wake: " + text + "\n");
    if (!config.json) return status;
    JsonLine doc;
    doc.text("via", url ? urlText(*url) : config.via).text("target", target);
    // Whether the relay sent anything is unknown when its answer is.
    if (!unknown) doc.raw("sent", "[]").text("result", wakeResultWord(WakeResult::NotSent));
    doc.text("error", text);
    const std::string failed = system.out(doc.str() + "\n");
    return failed.empty() ? status : WakeExit::ReportNotWritten;
  };
  if (!url) return say(WakeExit::UsageError, "--via " + quoteText(config.via) + "：" + url.error());
  const auto token = tokenFor(config, system);
  if (!token) return say(WakeExit::UsageError, token.error());

  HttpsCall call;
  call.method = "POST";
  call.host = url->host;
  call.port = url->port;
  call.tls = url->tls;
  call.path = "/v1/wake/" + target;
  call.body = bodyFor(config, *token);
  call.pin = config.pin;
  // A wait of 60 seconds gives the call 90, so the relay can finish watching before the client
  // gives up.
  call.timeout = std::chrono::seconds(config.waitSeconds) + kCallMargin;
  const auto answer = system.https(call);
  if (!answer) {
    // Once the request went out, whether the relay acted is not known.
    return answer.error().requestSent ? say(WakeExit::RelayUnknown, failureText(answer.error(), *url), true)
                                      : say(WakeExit::NothingSent, failureText(answer.error(), *url));
  }
  // A 500 is read like a 200: when its body is a run with an error, that text is reported, and
  // when it is no run at all, the outcome counts as unknown rather than as nothing sent.
  if (answer->status != 200 && answer->status != 500) return say(WakeExit::NothingSent, refusalText(*answer));
  const auto reply = readRelayReply(answer->body);
  if (!reply) return say(WakeExit::RelayUnknown, "中继 " + urlText(*url) + " 的回答无法读取：" + reply.error(), true);
  if (!reply->error.empty()) return say(WakeExit::NothingSent, "中继没有发出魔术包：" + escapeControls(reply->error));
  std::string text;
  if (config.json) {
    JsonLine doc;
    doc.text("via", urlText(*url)).text("target", target).optText("address", reply->address);
    addWakeMembers(doc, reply->run);
    text = doc.str() + "\n";
  } else {
    text = "经中继 " + urlText(*url) + " 唤醒 " + target + (reply->address.empty() ? "" : "（" + reply->address + "）") +
           ":\n" + wakeText(reply->run);
  }
  const std::string failed = system.out(text);
  if (!failed.empty()) {
    system.err("netrouse-wake: 报告没有完整写出：" + failed + "\n");
    return WakeExit::ReportNotWritten;
  }
  return wakeExitStatus(reply->run);
}

}  // namespace netrouse
