/*
 * Gathers the Linux side of a report by calling the functions held in a LinuxSystem, reading files
 * through its rooted file access, and passing the raw answers to parsing and judging helpers. A
 * run begins with collectSystem, which empties the cache and starts a fresh Linux record. The
 * per-interface queries then fill the cache on first use, and completeInterfaces draws on the same
 * cached answers, so it has to come after report.interfaces is filled. The functions at the end
 * build the LinuxSystem backed by the real kernel and wrap a given one as SystemEvidence.
 */
#include "collect/linux/linux_evidence.h"

#include <cerrno>
#include <map>
#include <optional>

#include "collect/linux/device_wake.h"
#include "collect/linux/distribution.h"
#include "collect/linux/firmware.h"
#include "collect/linux/gateway.h"
#include "collect/linux/link_facts.h"
#include "collect/neighbor_table.h"
#include "collect/linux/next_boot.h"
#include "collect/linux/sleep_states.h"
#include "collect/linux/vlan.h"
#include "collect/linux/wake.h"
#include "sys/kernel.h"
#include "sys/nm_keyfile.h"
#include "sys/netif.h"
#include "util/address.h"

namespace netrouse {
namespace {

class LinuxEvidence final : public SystemEvidence {
 public:
  explicit LinuxEvidence(LinuxSystem system) : sys_(std::move(system)) {}

  void collectSystem(Report& report) const override {
    run_ = {};  // a new run asks the kernel afresh
    report.host.kernel = sys_.kernel();
    // emplace drops an earlier Linux record, so this must run before completeInterfaces, which
    // adds to the record it finds.
    LinuxReport& record = report.linux.emplace();
    record.distribution = linuxDistribution(sys_.files);
    readSleepStates(sys_.files, record);
  }

  VLANReport detectVLAN(const NetInterface& ifc) const override {
    return linuxVLAN(ifc.name, details(ifc.name));
  }

  WakeReport detectWake(const NetInterface& ifc) const override {
    return linuxWake(wakeModes(ifc.name));
  }

  tl::expected<std::string, std::string> detectGateway(const NetInterface& ifc) const override {
    // A failed read is cached too: the outer optional says whether the file was tried, the inner
    // expected holds text or error. Hence the double dereference below.
    if (!run_.routes) run_.routes = sys_.files.read("/proc/net/route");
    if (!*run_.routes) return tl::unexpected(std::string("读不到 /proc/net/route"));
    return gatewayFromRouteTable(**run_.routes, ifc.name);
  }

  void completeInterfaces(Report& report) const override {
    LinuxReport& record = report.linux ? *report.linux : report.linux.emplace();
    // Read once, ahead of the loop, so that every interface is judged against the same
    // configuration; the TLP report is kept even when there is no interface list.
    const PersistenceConfig config = readPersistence(sys_.files, sys_.nmKeyfile);
    record.tlp = config.tlp.report;
    if (!report.interfaces) return;
    for (const InterfaceReport& ifc : *report.interfaces) {
      if (ifc.loopback) continue;
      record.interfaces.push_back(interfaceRecord(ifc, config));
    }
  }

  FirmwareReport detectFirmware() const override { return linuxFirmware(sys_.files); }

  Neighbor detectNeighbor(const std::string& ipv4) const override {
    const auto ip = parseIPv4Text(ipv4);
    // Text that doesn't parse as IPv4 yields an empty neighbor, without querying the kernel's
    // table.
    if (!ip) return {"", "", "rtnetlink"};
    return neighborFromTable(sys_.neighbors(), std::vector<std::uint8_t>(ip->begin(), ip->end()), "rtnetlink");
  }

