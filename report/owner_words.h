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
// For a person, in the text report (the document keeps its words): what
// one owner does at the next boot ("开启", "关闭", "无法判断", "不涉及"), and
// what all of them come to ("不由配置决定" where none writes it).
std::string bootWakeText(BootWake effect);
std::string nextBootText(BootWake verdict);

}  // namespace netrouse
