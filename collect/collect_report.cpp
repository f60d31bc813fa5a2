#include "collect/collect_report.h"

#include <algorithm>
#include <chrono>

#include "collect/interface.h"
#include "sys/build_target.h"

namespace netrouse {

Report collectReport(std::string_view onlyInterface, const Sources& sources,
                     const SystemEvidence& evidence) {
  Report report;
  if (auto name = sources.hostName()) report.host.hostname = *name;
  report.generatedAt = timePointOf(sources.now());
  const HostSystem system = sources.system ? sources.system() : HostSystem{buildOS(), buildArch()};
  report.host.os = system.os;
  report.host.arch = system.arch;
  report.interfaceFilter = onlyInterface;

  evidence.collectSystem(report);

  auto list = sources.listInterfaces();
  if (!list) {
    // Nothing else is collected: without interfaces the rest of the pass
    // would only repeat this one finding.
    report.interfaceListError = list.error();
    return report;
  }
  for (const auto& ifc : *list) report.enumeratedNames.push_back(ifc.name);
  // Byte order of the UTF-8 names: upper case before lower case.
  std::sort(list->begin(), list->end(),
            [](const NetInterface& a, const NetInterface& b) { return a.name < b.name; });
  for (const auto& ifc : *list) {
    if (!onlyInterface.empty() && onlyInterface != ifc.name) continue;
    if (!report.interfaces) report.interfaces.emplace();
    report.interfaces->push_back(collectInterface(ifc, sources, evidence));
  }
  evidence.completeInterfaces(report);
  report.firmware = evidence.detectFirmware();
  return report;
}

}  // namespace netrouse
