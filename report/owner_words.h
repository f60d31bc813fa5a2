// The words of the Linux owners of Wake-on-LAN: their settings and the
// reasons recorded for them, for the text report, the JSON document and
// the rules alike.
#pragma once

#include <string>

#include "report/report.h"

namespace netrouse {

// One reason in words.
std::string noteText(const OwnerNote& note);
// All of an owner's reasons, joined by "；"; empty when there are none.
std::string ownerNotes(const WakeOwnerReport& owner);
// The setting as written, or what leaving it unset amounts to.
std::string settingText(const WakeOwnerReport& owner);
// "owner file:line setting", leaving out what is empty.
std::string ownerText(const WakeOwnerReport& owner);

}  // namespace netrouse
