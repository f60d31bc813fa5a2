/*
 * Turns the arguments into a command, runs it and returns the exit status. runRelay() parses first
 * and settles help, version and usage errors itself; a valid line then goes to one function per
 * command. The token and pin commands each load the configuration first, since the token file and
 * the TLS identity are found through it. Results go to standard output through writeWhole(), and
 * messages for people go to standard error, so a script can read the output alone.
 */
#include "relay/relay_program.h"

#include "relay/relay_files.h"
#include "relay/relay_serve.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

using Kind = FlagSpec::Kind;

// Built once, at the first call, and used for both parsing and the usage text, so the two work
// from the same flags.
const FlagSet& relayFlags() {
  static const FlagSet set = [] {
    FlagSet s{
        {
            {"config", Kind::Text, "配置文件", kDefaultRelayConfig},
            {"targets", Kind::Text, "token add：这个令牌可以唤醒的目标，逗号分隔；不给出时为全部目标"},
        },
        "Netrouse 中继 - 在目标所在的网段上替经过认证的客户端唤醒配置中的机器，并确认它已开机\n\n用法:\n"
        "  netrouse-relay [--config 文件] serve                      运行服务（HTTPS）\n"
        "  netrouse-relay [--config 文件] pin                        显示 TLS 公钥指纹（curl --pinnedpubkey 的格式）\n"
        "  netrouse-relay [--config 文件] token add 名称 [--targets a,b]  新建令牌，只显示这一次\n"
        "  netrouse-relay [--config 文件] token list                 列出令牌的名称与目标\n"
        "  netrouse-relay [--config 文件] token revoke 名称          吊销令牌（运行中的服务在 SIGHUP 后生效）\n\n",
        "\n示例:\n  sudo netrouse-relay token add phone --targets nas\n  sudo netrouse-relay pin\n"
        "\n退出码: 0 完成（serve：收到 SIGTERM 后结束）；1 文件、配置、令牌或网络的错误；2 命令行错误\n"};
    s.operands = true;
    s.decimalOnly = true;
    s.version = versionLine("netrouse-relay");
    return s;
  }();
  return set;
}

// A short write must reach the exit status: callers turn false into Failed, so a script does not
// take cut output for a whole result.
bool writeWhole(const RelaySystem& system, std::string_view text) {
  const std::string failed = system.out(text);
  if (failed.empty()) return true;
  system.err("netrouse-relay: 输出没有完整写出：" + failed + "\n");
  return false;
}

int fail(const RelaySystem& system, const std::string& text) {
  system.err("netrouse-relay: " + text + "\n");
  return RelayExit::Failed;
}

// The checks run from the configuration to the token file, and nothing is written until the
// targets exist, the name is free and the random bytes are there. A failure before saveTokens()
// therefore leaves the token file as it was.
int addToken(const RelayCommandLine& line, const RelaySystem& system) {
  const auto config = loadRelayConfig(line.config);
  if (!config) return fail(system, config.error());
  // With --targets nas,pc and only nas configured, the command stops at pc. Without --targets the
  // list is empty and the loop passes.
  for (const auto& t : line.targets) {
    if (!config->target(t)) return fail(system, "配置 " + line.config + " 中没有目标 " + t);
  }
  auto tokens = loadTokens(*config);
  if (!tokens) return fail(system, tokens.error());
  // Names must be unique because revokeToken() finds tokens by name alone and erases every match.
  for (const auto& t : *tokens) {
    if (t.name == line.name) return fail(system, "已有名为 " + line.name + " 的令牌；要换新的，先 token revoke " + line.name);
  }
  const auto random = randomBytes(kTokenRandomBytes);
  if (!random) return fail(system, random.error());
  const std::string token = tokenText(*random);
  // The entry holds only the hash. The token's text lives in the local variable and the output, so
  // it cannot be shown again later.
  RelayToken entry{line.name, sha256(token), line.allTargets, line.targets};
  tokens->push_back(entry);
  // Saved before it is shown, so a token that someone reads is already in the file.
  if (auto saved = saveTokens(*config, *tokens); !saved) return fail(system, saved.error());
  // Only the token on standard output, for a script to take; the words
  // around it on standard error.
  system.err("令牌 " + line.name + "（可以唤醒：" + (line.allTargets ? std::string("全部目标") : [&] {
               std::string names;
               for (const auto& t : line.targets) names += (names.empty() ? "" : "、") + t;
               return names;
             }()) + "）。它只显示这一次，中继只保存它的 SHA-256：\n");
  if (!writeWhole(system, token + "\n")) {
    // A token no one saw would be a key in no one's hands: take it back.
    tokens->pop_back();
    // The entry taken off was the last one pushed, so this writes back the list as it was read.
    // The exit status is Failed whatever this save returns.
    static_cast<void>(saveTokens(*config, *tokens));
    return RelayExit::Failed;
  }
  system.err("运行中的中继在 systemctl reload netrouse-relay（SIGHUP）后接受它。\n");
  return RelayExit::Done;
}

