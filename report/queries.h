// Questions asked of the report model by the collectors, the rules and
// the sender alike.
#pragma once

#include <string_view>
#include <vector>

#include "report/report.h"

namespace netrouse {

// Those address records whose Address parses as an IPv4 address.
std::vector<AddressReport> ipv4Addresses(const InterfaceReport& ifc);

// The first adapter row whose name matches without regard to case (simple
// case folding); nothing when none does.
const WindowsAdapterReport* findAdapterRow(const WindowsReport& windows, std::string_view name);

// A vendor BIOS setting about waking the machine by its name.
bool isWOLSpecificSetting(std::string_view name);
// Settings that can cut the network card's standby power.
bool isPowerSavingSetting(std::string_view name);

}  // namespace netrouse
