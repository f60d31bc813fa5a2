// The Chinese text report for a person at a console.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "report/report.h"
#include "sys/console.h"

namespace netrouse {

// The whole report, one line feed after every line.
std::string formatReport(const Report& report);

// Writes the report line by line, to standard output unless told otherwise.
void printReport(const Report& report,
                 const std::function<void(std::string_view)>& write = writeStdout);

// One-line form of a VLAN record.
std::string formatVLAN(const VLANReport& vlan);

}  // namespace netrouse
