#include "collect/collect_report.h"

#include <algorithm>
#include <chrono>

#include "collect/interface.h"
#include "sys/build_target.h"

namespace netrouse {
namespace {

// Whole seconds rounded down, so a time before 1970 keeps a fraction in
// [0, 1) like any other.
TimePoint timePoint(UtcTime t) {
  const auto since = t.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  return {seconds.count(),
          static_cast<std::uint32_t>(
              std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
}

}  // namespace

Report collectReport(std::string_view onlyInterface, const Sources& sources,
                     const SystemEvidence& evidence) {
  Report report;
  if (auto name = sources.hostName()) report.Host.Hostname = *name;
  report.GeneratedAt = timePoint(sources.now());
  report.Host.OS = buildOS();
  report.Host.Arch = buildArch();

  evidence.collectSystem(report);

  auto list = sources.listInterfaces();
  if (!list) {
    // Nothing else is collected: without interfaces the rest of the pass
    // would only repeat this one finding.
    report.InterfaceListError = list.error();
    return report;
  }
  for (const auto& ifc : *list) report.EnumeratedNames.push_back(ifc.Name);
  // Byte order of the UTF-8 names: upper case before lower case.
  std::sort(list->begin(), list->end(),
            [](const NetInterface& a, const NetInterface& b) { return a.Name < b.Name; });
  for (const auto& ifc : *list) {
    if (!onlyInterface.empty() && onlyInterface != ifc.Name) continue;
    if (!report.Interfaces) report.Interfaces.emplace();
    report.Interfaces->push_back(collectInterface(ifc, sources, evidence));
  }
  evidence.completeInterfaces(report);
  report.Firmware = evidence.detectFirmware();
  return report;
}

}  // namespace netrouse
