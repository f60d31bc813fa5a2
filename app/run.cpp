#include "app/run.h"

#include "checks/local_checks.h"
#include "checks/target_checks.h"
#include "collect/collect_report.h"
#include "collect/target.h"
#include "render/json_writer.h"
#include "render/text_report.h"
#include "send/sender.h"

namespace netrouse {
namespace {


// The target step: what is known of the target, its checks, and with
// --send-wol the one packet.
void inspectTarget(Report& report, const Config& config, const Machine& machine) {
  const TargetRequest request = targetRequest(config);
  TargetInspection target = locateTarget(
      report, request, [&](const std::string& ip) { return machine.evidence->detectNeighbor(ip); });
  addTargetChecks(target, request);
  // The target keeps its checks; the report lists them too.
  report.checks.insert(report.checks.end(), target.report.checks.begin(), target.report.checks.end());
  // Nothing is ever sent without --send-wol.
  if (request.send) {
    const SendOutcome sent = sendWOL(report, target, request, machine.send);
    target.report.sendStatus = sent.status;
    target.report.sendMessage = sent.message;
    // The send check stands only in the report's list, after the target's.
    if (auto check = sendCheck(sent)) report.checks.push_back(*check);
  }
  report.target = std::move(target.report);
}

}  // namespace

int runDiagnosis(const Config& config, const Machine& machine, const Output& output,
                 const std::optional<ReplayedFrom>& replayed) {
  Report report = collectReport(config.interfaceName, machine.sources, *machine.evidence);
  report.host.replayedFrom = replayed;
  addLocalChecks(report, machine.systemChecks);
  if (hasTargetOptions(config)) inspectTarget(report, config, machine);

  // The first failed write ends the writing: a report cut short is no
  // report, and the status says so.
  std::string failed;
  const auto write = [&](std::string_view text) {
    if (failed.empty()) failed = output.out(text);
  };
  if (config.json) {
    auto json = encodeReportJSON(report);
    if (!json) {
      output.err("生成 JSON 失败: " + json.error() + "\n");
      return DiagnosisExit::JSONFailed;
    }
    write(*json + "\n");
  } else {
    printReport(report, write);
  }
  if (!failed.empty()) {
    output.err("netrouse: 报告没有完整写出：" + failed + "\n");
    return DiagnosisExit::ReportNotWritten;
  }

  if (config.strict) {
    for (const auto& c : report.checks) {
      if (c.status == CheckStatus::Fail) return DiagnosisExit::StrictFailed;
    }
  }
  return DiagnosisExit::Reported;
}

}  // namespace netrouse
