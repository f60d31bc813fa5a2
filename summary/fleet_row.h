// One machine's line of the fleet summary, read from the document that
// `netrouse --json` wrote on it. Pure: the text in, the row out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace netrouse {

// A check of a document whose status is one the report uses.
struct FleetCheck {
  std::string id;
  CheckStatus status = CheckStatus::Info;
  std::optional<CheckSeverity> severity;  // nothing: a word the report does not use
  std::string action;
};

// Why a file gave no row; each is listed, never skipped.
enum class DocumentProblem { None, Unreadable, NotJSON, Foreign, Unreplayable };
// "", "unreadable", "not-json", "foreign", "unreplayable"
std::string_view documentProblemWord(DocumentProblem p);

struct MachineRow {
  std::string file;      // as found
  std::string machine;   // host.hostname; the file's name where the document has none
  std::string os;        // host.os
  std::vector<FleetCheck> checks;  // in the document's order
  std::string firstAction;                 // of the most severe problem that has one
  DocumentProblem problem = DocumentProblem::None;
  std::string problemText;  // the reader's or the parser's words
};

// A `netrouse --json` document: an object with a `host` object and a
// `checks` array; anything else that parses is foreign.
MachineRow readDocument(const std::string& file, std::string_view text);

// A file that could not be read at all.
MachineRow unreadableFile(const std::string& file, const std::string& why);
// Saved evidence that could not be replayed (altered, another system's).
MachineRow unreplayableFile(const std::string& file, const std::string& why);

// The row's checks of one status, in the document's order.
std::vector<FleetCheck> checksWith(const MachineRow& row, CheckStatus status);

}  // namespace netrouse
