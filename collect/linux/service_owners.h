// The services systemd starts at boot that run ethtool, /etc/rc.local
// among them (its generator makes it rc-local.service), and the services
// an administrator wrote to do so that boot does not start.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collect/linux/boot_place.h"
#include "collect/linux/shell_run.h"
#include "collect/linux/systemd_units.h"

namespace netrouse {

// The writes of one Exec line, run as systemd runs it.
struct ServiceExecWrites {
  std::string unit;
  bool started = true;        // boot starts the unit
  std::optional<OwnerNote> notStarted;  // why not
  std::size_t execIndex = 0;
  UnitExec exec;
  std::vector<ShellWrite> writes;
};

struct BootServices {
  std::vector<ServiceExecWrites> lines;  // unit by unit, each unit's lines in order
};

// Read once per run: what each unit runs does not depend on the card.
BootServices readBootServices(const SystemdUnits& units, const RootedFiles& files);

void serviceOwners(const BootServices& services, const SystemdUnits& units, const LinkFacts& link,
                   std::vector<BootWriter>& writers);

}  // namespace netrouse
