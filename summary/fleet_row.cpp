#include "summary/fleet_row.h"

#include <algorithm>

#include "util/json_parse.h"

namespace netrouse {
namespace {

// The type is tested before get, so a number or null under the key reads as "", just like a
// missing key.
std::string textOf(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// Both separators count, whichever comes last: "a/b\c.json" gives "c.json".
std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The report's order, most severe first; a word it does not use ranks
// with the least severe.
int severityRank(const std::optional<CheckSeverity>& s) {
  return static_cast<int>(s.value_or(CheckSeverity::Info));
}

}  // namespace

std::string_view documentProblemWord(DocumentProblem p) {
  switch (p) {
    case DocumentProblem::None: return "";
    case DocumentProblem::Unreadable: return "unreadable";
    case DocumentProblem::NotJSON: return "not-json";
    case DocumentProblem::Foreign: return "foreign";
    case DocumentProblem::Unreplayable: return "unreplayable";
  }
  return "";
}

MachineRow unreadableFile(const std::string& file, const std::string& why) {
  MachineRow r;
  r.file = file;
  r.machine = baseName(file);
  r.problem = DocumentProblem::Unreadable;
  r.problemText = why;
  return r;
}

MachineRow unreplayableFile(const std::string& file, const std::string& why) {
  MachineRow r = unreadableFile(file, why);
  r.problem = DocumentProblem::Unreplayable;
  return r;
}

MachineRow readDocument(const std::string& file, std::string_view text) {
  MachineRow r;
  r.file = file;
  r.machine = baseName(file);
  // Files fetched from many machines may hold anything: the guarded reader.
  const auto parsed = parseJSON(text);
  if (!parsed) {
    r.problem = DocumentProblem::NotJSON;
    r.problemText = parsed.error();
    return r;
  }
  const Json& doc = *parsed;
  const auto host = doc.is_object() ? doc.find("host") : doc.end();
  const auto checks = doc.is_object() ? doc.find("checks") : doc.end();
  if (!doc.is_object() || host == doc.end() || !host->is_object() || checks == doc.end() || !checks->is_array()) {
    r.problem = DocumentProblem::Foreign;
    r.problemText = "没有 host 对象与 checks 数组";
    return r;
  }
  if (const std::string name = textOf(*host, "hostname"); !name.empty()) r.machine = name;
  r.os = textOf(*host, "os");
  for (const auto& c : *checks) {
    if (!c.is_object()) continue;
    const auto status = statusNamed(textOf(c, "status"));
    if (!status) continue;  // a word the report does not use: no status to show
    r.checks.push_back({textOf(c, "id"), *status, severityNamed(textOf(c, "severity")), textOf(c, "action")});
  }
  // The most severe problem first: failures before warnings, then by
  // severity, then in the document's order; the first with an action.
  const FleetCheck* first = nullptr;
  for (CheckStatus status : {CheckStatus::Fail, CheckStatus::Warn}) {
    for (const auto& c : r.checks) {
      if (c.status != status || c.action.empty()) continue;
      if (!first || severityRank(c.severity) < severityRank(first->severity)) first = &c;
    }
    if (first) break;
  }
  if (first) r.firstAction = first->action;
  return r;
}

std::vector<FleetCheck> checksWith(const MachineRow& row, CheckStatus status) {
  std::vector<FleetCheck> out;
  for (const auto& c : row.checks) {
    if (c.status == status) out.push_back(c);
  }
  return out;
}

}  // namespace netrouse
