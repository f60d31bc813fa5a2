#include "collect/windows/windows_evidence.h"

#include "collect/windows/firmware.h"
#include "collect/windows/inventory.h"
#include "collect/windows/vlan.h"
#include "collect/windows/wake.h"

namespace netrouse {
namespace {

// The inventory is read once, first; every interface question after that
// is answered from it, so the number of processes stays the same however
// many adapters the machine has.
class WindowsEvidence final : public SystemEvidence {
 public:
  WindowsEvidence(CommandRunner run, WindowsQueries queries)
      : run_(std::move(run)), queries_(std::move(queries)) {}

  void collectSystem(Report& report) const override {
    if (queries_.elevated) report.host.elevated = queries_.elevated();
    const std::optional<std::string> powercfg = queries_.toolPath ? queries_.toolPath("powercfg") : std::nullopt;
    inventory_ = collectWindowsInventory(run_, powercfg, queries_.progress);
    report.windows = inventory_.report;
    report.host.edition = report.windows.edition;
    report.host.build = report.windows.build;
    // Win32_OperatingSystem's version is the kernel's ([Environment] is
    // not allowed in Constrained Language Mode).
    if (!report.windows.version.empty()) {
      report.host.kernel = report.windows.version;
      if (!report.windows.build.empty()) report.host.kernel += " (build " + report.windows.build + ")";
    }
  }
  VLANReport detectVLAN(const NetInterface& ifc) const override { return vlanFromInventory(ifc.name, inventory_); }
  WakeReport detectWake(const NetInterface& ifc) const override { return wakeFromInventory(ifc.name, inventory_); }
  tl::expected<std::string, std::string> detectGateway(const NetInterface& ifc) const override {
    return netrouse::detectGateway(ifc, queries_.gateways, run_);
  }
  void completeInterfaces(Report& report) const override {
    if (report.host.elevated == false) markUnreadForAdministrator(report);
  }
  FirmwareReport detectFirmware() const override {
    return netrouse::detectFirmware(inventory_, queries_.firmwareType ? queries_.firmwareType() : std::nullopt, run_);
  }
  Neighbor detectNeighbor(const std::string& ipv4) const override {
    return windowsNeighbor(ipv4, queries_.neighbors, run_);
  }

 private:
  CommandRunner run_;
  WindowsQueries queries_;
  mutable WindowsInventory inventory_;
};

}  // namespace

std::unique_ptr<SystemEvidence> windowsEvidence(CommandRunner run, WindowsQueries queries) {
  return std::make_unique<WindowsEvidence>(std::move(run), std::move(queries));
}

}  // namespace netrouse
