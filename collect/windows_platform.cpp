// Windows evidence: PowerShell cmdlets and CIM classes, powercfg, bcdedit
// and arp, each through the command runner.
#include "checks/windows_checks.h"
#include "collect/firmware.h"
#include "collect/gateway.h"
#include "collect/platform.h"
#include "collect/sources.h"
#include "collect/vlan.h"
#include "collect/wake.h"
#include "collect/windows_inventory.h"

namespace netrouse {
namespace {

// Keeps no data of its own: a method that has to run something gets the runner through its sources
// argument. The netrouse:: prefix in the methods is needed because members of the same name hide
// the free functions.
class WindowsPlatform final : public Platform {
 public:
  void collectSystem(Report& report, const Sources& sources) const override {
    // The kernel text counts only from a successful run, even when empty.
    CommandResult kernel =
        runPowerShell(sources.run, "[System.Environment]::OSVersion.VersionString");
    if (!kernel.failed()) report.Host.Kernel = kernel.output;

    report.Windows = collectWindowsReport(sources.run);
    report.Host.Edition = report.Windows.Edition;
    report.Host.Build = report.Windows.Build;
    // Replaces the kernel text read above only when both parts are known: version 10.0.22631 and
    // build 22631 give "10.0.22631 (build 22631)". With either one empty, the earlier text stays.
    if (!report.Windows.Version.empty() && !report.Windows.Build.empty()) {
      report.Host.Kernel = report.Windows.Version + " (build " + report.Windows.Build + ")";
    }
  }
  VLANReport detectVLAN(const NetInterface& ifc, const Sources& sources) const override {
    return netrouse::detectVLAN(ifc.Name, sources.run);
  }
  WakeReport detectWake(const NetInterface& ifc, const Sources& sources) const override {
    return netrouse::detectWake(ifc.Name, sources.run);
  }
  std::string detectGateway(const NetInterface& ifc, const Sources& sources) const override {
    return netrouse::detectGateway(ifc.Name, sources.run);
  }
  // Ignores its sources, so it can draw only on what is already in the report.
  void completeInterfaces(Report& report, const Sources&) const override {
    applyWindowsAdapterEvidence(report);
  }
  FirmwareReport detectFirmware(const Sources& sources) const override {
    return netrouse::detectFirmware(sources.run);
  }
  void addSystemChecks(Report& report) const override { addWindowsChecks(report); }
  Neighbor detectNeighbor(const std::string& ipv4, const Sources& sources) const override {
    return netrouse::detectNeighbor(ipv4, sources.run);
  }
};

}  // namespace

const Platform& windowsPlatform() {
  // Built on the first call, once even when threads race for it, and kept until the program exits,
  // so callers may hold on to the reference.
  static const WindowsPlatform platform;
  return platform;
}

}  // namespace netrouse
