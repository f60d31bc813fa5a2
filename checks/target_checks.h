// The target's checks: the operator's description, the source interface,
// subnet, broadcast address and VLAN, and the outcome of a send.
#pragma once

#include <optional>

#include "collect/target.h"
#include "report/report.h"
#include "send/sender.h"

namespace netrouse {

// Appends the target's checks to its record, in their fixed order;
// changes nothing else.
void addTargetChecks(TargetInspection& target, const TargetRequest& request);

// The "send-wol" check when a send was attempted; nothing for a refusal.
std::optional<Check> sendCheck(const SendOutcome& outcome);

}  // namespace netrouse
