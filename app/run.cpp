#include "app/run.h"

#include "app/collect_report.h"
#include "render/text_report.h"
#include "report/json_writer.h"

namespace netrouse {

int runDiagnosis(const Config& config, const Sources& sources, const Output& output) {
  Report report = collectReport(config, sources);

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
