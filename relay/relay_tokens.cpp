/*
 * Turns the token file into RelayToken entries and back, and decides which token a client
 * presented and what it may wake. Parsing is all or nothing: the first bad line ends it with a
 * message that starts with file and line number, so a caller never gets part of a list. At a
 * request, tokenFor finds the entry by digest and mayWake then checks the target against it.
 */
#include "relay/relay_tokens.h"

#include "relay/relay_config.h"
#include "util/byte_text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

constexpr std::string_view kDigestPrefix = "sha256:";

// Runs of spaces and tabs separate fields, so no field is empty. The views point into the line and
// live only as long as its text.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::string tokenText(const Bytes& random) { return std::string(kTokenPrefix) + base64UrlText(random); }

tl::expected<std::vector<RelayToken>, std::string> parseTokenFile(std::string_view text, const std::string& file) {
  std::vector<RelayToken> tokens;
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimSpace(text.substr(start, end - start));
    start = end + 1;
    // Counted before blank lines and comments are skipped, so the number in a message matches what
    // an editor shows.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::string at = file + ":" + std::to_string(number) + ": ";
    const auto parts = fields(line);
    if (parts.size() != 3) return tl::unexpected(at + "应为 名称 sha256:摘要 目标");
    RelayToken token;
    token.name = std::string(parts[0]);
    if (!isRelayName(token.name)) return tl::unexpected(at + "令牌名称 " + quoteText(token.name) + " 无效");
    for (const auto& t : tokens) {
      if (t.name == token.name) return tl::unexpected(at + "令牌 " + token.name + " 出现了两次");
    }
    // The prefix must match exactly, while the hex digits may be in either case. A text shorter
    // than the prefix simply compares unequal, as substr stops at the end.
    const auto digest = parts[1].substr(0, kDigestPrefix.size()) == kDigestPrefix
                            ? bytesOfHex(parts[1].substr(kDigestPrefix.size()), HexLetters::EitherCase)
                            : std::nullopt;
    if (!digest || digest->size() != 32) return tl::unexpected(at + "摘要应为 sha256: 加 64 个十六进制数字");
    token.digest = *digest;
    if (parts[2] == "*") {
      token.allTargets = true;
    } else {
      std::size_t from = 0;
      // With <= a trailing comma is caught: \"nas,\" has length 4, the second round starts at 4
      // and finds an empty name, which is refused. For \"nas\" the next start is 4, past its
      // length 3, and the loop ends.
      while (from <= parts[2].size()) {
        const std::size_t comma = std::min(parts[2].find(',', from), parts[2].size());
        const std::string name(parts[2].substr(from, comma - from));
        if (!isRelayName(name)) return tl::unexpected(at + "目标名称 " + quoteText(name) + " 无效");
        token.targets.push_back(name);
        from = comma + 1;
      }
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// A token without allTargets needs at least one target here, since parseTokenFile insists on a
// third field.
std::string tokenFileText(const std::vector<RelayToken>& tokens) {
  std::string text =
      "# netrouse-relay 的令牌：名称、令牌的 SHA-256、可以唤醒的目标（* 为全部）。\n"
      "# 用 netrouse-relay token add / revoke 修改；令牌本身不保存在任何地方。\n";
  for (const auto& t : tokens) {
    text += t.name + " " + std::string(kDigestPrefix) + hexText(t.digest) + " ";
    if (t.allTargets) {
      text += "*";
    } else {
      for (std::size_t i = 0; i < t.targets.size(); ++i) text += (i ? "," : "") + t.targets[i];
    }
    text += "\n";
  }
  return text;
}

const RelayToken* tokenFor(const std::vector<RelayToken>& tokens, std::string_view presented) {
  const Bytes digest = sha256(presented);
  // The first match wins, as names are checked for duplicates but digests are not. The pointer
  // leads into the caller's vector and is good only while that is unchanged.
  const RelayToken* found = nullptr;
  for (const auto& t : tokens) {
    // No early exit: each entry costs the same.
    if (sameBytes(t.digest, digest) && !found) found = &t;
  }
  return found;
}

// Names are compared exactly. With allTargets the answer is yes even for a name that is not
// configured, so whether the target exists is a separate question.
bool mayWake(const RelayToken& token, std::string_view target) {
  if (token.allTargets) return true;
  for (const auto& t : token.targets) {
    if (t == target) return true;
  }
  return false;
}

}  // namespace netrouse
