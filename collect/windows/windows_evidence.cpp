#include "collect/windows/windows_evidence.h"

#include "collect/windows/arp_neighbor.h"
#include "collect/windows/firmware.h"
#include "collect/windows/gateway.h"
#include "collect/windows/inventory.h"
#include "collect/windows/powershell.h"
#include "collect/windows/vlan.h"
#include "collect/windows/wake.h"

namespace netrouse {
namespace {

class WindowsEvidence final : public SystemEvidence {
 public:
  WindowsEvidence(CommandRunner run, GatewayQuery gateways)
      : run_(std::move(run)), gateways_(std::move(gateways)) {}

  void collectSystem(Report& report) const override {
    // The kernel text counts only from a successful run, even when empty.
    CommandResult kernel = runPowerShell(run_, "[System.Environment]::OSVersion.VersionString");
    if (!kernel.failed()) report.host.kernel = kernel.output;

    report.windows = collectWindowsReport(run_);
    report.host.edition = report.windows.edition;
    report.host.build = report.windows.build;
    if (!report.windows.version.empty() && !report.windows.build.empty()) {
      report.host.kernel = report.windows.version + " (build " + report.windows.build + ")";
    }
  }
  VLANReport detectVLAN(const NetInterface& ifc) const override {
    return netrouse::detectVLAN(ifc.name, run_);
  }
  WakeReport detectWake(const NetInterface& ifc) const override {
    return netrouse::detectWake(ifc.name, run_);
  }
  tl::expected<std::string, std::string> detectGateway(const NetInterface& ifc) const override {
    return netrouse::detectGateway(ifc, gateways_, run_);
  }
  void completeInterfaces(Report& report) const override {
    applyWindowsAdapterEvidence(report);
    explainUnreadWake(report);
  }
  FirmwareReport detectFirmware() const override { return netrouse::detectFirmware(run_); }
  Neighbor detectNeighbor(const std::string& ipv4) const override {
    return netrouse::detectNeighbor(ipv4, run_);
  }

 private:
  CommandRunner run_;
  GatewayQuery gateways_;
};

}  // namespace

std::unique_ptr<SystemEvidence> windowsEvidence(CommandRunner run, GatewayQuery gateways) {
  return std::make_unique<WindowsEvidence>(std::move(run), std::move(gateways));
}

}  // namespace netrouse