// Prints one line per token, the name, a space and the targets, and never the hash. The text is
// gathered first and written in one call.
int listTokens(const RelayCommandLine& line, const RelaySystem& system) {
  const auto config = loadRelayConfig(line.config);
  if (!config) return fail(system, config.error());
  const auto tokens = loadTokens(*config);
  if (!tokens) return fail(system, tokens.error());
  std::string text;
  for (const auto& t : *tokens) {
    // A token for all targets shows "*"; one limited to nas and pc shows "nas,pc", as the comma
    // goes in only once something stands before it.
    std::string targets = t.allTargets ? "*" : "";
    for (const auto& name : t.targets) targets += (targets.empty() ? "" : ",") + name;
    text += t.name + " " + targets + "\n";
  }
  // The hint goes to standard error, so a script sees empty output for an empty list, and the
  // command still succeeds.
  if (tokens->empty()) system.err("还没有令牌：用 netrouse-relay token add 名称 新建\n");
  return writeWhole(system, text) ? RelayExit::Done : RelayExit::Failed;
}

int revokeToken(const RelayCommandLine& line, const RelaySystem& system) {
  const auto config = loadRelayConfig(line.config);
  if (!config) return fail(system, config.error());
  auto tokens = loadTokens(*config);
  if (!tokens) return fail(system, tokens.error());
  // An unchanged size after the erase means that no token had the name. The command then fails
  // without rewriting the file.
  const auto before = tokens->size();
  std::erase_if(*tokens, [&](const RelayToken& t) { return t.name == line.name; });
  if (tokens->size() == before) return fail(system, "没有名为 " + line.name + " 的令牌");
  if (auto saved = saveTokens(*config, *tokens); !saved) return fail(system, saved.error());
  system.err("令牌 " + line.name + " 已吊销；运行中的中继在 systemctl reload netrouse-relay（SIGHUP）后不再接受它。\n");
  return RelayExit::Done;
}

// Reads the same identity that serving uses, so the pin can be shown before the relay has ever
// run. This may create the self-signed pair on disk.
int showPin(const RelayCommandLine& line, const RelaySystem& system) {
  const auto config = loadRelayConfig(line.config);
  if (!config) return fail(system, config.error());
  // Must come before loadIdentity(), which could otherwise make a key pair for a relay that does
  // not use TLS.
  if (!config->tls) return fail(system, "配置中 tls = off：中继不用 TLS，没有公钥指纹");
  const auto identity = loadIdentity(*config, system.hostName());
  if (!identity) return fail(system, identity.error());
  const auto pin = publicKeyPin(identity->certificatePem);
  if (!pin) return fail(system, pin.error());
  return writeWhole(system, *pin + "\n") ? RelayExit::Done : RelayExit::Failed;
}

}  // namespace

std::string relayUsage() { return flagUsage(relayFlags()); }

