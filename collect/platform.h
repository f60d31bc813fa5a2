// The operating system whose evidence a run collects. The product on each
// system collects its own; the test build of the Windows logic collects
// Windows evidence on any host. Collectors never ask which system they run
// on: they are handed one of these.
#pragma once

#include <string>

#include "collect/neighbor.h"
#include "report/report.h"
#include "sys/netif.h"

namespace netrouse {

struct Sources;

class Platform {
 public:
  virtual ~Platform() = default;

  // Kernel text, edition and the system's own section of the report.
  virtual void collectSystem(Report& report, const Sources& sources) const = 0;
  // One interface's evidence, asked for in this order; wake only for an
  // interface that is not a loopback.
  virtual VLANReport detectVLAN(const NetInterface& ifc, const Sources& sources) const = 0;
  virtual WakeReport detectWake(const NetInterface& ifc, const Sources& sources) const = 0;
  virtual std::string detectGateway(const NetInterface& ifc, const Sources& sources) const = 0;
  // Evidence that joins all interfaces at once, after they are collected.
  virtual void completeInterfaces(Report& report, const Sources& sources) const = 0;
  virtual FirmwareReport detectFirmware(const Sources& sources) const = 0;
  // The system's checks, between the interface checks and the three
  // checks a person must make.
  virtual void addSystemChecks(Report& report) const = 0;
  // The neighbour-table entry of an IPv4 address (dotted text).
  virtual Neighbor detectNeighbor(const std::string& ipv4, const Sources& sources) const = 0;
};

// Windows evidence through PowerShell, powercfg, bcdedit and arp.
const Platform& windowsPlatform();
// The evidence of the system this program was built for.
const Platform& systemPlatform();

}  // namespace netrouse