 private:
  // The kernel's answers for an interface, asked once per run: the
  // interface pass and the Linux record both use them.
  tl::expected<LinkDetails, std::string> details(const std::string& name) const {
    if (!run_.links) run_.links = sys_.links();
    const auto& links = *run_.links;
    if (!links) return tl::unexpected(links.error());
    auto it = links->find(name);
    if (it == links->end()) return tl::unexpected(std::string("内核链路表中没有该接口"));
    return it->second;
  }
  // The returned reference points into a std::map node, so it survives later insertions for other
  // names but not the cache reset in collectSystem.
  const tl::expected<WakeModes, int>& wakeModes(const std::string& name) const {
    auto it = run_.wake.find(name);
    if (it == run_.wake.end()) {
      // A name that isn't plain is stored as ENODEV without calling the kernel; errors are cached
      // like answers.
      it = run_.wake
               .emplace(name, isPlainInterfaceName(name) ? sys_.wakeOnLan(name)
                                                         : tl::expected<WakeModes, int>(tl::unexpect, ENODEV))
               .first;
    }
    return it->second;
  }

  LinuxInterfaceReport interfaceRecord(const InterfaceReport& ifc, const PersistenceConfig& config) const {
    LinuxInterfaceReport r;
    r.name = ifc.name;
    // Such an interface gets a record with its name alone, and none of the lookups below run.
    if (!isPlainInterfaceName(ifc.name)) return r;
    if (const auto& modes = wakeModes(ifc.name)) {
      r.wakeSupported = wakeLetters(modes->supported);
      r.wakeEnabled = wakeLetters(modes->enabled);
    } else {
      r.wakeError = wakeErrorName(modes.error());
    }
    r.permanentMAC = hardwareAddrText(sys_.permanentAddress(ifc.name));
    r.addressAssignment = addressAssignment(sys_.files, ifc.name);
    const auto link = details(ifc.name);
    // If the link lookup fails, kind stays empty and index and hardware type stay 0; the facts are
    // still gathered from what is known.
    KnownLink known{ifc.name, ifc.hardwareAddr, r.permanentMAC, "", 0, 0};
    if (link) {
      r.kind = link->kind;
      known.kind = link->kind;
      known.index = link->index;
      known.hardwareType = link->hardwareType;
    }
    const LinkFacts facts = linkFacts(sys_.files, known);
    if (facts.device) {
      r.deviceWakeup = deviceWakeup(sys_.files, ifc.name);
      r.acpiWakeup = acpiWakeupLine(sys_.files, ifc.name);
    }
    Persistence p = interfacePersistence(config, facts, bootRecords(sys_.files, facts.ifindex, config.nm.installed));
    // Only the owners are moved out, so the verdict can still be read afterwards.
    r.owners = std::move(p.owners);
    r.nextBoot = p.verdict.wake;
    r.decider = p.verdict.decider;
    return r;
  }

  LinuxSystem sys_;
  // What one run has asked of the kernel so far.
  struct RunCache {
    std::optional<tl::expected<std::map<std::string, LinkDetails>, std::string>> links;
    std::map<std::string, tl::expected<WakeModes, int>> wake;
    std::optional<tl::expected<std::string, ReadError>> routes;
  };
  // Mutable because the const queries fill it. There is no lock, so one object must not serve two
  // threads at once.
  mutable RunCache run_;
};

}  // namespace

LinuxSystem realLinuxSystem() {
  LinuxSystem s;
  s.wakeOnLan = wakeOnLanModes;
  // Adapts a function that takes a NetInterface: only the name is set, the other fields keep their
  // defaults.
  s.permanentAddress = [](const std::string& name) {
    NetInterface ifc;
    ifc.name = name;
    return permanentAddress(ifc);
  };
  s.links = allLinkDetails;
  s.neighbors = ipv4Neighbors;
  s.kernel = kernelRelease;
  // Called here, with its result stored, whereas the neighboring members store functions to be
  // called later.
  s.nmKeyfile = libnmKeyfileRead();
  return s;
}

std::unique_ptr<SystemEvidence> linuxEvidence(LinuxSystem system) {
  return std::make_unique<LinuxEvidence>(std::move(system));
}

}  // namespace netrouse
