#include <gtest/gtest.h>

#include "report/report.h"

namespace netrouse {
namespace {

// Each word reads back as the value it was written from; other words,
// other cases and the other set's words name nothing.
TEST(ReportWords, StatusAndSeverityReadBack) {
  for (CheckStatus s : {CheckStatus::Pass, CheckStatus::Warn, CheckStatus::Fail, CheckStatus::Manual, CheckStatus::Info}) {
    EXPECT_EQ(statusNamed(statusWord(s)), s) << statusWord(s);
  }
  for (CheckSeverity s : {CheckSeverity::Critical, CheckSeverity::Warning, CheckSeverity::Manual, CheckSeverity::Info}) {
    EXPECT_EQ(severityNamed(severityWord(s)), s) << severityWord(s);
  }
  for (const char* word : {"", "Fail", "fail ", "critical", "error"}) {
    EXPECT_EQ(statusNamed(word), std::nullopt) << word;
  }
  for (const char* word : {"", "Critical", "warn", "fail", "severe"}) {
    EXPECT_EQ(severityNamed(word), std::nullopt) << word;
  }
}

}  // namespace
}  // namespace netrouse
