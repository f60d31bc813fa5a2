// The fleet summary in its three forms: a text table for a terminal, CSV
// for a spreadsheet, and one self-contained HTML page. Pure.
#pragma once

#include <string>
#include <vector>

#include "summary/fleet_row.h"

namespace netrouse {

std::string fleetText(const std::vector<MachineRow>& rows);

// RFC 4180, with a header line. A cell that a spreadsheet would take for
// a formula (starting with = + - @, a tab or a carriage return) gets a
// leading apostrophe: machine names come from the machines.
std::string fleetCSV(const std::vector<MachineRow>& rows);

// No external script, style or font (a Content-Security-Policy says so to
// the browser); every text from the documents escaped. On top the count
// of machines per failing check, then one row per machine with a coloured
// cell per check that fails or warns anywhere; columns sort on a click.
std::string fleetHTML(const std::vector<MachineRow>& rows);

}  // namespace netrouse
