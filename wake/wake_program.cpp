#include "wake/wake_program.h"

#include <algorithm>

#include "render/json_line.h"
#include "util/read_error_text.h"
#include "util/unicode.h"
#include "wake/hosts.h"
#include "wake/relay_call.h"
#include "wake/wake_report.h"
#include "wake/wake_run.h"

namespace netrouse {
namespace {

// Far above any ethers file a person keeps; a bound on a mistaken path.
constexpr std::size_t kEthersLimit = 16 << 20;

// The ethers entries, read only when a target is a name.
tl::expected<std::vector<EthersEntry>, std::string> ethersFor(const WakeConfig& config, const WakeSystem& system) {
  if (!namesAnyHost(config.targets)) return std::vector<EthersEntry>{};
  const std::string path = config.ethersFile.empty() ? system.systemEthers : config.ethersFile;
  if (path.empty()) {
    return tl::unexpected(std::string("Windows 没有标准的 ethers 文件：按名称指定目标时请用 --ethers 给出文件"));
  }
  auto text = system.readFile(path, kEthersLimit);
  if (!text && text.error().problem == ReadProblem::Missing && config.ethersFile.empty()) {
    // No ethers file where none was asked for: the target is the mistake.
    const auto name = std::find_if(config.targets.begin(), config.targets.end(),
                                   [](const std::string& t) { return !normalizeMAC(t); });
    return tl::unexpected("目标 " + quoteText(*name) + " 不是 MAC 地址，也没有 " + path + " 可以按名称查找");
  }
  if (!text) return tl::unexpected("无法读取 ethers 文件 " + quoteText(path) + "：" + readErrorText(text.error()));
  return parseEthers(*text);
}

// Standard output takes the text whole, or standard error says why not
// (and the run ends with WakeExit::ReportNotWritten, whatever it found).
bool writeWhole(const WakeSystem& system, std::string_view text) {
  const std::string failed = system.out(text);
  if (failed.empty()) return true;
  system.err("netrouse-wake: 报告没有完整写出：" + failed + "\n");
  return false;
}

// The report, and the status.
// `sentShown`: the text of what was sent went out before the wait.
int report(const WakeRun& run, const WakeConfig& config, const WakeSystem& system, bool sentShown = false) {
  const std::string text = config.json ? wakeJSON(run) : sentShown ? wakeResultText(run) : wakeText(run);
  return writeWhole(system, text) ? wakeExitStatus(run) : WakeExit::ReportNotWritten;
}

}  // namespace

int runWake(const std::vector<std::string>& args, const WakeSystem& system) {
  const CommandLine<WakeConfig> parsed = parseWakeArgs(args, system.windows);
  switch (parsed.kind) {
    case FlagOutcomeKind::Ok: break;
    // The usage on standard error, as the other programs print theirs.
    case FlagOutcomeKind::Help: system.err(parsed.text); return WakeExit::Sent;
    case FlagOutcomeKind::Version: return writeWhole(system, parsed.text) ? WakeExit::Sent : WakeExit::ReportNotWritten;
    case FlagOutcomeKind::Error: system.err(parsed.text); return WakeExit::UsageError;
  }
  WakeConfig config = parsed.config;
  if (!config.via.empty()) return wakeViaRelay(config, system);
  // A run that ends before sending still gives --json its one document.
  auto fail = [&](int status, const std::string& text) {
    system.err("netrouse-wake: " + text + "\n");
    if (!config.json) return status;
    JsonLine doc;
    doc.raw("sent", "[]").text("result", wakeResultWord(WakeResult::NotSent)).text("error", text);
    return writeWhole(system, doc.str() + "\n") ? status : WakeExit::ReportNotWritten;
  };

  const auto ethers = ethersFor(config, system);
  if (!ethers) return fail(WakeExit::UsageError, ethers.error());
  const auto targets = resolveTargets(config.targets, *ethers);
  if (!targets) return fail(WakeExit::UsageError, targets.error());
  if (config.waitSeconds > 0 && !config.ip) {
    // --wait for a target named without --ip: its address from the hosts file.
    const std::string& name = config.targets.front();
    const auto hosts = system.hostsFile.empty() ? tl::expected<std::string, ReadError>(tl::unexpected(ReadError{}))
                                                 : system.readFile(system.hostsFile, kEthersLimit);
    const auto address = hosts ? hostsAddress(*hosts, name) : std::nullopt;
    if (!address) {
      return fail(WakeExit::UsageError, "--wait 需要目标的 IPv4 地址：" + quoteText(name) + " 不在 " +
                                   (system.hostsFile.empty() ? std::string("hosts 文件") : system.hostsFile) +
                                   " 中，请用 --ip 给出");
    }
    config.ip = TargetAddress{*address, std::nullopt};
  }
  // What was sent is shown before the wait, which may be long.
  bool sentShown = false, written = true;
  const auto shown = [&](const WakeRun& sent) {
    if (config.json) return true;
    written = writeWhole(system, wakeSentText(sent));
    sentShown = true;
    return written;
  };
  auto run = performWake(config, *targets, system, shown);
  if (!run) return fail(run.error().status, run.error().text);
  if (!written) return WakeExit::ReportNotWritten;
  return report(*run, config, system, sentShown);
}

}  // namespace netrouse
