#include "summary/fleet_row.h"

#include <algorithm>

#include "util/json_parse.h"

namespace netrouse {
namespace {

std::string textOf(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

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
    const auto status = statusNamed(textOf(c, "status"));
    if (status != CheckStatus::Fail && status != CheckStatus::Warn) continue;
    FleetCheck check{textOf(c, "id"), severityNamed(textOf(c, "severity")), textOf(c, "action")};
    (status == CheckStatus::Fail ? r.failed : r.warned).push_back(std::move(check));
  }
  // The most severe problem first: failures before warnings, then by
  // severity, then in the document's order; the first with an action.
  auto consider = [&](const std::vector<FleetCheck>& list) {
    for (const auto& c : list) {
      if (c.action.empty()) continue;
      if (!first || severityRank(c.severity) < severityRank(first->severity)) first = &c;
    }
  };
  consider(r.failed);
  if (!first) consider(r.warned);
  if (first) r.firstAction = first->action;
  return r;
}

}  // namespace netrouse
