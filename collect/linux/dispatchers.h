// The scripts the network daemons run when a card comes up:
// NetworkManager's dispatcher (pre-up.d, then the "up" scripts, after it
// has applied the profile's WoL) and networkd-dispatcher (its state
// folders, for the links systemd-networkd manages).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collect/linux/boot_place.h"
#include "collect/linux/owner_basics.h"
#include "collect/linux/systemd_units.h"

namespace netrouse {

struct DispatcherScript {
  std::string path;
  std::string event;  // NetworkManager: "pre-up" or "up"; networkd-dispatcher: the state
  std::optional<std::string> refused;  // why the dispatcher does not run it
};

struct DispatcherConfig {
  bool nmInstalled = false;
  std::optional<OwnerNote> nmOff;  // why NetworkManager's dispatcher does not run at all
  std::vector<DispatcherScript> nm;
  bool networkdInstalled = false;
  std::optional<OwnerNote> networkdOff;
  std::vector<DispatcherScript> networkd;
};

DispatcherConfig readDispatchers(const RootedFiles& files, const SystemdUnits& units);

// Whether NetworkManager activates a profile on the card at boot, from its
// owners: only then does the dispatcher run for the card.
enum class NMActivation { Yes, No, NotKnown };
NMActivation nmActivation(const std::vector<WakeOwnerReport>& nmOwners);

// The scripts run for this card (per card: they see its name); `nm` is
// the place of NetworkManager's profile write, which they follow.
void dispatcherOwners(const DispatcherConfig& d, const RootedFiles& files, const LinkFacts& link,
                      NMActivation activation, const BootPlace& nm, std::vector<BootWriter>& writers);

}  // namespace netrouse