// Checks the whole line before any command runs: first the flags, then the command words and their
// number, then the flags that depend on the command. Every refusal made here goes through wrong(),
// which gives it the same form.
CommandLine<RelayCommandLine> parseRelayArgs(const std::vector<std::string>& args) {
  const FlagSet& set = relayFlags();
  const FlagOutcome o = parseFlagSet(set, args);
  if (o.kind != FlagOutcomeKind::Ok) return passOn<RelayCommandLine>(o);
  const FlagValues& v = o.config;
  CommandLine<RelayCommandLine> out;
  RelayCommandLine& line = out.config;
  v.take("config", line.config);
  const auto& words = v.operands;
  const auto wrong = [&](const std::string& text) { return flagError<RelayCommandLine>(set, text); };
  if (words.empty()) return wrong("需要一个命令：serve、pin 或 token");
  const std::string& command = words[0];
  if (command == "serve" || command == "pin") {
    if (words.size() != 1) return wrong(command + " 之后不需要别的参数");
    line.command = command == "serve" ? RelayCommand::Serve : RelayCommand::Pin;
  } else if (command == "token") {
    // A bare "token" leaves this empty, which matches no subcommand and ends in the message that
    // lists them.
    const std::string sub = words.size() > 1 ? words[1] : "";
    if (sub == "list") {
      if (words.size() != 2) return wrong("token list 之后不需要别的参数");
      line.command = RelayCommand::TokenList;
    } else if (sub == "add" || sub == "revoke") {
      if (words.size() != 3) return wrong("token " + sub + " 需要一个令牌名称");
      line.command = sub == "add" ? RelayCommand::TokenAdd : RelayCommand::TokenRevoke;
      line.name = words[2];
      // Checked for revoke as well as add, so a name that could not have been added is a usage
      // error (2) and not a missing token (1).
      if (!isRelayName(line.name)) {
        return wrong("令牌名称 " + quoteText(line.name) + " 只能由字母、数字和 . _ - 组成（至多 64 个）");
      }
    } else {
      return wrong("token 之后应为 add、list 或 revoke");
    }
  } else {
    return wrong("未知的命令 " + quoteText(command) + "（serve、pin 或 token）");
  }
  std::string targets;
  // Without the flag allTargets keeps its default of true. With it the token is limited, so a list
  // without names is refused: such a token could wake nothing.
  if (v.take("targets", targets)) {
    if (line.command != RelayCommand::TokenAdd) return wrong("--targets 只用于 token add");
    line.targets = commaList(targets);
    if (line.targets.empty()) return wrong("--targets 需要至少一个目标名称");
    line.allTargets = false;
  }
  if (line.config.empty()) return wrong("--config 需要文件名");
  return out;
}

// Help is written to standard error and its write is not checked; the version goes to standard
// output, where a failed write gives Failed.
int runRelay(const std::vector<std::string>& args, const RelaySystem& system) {
  const auto parsed = parseRelayArgs(args);
  switch (parsed.kind) {
    case FlagOutcomeKind::Ok: break;
    case FlagOutcomeKind::Help: system.err(parsed.text); return RelayExit::Done;
    case FlagOutcomeKind::Version: return writeWhole(system, parsed.text) ? RelayExit::Done : RelayExit::Failed;
    case FlagOutcomeKind::Error: system.err(parsed.text); return RelayExit::UsageError;
  }
  const RelayCommandLine& line = parsed.config;
  switch (line.command) {
    case RelayCommand::Serve: return serveRelay(line.config, system);
    case RelayCommand::Pin: return showPin(line, system);
    case RelayCommand::TokenAdd: return addToken(line, system);
    case RelayCommand::TokenList: return listTokens(line, system);
    case RelayCommand::TokenRevoke: return revokeToken(line, system);
  }
  // Each RelayCommand has returned above; this line covers only a value outside the enum.
  return RelayExit::UsageError;
}

}  // namespace netrouse
