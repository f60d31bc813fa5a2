// What kind of check an ID names, with the card or setting taken out: the
// report names a check per card ("wake-eth0-support") or per BIOS setting
// ("bios-setting-erp"), and a fleet page groups them by kind, one column a
// kind however many cards the machines have.
#pragma once

#include <string>
#include <string_view>

namespace netrouse {

struct CheckKind {
  std::string kind;     // "wake-support", "physical", "bios-setting"; the ID itself for a check of the machine
  std::string subject;  // "eth0", the setting's name; "" for a check of the machine
};

CheckKind checkKindOf(std::string_view id);

}  // namespace netrouse
