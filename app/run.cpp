#include "app/run.h"

#include "app/collect_report.h"
#include "collect/platform.h"
#include "render/text_report.h"
#include "report/json_writer.h"
#include "target/inspect.h"
#include "target/sender.h"

namespace netrouse {

int runDiagnosis(const Config& config, const Sources& sources, const Output& output) {
  Report report = collectReport(config, sources);

  if (hasTargetOptions(config)) {
    const TargetRequest request = targetRequest(config);
    const Platform& platform = *sources.platform;
    TargetInspection target = inspectTarget(
        report, request, [&](const std::string& ip) { return platform.detectNeighbor(ip, sources); });
    // The target keeps its checks; the report lists them too.
    report.Checks.insert(report.Checks.end(), target.report.Checks.begin(),
                         target.report.Checks.end());
    // Nothing is ever sent without --send-wol.
    if (request.Send) {
      SendOutcome sent = sendWOL(report, target, request, sources.send);
      target.report.SendStatus = sent.Status;
      target.report.SendMessage = sent.Message;
      // The send check stands only in the report's list, after the target's.
      if (sent.SendCheck) report.Checks.push_back(*sent.SendCheck);
    }
    report.Target = std::move(target.report);
  }

  if (config.JSON) {
    auto json = encodeReportJSON(report);
    if (!json) {
      output.err("生成 JSON 失败: " + json.error() + "\n");
      return 2;
    }
    output.out(*json + "\n");
  } else {
    printReport(report, output.out);
  }

  if (config.Strict) {
    for (const auto& c : report.Checks) {
      if (c.Status == CheckStatus::Fail) return 1;
    }
  }
  return 0;
}

}  // namespace netrouse
