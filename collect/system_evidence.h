// The operating system's own evidence: what one system reports in its own
// way, beside what every system offers (collect/sources.h). The Windows
// and the Linux collectors implement it; the composition root of each
// program chooses one and gives it its seam (the tool runner, the kernel
// queries), so collectors never ask which system they run on.
#pragma once

#include <string>

#include <tl/expected.hpp>

#include "collect/neighbor.h"
#include "report/report.h"
#include "sys/netif.h"

namespace netrouse {

class SystemEvidence {
 public:
  virtual ~SystemEvidence() = default;

  // Kernel text, edition and the system's own section of the report.
  virtual void collectSystem(Report& report) const = 0;
  // One interface's evidence, asked for in this order; wake only for an
  // interface that is not a loopback.
  virtual VLANReport detectVLAN(const NetInterface& ifc) const = 0;
  virtual WakeReport detectWake(const NetInterface& ifc) const = 0;
  // The default IPv4 gateway; "" when there is none, an error when it
  // could not be read (which is not the same as none).
  virtual tl::expected<std::string, std::string> detectGateway(const NetInterface& ifc) const = 0;
  // Evidence that joins all interfaces at once, after they are collected.
  virtual void completeInterfaces(Report& report) const = 0;
  virtual FirmwareReport detectFirmware() const = 0;
  // The neighbour-table entry of an IPv4 address (dotted text).
  virtual Neighbor detectNeighbor(const std::string& ipv4) const = 0;
};

}  // namespace netrouse
