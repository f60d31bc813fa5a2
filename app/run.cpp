#include "app/run.h"

#include "app/collect_report.h"
#include "render/text_report.h"
#include "report/json_writer.h"
#include "target/inspect.h"
#include "target/sender.h"

namespace netrouse {

int runDiagnosis(const Config& config, const Sources& sources, const Output& output) {
  Report report = collectReport(config, sources);

  if (hasTargetOptions(config)) {
    report.Target = inspectTarget(report, config, sources.run);
    // The target keeps its checks; the report lists them too.
    report.Checks.insert(report.Checks.end(), report.Target->Checks.begin(),
                         report.Target->Checks.end());
    if (config.SendWOL) sendWOL(report, *report.Target, config, sources.send);
  }

  if (config.JSON) {
    JsonOutput json = encodeReportJSON(report);
    if (!json.error.empty()) {
      output.err("生成 JSON 失败: " + json.error + "\n");
      return 2;
    }
    output.out(json.document + "\n");
  } else {
    printReport(report, output.out);
  }

  if (config.Strict) {
    for (const auto& c : report.Checks) {
      if (c.Status == "fail") return 1;
    }
  }
  return 0;
}

}  // namespace netrouse
