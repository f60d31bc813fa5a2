// The fleet summary in its three forms: a text table for a terminal, CSV
// for a spreadsheet, and one self-contained HTML page. Pure.
#pragma once

#include <string>
#include <vector>

#include "summary/fleet_row.h"

namespace netrouse {

// The machine's name has its file beside it where names repeat.
std::string fleetText(const std::vector<MachineRow>& rows);

// RFC 4180, with a header line. A cell that a spreadsheet would take for
// a formula (starting with = + - @, a tab or a carriage return) gets a
// leading apostrophe: machine names come from the machines.
std::string fleetCSV(const std::vector<MachineRow>& rows);

// No external script, style or font (a Content-Security-Policy says so to
// the browser); every text from the documents escaped. On top the count
// of machines per failing kind of check, then one row per machine: its
// name (with its file where names repeat), its first action, its system,
// and a coloured cell per kind of check that fails or warns anywhere, the
// worst of its cards in it and each card in its title, blank where the
// machine has none; columns sort on a click.
std::string fleetHTML(const std::vector<MachineRow>& rows);

}  // namespace netrouse
