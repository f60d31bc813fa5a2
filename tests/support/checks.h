// Test support: finding checks by their ID, and listing them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace netrouse::testing {

// Each check as "id/status/severity", in report order.
inline std::vector<std::string> checkIDs(const std::vector<Check>& checks) {
  std::vector<std::string> out;
  for (const auto& c : checks) {
    out.push_back(c.id + "/" + std::string(statusWord(c.status)) + "/" + std::string(severityWord(c.severity)));
  }
  return out;
}

// The check with this ID (the `nth` one of that ID, counting from 0); a
// test failure and an empty check when there is none.
inline const Check& checkByID(const std::vector<Check>& checks, std::string_view id, std::size_t nth = 0) {
  for (const auto& c : checks) {
    if (c.id == id && nth-- == 0) return c;
  }
  ADD_FAILURE() << "no check " << id;
  static const Check kNone{.id = "", .status = CheckStatus::Info, .severity = CheckSeverity::Info, .title = ""};
  return kNone;
}

}  // namespace netrouse::testing
