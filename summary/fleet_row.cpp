/*
 * Turns the text of one report into a MachineRow. readDocument parses the text, checks its shape,
 * sorts the checks into failed and warned, and picks the one action to show first. A failed parse
 * or a wrong shape returns early with problem and problemText set, and the machine then goes by
 * its file's base name. unreadableFile builds the same kind of row when there is no text to parse.
 */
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

// Lower is more severe. An unknown or empty severity ranks 3, level with "info", so it can still
// supply the action.
int severityRank(const std::string& s) {
  if (s == "critical") return 0;
  if (s == "warning") return 1;
  if (s == "manual") return 2;
  return 3;
}

}  // namespace

std::string_view documentProblemWord(DocumentProblem p) {
  switch (p) {
    case DocumentProblem::None: return "";
    case DocumentProblem::Unreadable: return "unreadable";
    case DocumentProblem::NotJSON: return "not-json";
    case DocumentProblem::Foreign: return "foreign";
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
  // The order matters: each iterator is compared with end() before it is dereferenced.
  if (!doc.is_object() || host == doc.end() || !host->is_object() || checks == doc.end() || !checks->is_array()) {
    r.problem = DocumentProblem::Foreign;
    r.problemText = "没有 host 对象与 checks 数组";
    return r;
  }
  if (const std::string name = textOf(*host, "hostname"); !name.empty()) r.machine = name;
  r.os = textOf(*host, "os");
  const FleetCheck* first = nullptr;
  for (const auto& c : *checks) {
    if (!c.is_object()) continue;
    FleetCheck check{textOf(c, "id"), textOf(c, "status"), textOf(c, "severity"), textOf(c, "action")};
    if (check.status == "fail") r.failed.push_back(check);
    if (check.status == "warn") r.warned.push_back(check);
  }
  // The most severe problem first: failures before warnings, then by
  // severity, then in the document's order; the first with an action.
  auto consider = [&](const std::vector<FleetCheck>& list) {
    for (const auto& c : list) {
      if (c.action.empty()) continue;
      // The strict < keeps the earlier check on a tie: ranks 2, 0, 0 choose the second.
      if (!first || severityRank(c.severity) < severityRank(first->severity)) first = &c;
    }
  };
  consider(r.failed);
  // Reached also when checks failed but none of them has an action.
  if (!first) consider(r.warned);
  if (first) r.firstAction = first->action;
  return r;
}

}  // namespace netrouse
