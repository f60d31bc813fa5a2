/*
 * Connects the Platform interface to the Linux readings. LinuxPlatform owns a LinuxSystem, which
 * supplies the files and the kernel queries, and passes their results to the functions that build
 * report values. realLinuxSystem fills in the real queries, while linuxPlatform accepts any
 * LinuxSystem, so other sources can be put in their place. Interface names are checked before they
 * reach the wake and link queries.
 */
#include "collect/linux_platform.h"

#include <cerrno>

#include "checks/linux_checks.h"
#include "collect/address.h"
#include "collect/linux_machine.h"
#include "collect/linux_owners.h"
#include "sys/kernel.h"
#include "sys/netif.h"

namespace netrouse {
namespace {

class LinuxPlatform final : public Platform {
 public:
  explicit LinuxPlatform(LinuxSystem system) : sys_(std::move(system)) {}

  void collectSystem(Report& report, const Sources&) const override {
    report.Host.Kernel = sys_.kernel();
    // emplace starts a fresh Linux section and discards one that was already there.
    LinuxReport& record = report.Linux.emplace();
    record.Distribution = linuxDistribution(sys_.files);
    readSleepStates(sys_.files, record);
  }

  VLANReport detectVLAN(const NetInterface& ifc, const Sources&) const override {
    return linuxVLAN(ifc.Name, details(ifc.Name));
  }

  WakeReport detectWake(const NetInterface& ifc, const Sources&) const override {
    return linuxWake(wakeModes(ifc.Name));
  }

  std::string detectGateway(const NetInterface& ifc, const Sources&) const override {
    auto table = sys_.files.read("/proc/net/route");
    return table ? gatewayFromRouteTable(*table, ifc.Name) : "";
  }

  // The persistence configuration is read once and shared by all interfaces. An existing Linux
  // section is kept, so what collectSystem stored survives; otherwise a new one is made.
  void completeInterfaces(Report& report, const Sources&) const override {
    LinuxReport& record = report.Linux ? *report.Linux : report.Linux.emplace();
    const PersistenceConfig config = readPersistence(sys_.files, record.Notes);
    record.TLP = config.tlp;
    // TLP and the notes are already recorded by now, so they are reported even without an
    // interface list.
    if (!report.Interfaces) return;
    for (const InterfaceReport& ifc : *report.Interfaces) {
      if (ifc.Loopback) continue;
      record.Interfaces.push_back(interfaceRecord(ifc, config));
    }
  }

  FirmwareReport detectFirmware(const Sources&) const override { return linuxFirmware(sys_.files); }

  void addSystemChecks(Report& report) const override { addLinuxChecks(report); }

  Neighbor detectNeighbor(const std::string& ipv4, const Sources&) const override {
    const auto ip = parseIPv4Text(ipv4);
    // Text that is not an IPv4 address skips the table query but still names the source.
    if (!ip) return {"", "", "rtnetlink"};
    return neighborFromTable(sys_.neighbors(), std::vector<std::uint8_t>(ip->begin(), ip->end()));
  }

 private:
  tl::expected<LinkDetails, std::string> details(const std::string& name) const {
    if (!isPlainInterfaceName(name)) return tl::unexpected(std::string("接口名不可用"));
    return sys_.linkDetails(name);
  }
  tl::expected<WakeModes, int> wakeModes(const std::string& name) const {
    // An unusable name is reported like a missing device, so callers need only handle errno
    // values.
    if (!isPlainInterfaceName(name)) return tl::unexpected(ENODEV);
    return sys_.wakeOnLan(name);
  }

  // Builds one interface's record. The order matters: PermanentMAC is filled first because
  // linkFacts takes it, and the facts are then matched against the shared configuration.
  LinuxInterfaceReport interfaceRecord(const InterfaceReport& ifc, const PersistenceConfig& config) const {
    LinuxInterfaceReport r;
    r.Name = ifc.Name;
    // With an unusable name only Name is filled, since the readings below build sysfs paths from
    // it.
    if (!isPlainInterfaceName(ifc.Name)) return r;
    if (auto modes = wakeModes(ifc.Name)) {
      r.WakeSupported = wakeLetters(modes->supported);
      r.WakeEnabled = wakeLetters(modes->enabled);
    } else {
      r.WakeError = wakeErrorName(modes.error());
    }
    r.PermanentMAC = hardwareAddrText(sys_.permanentAddress(ifc.Name));
    r.AddressAssignment = addressAssignment(sys_.files, ifc.Name);
    r.DeviceWakeup = deviceWakeup(sys_.files, ifc.Name);
    r.ACPIWakeup = acpiWakeupLine(sys_.files, ifc.Name);
    const auto link = details(ifc.Name);
    // A failed link query is not fatal here; the kind is passed as empty text.
    const LinkFacts facts =
        linkFacts(sys_.files, ifc.Name, ifc.HardwareAddr, r.PermanentMAC, link ? link->kind : "");
    Persistence p = interfacePersistence(config, facts);
    r.Owners = std::move(p.owners);
    r.NextBoot = p.verdict.wake;
    r.Decider = p.verdict.decider;
    return r;
  }

  LinuxSystem sys_;
};

}  // namespace

LinuxSystem realLinuxSystem() {
  LinuxSystem s;
  s.wakeOnLan = wakeOnLanModes;
  // permanentAddress takes a NetInterface, so the name is wrapped in one with no other field set.
  s.permanentAddress = [](const std::string& name) {
    NetInterface ifc;
    ifc.Name = name;
    return permanentAddress(ifc);
  };
  s.linkDetails = linkDetails;
  s.neighbors = ipv4Neighbors;
  s.kernel = kernelRelease;
  return s;
}

std::unique_ptr<Platform> linuxPlatform(LinuxSystem system) {
  return std::make_unique<LinuxPlatform>(std::move(system));
}

}  // namespace netrouse
