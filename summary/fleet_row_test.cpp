#include "summary/fleet_row.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// The manual failure stands before the critical one, so taking the first failure in document order
// would give the wrong action. The last check is critical too but has no action to offer.
const char* const kDocument = R"({
  "generated_at": "2026-12-17T22:00:00Z",
  "host": {"hostname": "pc-01", "os": "windows", "arch": "amd64"},
  "interfaces": null, "firmware": {"wol_setting": "", "notes": null}, "windows": {},
  "checks": [
    {"id": "active-interface", "status": "pass", "severity": "info", "title": "t"},
    {"id": "fast-startup", "status": "warn", "severity": "warning", "title": "t", "action": "关闭快速启动"},
    {"id": "erp", "status": "fail", "severity": "manual", "title": "t", "action": "在 BIOS 中关闭 ErP"},
    {"id": "wake-eth0-support", "status": "fail", "severity": "critical", "title": "t", "action": "启用 Wake on Magic Packet"},
    {"id": "no-action", "status": "fail", "severity": "critical", "title": "t"}
  ]
})";

TEST(FleetRow, ChecksAndTheFirstActionOfTheMostSevere) {
  const MachineRow r = readDocument("fetched/pc-01/report.json", kDocument);
  EXPECT_EQ(r.problem, DocumentProblem::None);
  EXPECT_EQ(r.machine, "pc-01");
  EXPECT_EQ(r.os, "windows");
  const auto failed = checksWith(r, CheckStatus::Fail), warned = checksWith(r, CheckStatus::Warn);
  ASSERT_EQ(failed.size(), 3u);
  EXPECT_EQ(failed[0].id, "erp");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].id, "fast-startup");
  ASSERT_EQ(r.checks.size(), 5u) << "every check, the passing one too";
  EXPECT_EQ(r.checks[0].status, CheckStatus::Pass);
  // A critical failure before a manual one, though it comes later.
  EXPECT_EQ(r.firstAction, "启用 Wake on Magic Packet");
}

// Two failures: the more severe one's action comes first, in the report's
// order of severities; equal ones and a word the report does not use
// (ranked with the least severe) keep the document's order.
TEST(FleetRow, SeverityRanksTheFirstAction) {
  const struct {
    const char* first;
    const char* second;
    const char* action;
  } cases[] = {
      {"critical", "warning", "a"}, {"warning", "critical", "b"}, {"manual", "warning", "b"},
      {"info", "manual", "b"},      {"manual", "manual", "a"},    {"severe", "info", "a"},
      {"info", "severe", "a"},      {"severe", "manual", "b"},    {"Critical", "warning", "b"},
  };
  for (const auto& c : cases) {
    const std::string doc = std::string(R"({"host":{},"checks":[{"id":"x","status":"fail","severity":")") + c.first +
                            R"(","action":"a"},{"id":"y","status":"fail","severity":")" + c.second +
                            R"(","action":"b"}]})";
    EXPECT_EQ(readDocument("r.json", doc).firstAction, c.action) << c.first << " then " << c.second;
  }
}

// A status is one of the report's words, compared byte for byte; a check
// with any other has no status to show and is left out.
TEST(FleetRow, StatusWords) {
  const MachineRow r = readDocument("s.json", R"({"host":{},"checks":[
    {"id":"a","status":"fail"},{"id":"b","status":"FAIL"},{"id":"c","status":"warn"},{"id":"d","status":"manual"},
    {"id":"e","status":"pass"},{"id":"f"},{"id":"g","status":7},{"id":"h","status":"info"}]})");
  std::vector<std::string> kept;
  for (const auto& c : r.checks) kept.push_back(c.id + "/" + std::string(statusWord(c.status)));
  EXPECT_EQ(kept, (std::vector<std::string>{"a/fail", "c/warn", "d/manual", "e/pass", "h/info"}));
  ASSERT_EQ(checksWith(r, CheckStatus::Fail).size(), 1u);
  EXPECT_EQ(checksWith(r, CheckStatus::Warn).at(0).id, "c");
}

TEST(FleetRow, OnlyWarningsOrNothing) {
  const MachineRow warned = readDocument(
      "a.json", R"({"host":{"os":"linux"},"checks":[{"id":"x","status":"warn","severity":"warning","action":"do"}]})");
  EXPECT_EQ(warned.machine, "a.json") << "no host name: the file's name";
  EXPECT_EQ(warned.firstAction, "do");
  const MachineRow clean = readDocument("b.json", R"({"host":{},"checks":[]})");
  EXPECT_TRUE(clean.checks.empty() && clean.firstAction.empty());
}

// Every file that is not a report says so; none is dropped.
TEST(FleetRow, WhatIsNotAReport) {
  const struct {
    const char* text;
    DocumentProblem problem;
  } cases[] = {
      {"", DocumentProblem::NotJSON},
      {"{\"host\":", DocumentProblem::NotJSON},
      {"\xff\xfe{\x00", DocumentProblem::NotJSON},
      {"[]", DocumentProblem::Foreign},
      {R"({"host":{},"checks":{}})", DocumentProblem::Foreign},
      {R"({"checks":[]})", DocumentProblem::Foreign},
      {R"({"type":"summary","status":0})", DocumentProblem::Foreign},
  };
  for (const auto& c : cases) {
    // text converts to a string_view that ends at the first NUL, so the third case arrives as the
    // three bytes FF FE {.
    const MachineRow r = readDocument("x.json", c.text);
    EXPECT_EQ(r.problem, c.problem) << c.text;
    EXPECT_FALSE(r.problemText.empty()) << c.text;
  }
  // Nesting far beyond any report is refused before anything walks it.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The brackets balance, so only the depth can refuse this text; a parser that accepted it would
  // lead to Foreign, as for "[]".
  EXPECT_EQ(readDocument("deep.json", deep).problem, DocumentProblem::NotJSON);
  EXPECT_EQ(unreadableFile("dir/y.json", "没有读取权限").machine, "y.json");
}

}  // namespace
}  // namespace netrouse
