// When an owner writes a card's Wake-on-LAN during boot, so that of two
// writes the one that comes last can be told, or be known not to be
// knowable.
#pragma once

#include <string>
#include <vector>

#include "report/report.h"

namespace netrouse {

struct BootPlace {
  enum class Stage {
    Udev,     // when the card appears: .link files, then udev rules' RUN
    Boot,     // the programs that configure the card and the services: ordered by systemd
    Last,     // TLP, which writes again at every change of power source and before suspend
  };
  Stage stage = Stage::Boot;
  // Writers of one chain act in `sequence` order: one program's steps
  // (ifup's options and hooks, one unit's Exec lines).
  std::string chain;
  int sequence = 0;
  // The unit whose start the write follows, and the unit whose start
  // means the write is done (empty: nothing waits for it).
  std::string startsWith;
  std::string doneBy;
  // One of NetworkManager's profiles for the card, of which one activates.
  bool alternative = false;
  // Runs alongside the others with nothing waiting for it or ordering it
  // (cron's jobs, which it starts all at once; networkd-dispatcher).
  bool racing = false;
};

// An owner with its place in the boot.
struct BootWriter {
  WakeOwnerReport owner;
  BootPlace place;
};

}  // namespace netrouse
