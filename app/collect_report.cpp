#include "app/collect_report.h"

#include <algorithm>

#include "checks/local_checks.h"
#include "collect/interface.h"
#include "collect/platform.h"

namespace netrouse {
namespace {

// The system this build runs on; the test build of the Windows logic
// reports its host's.
#if defined(_WIN32)
constexpr const char* kOS = "windows";
#elif defined(__linux__)
constexpr const char* kOS = "linux";
#else
constexpr const char* kOS = "unknown";
#endif
#if defined(__x86_64__) || defined(_M_X64)
constexpr const char* kArch = "amd64";
#elif defined(__aarch64__)
constexpr const char* kArch = "arm64";
#else
constexpr const char* kArch = "unknown";
#endif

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

Report collectReport(const Config& config, const Sources& sources) {
  Report report;
  if (auto name = sources.hostName()) report.Host.Hostname = *name;
  report.GeneratedAt = timePoint(sources.now());
  report.Host.OS = kOS;
  report.Host.Arch = kArch;

  const Platform& platform = *sources.platform;
  platform.collectSystem(report, sources);

  auto list = sources.listInterfaces();
  if (!list) {
    // Nothing else is collected or judged: without interfaces the rest of
    // the pass would only repeat this one finding.
    report.Checks.push_back({.ID = "interfaces",
                             .Status = CheckStatus::Fail,
                             .Severity = CheckSeverity::Critical,
                             .Title = "无法读取系统网卡",
                             .Evidence = list.error(),
                             .Action = "确认程序有读取网络接口的权限。"});
    return report;
  }
  for (const auto& ifc : *list) report.EnumeratedNames.push_back(ifc.Name);
  // Byte order of the UTF-8 names: upper case before lower case.
  std::sort(list->begin(), list->end(),
            [](const NetInterface& a, const NetInterface& b) { return a.Name < b.Name; });
  for (const auto& ifc : *list) {
    if (!config.Interface.empty() && config.Interface != ifc.Name) continue;
    if (!report.Interfaces) report.Interfaces.emplace();
    report.Interfaces->push_back(collectInterface(ifc, sources));
  }
  platform.completeInterfaces(report, sources);
  report.Firmware = platform.detectFirmware(sources);
  addLocalChecks(report, [&](Report& r) { platform.addSystemChecks(r); });
  return report;
}

}  // namespace netrouse
