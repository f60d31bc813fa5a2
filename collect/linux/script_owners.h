// The ethtool writes of a script or command run at boot, as owners of one
// card's Wake-on-LAN: those for this card, and those that may be for it.
#pragma once

#include <vector>

#include "collect/linux/owner_basics.h"
#include "collect/linux/shell_run.h"

namespace netrouse {

// Appends an owner for each write that is (or may be) for the card, with
// `why` (what runs it and when) before the write's own notes.
void scriptOwners(const std::vector<ShellWrite>& writes, const LinkFacts& link, WakeOwner owner,
                  const std::vector<OwnerNote>& why, std::vector<WakeOwnerReport>& owners);

// Whether any write may be for the card.
bool writesFor(const std::vector<ShellWrite>& writes, const LinkFacts& link);

}  // namespace netrouse
