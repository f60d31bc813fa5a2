#include "collect/windows/windows_evidence.h"

#include "collect/windows/arp_neighbor.h"
#include "collect/windows/firmware.h"
#include "collect/windows/gateway.h"
#include "collect/windows/inventory.h"
#include "collect/windows/powershell.h"
#include "collect/windows/vlan.h"
#include "collect/windows/wake.h"
#include "collect/windows/tool_text.h"
#include "report/queries.h"

namespace netrouse {
namespace {

class WindowsEvidence final : public SystemEvidence {
 public:
  WindowsEvidence(CommandRunner run, WindowsQueries queries)
      : run_(std::move(run)), queries_(std::move(queries)) {}

  void collectSystem(Report& report) const override {
    // The kernel text counts only from a successful run, even when empty.
    CommandResult kernel = runPowerShell(run_, "[System.Environment]::OSVersion.VersionString");
    if (!kernel.failed()) report.host.kernel = kernel.output;

    if (queries_.elevated) report.host.elevated = queries_.elevated();
    report.windows = collectWindowsReport(run_);
    inventory_ = report.windows;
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
    if (!wakeDevices_) wakeDevices_ = readWakeDeviceLists(run_);
    const WindowsAdapterReport* row = findAdapterRow(inventory_, ifc.name);
    // Unsupported in the row still asks: the adapter's advanced properties
    // may hold the magic-packet setting that power management lacks.
    if (row && !row->wakeOnMagicPacket.empty() && !isUnsupported(row->wakeOnMagicPacket)) {
      WakeReport wake;
      applyWakeDeviceLists(wake, ifc.name, *wakeDevices_);
      return wake;
    }
    return netrouse::detectWake(ifc.name, run_, *wakeDevices_);
  }
  tl::expected<std::string, std::string> detectGateway(const NetInterface& ifc) const override {
    return netrouse::detectGateway(ifc, queries_.gateways, run_);
  }
  void completeInterfaces(Report& report) const override {
    applyWindowsAdapterEvidence(report);
    explainUnreadWake(report);
    if (report.host.elevated == false) markUnreadForAdministrator(report);
  }
  FirmwareReport detectFirmware() const override {
    return netrouse::detectFirmware(run_, queries_.firmwareType ? queries_.firmwareType() : std::nullopt);
  }
  Neighbor detectNeighbor(const std::string& ipv4) const override {
    return windowsNeighbor(ipv4, queries_.neighbors, run_);
  }

 private:
  CommandRunner run_;
  WindowsQueries queries_;
  // powercfg's device lists, read at the first interface that asks: the
  // same for all, and each run of powercfg costs a process start.
  mutable std::optional<WakeDeviceLists> wakeDevices_;
  // The inventory of this run: an interface whose adapter row holds its
  // wake setting needs no PowerShell query of its own.
  mutable WindowsReport inventory_;
};

}  // namespace

std::unique_ptr<SystemEvidence> windowsEvidence(CommandRunner run, WindowsQueries queries) {
  return std::make_unique<WindowsEvidence>(std::move(run), std::move(queries));
}

}  // namespace netrouse
