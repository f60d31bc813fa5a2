// One enumerated interface turned into its report record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collect/sources.h"
#include "collect/system_evidence.h"
#include "report/report.h"

namespace netrouse {

InterfaceReport collectInterface(const NetInterface& ifc, const Sources& sources,
                                 const SystemEvidence& evidence);

// Absent when the system cannot list the interface's addresses.
std::optional<std::vector<AddressReport>> collectAddresses(const NetInterface& ifc,
                                                           const Sources& sources);

// The address records of a list of entries, in their order.
std::vector<AddressReport> addressReports(const std::vector<AddressEntry>& entries);

// Names of the five flag bits, always in table order.
std::vector<std::string> flagNames(unsigned flags);

}  // namespace netrouse
