// One audit line per request, to standard error (the journal keeps it):
// when, from where, which token, what was asked, and what came of it. Each
// value is one word: what a client sent is escaped and cut, so a request
// cannot forge a line of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/time_point.h"

namespace netrouse {

struct AuditEntry {
  std::string client;     // address:port
  std::string token;      // its name; "" when none was recognised
  std::string method;
  std::string path;       // as sent
  std::string target;     // the configured target it named; ""
  int status = 0;         // 0: none was sent (the client went away first)
  std::string result;     // the wake's result, or the refusal's word
  std::int64_t elapsedMs = 0;
  bool joined = false;    // it shared a wake already running
};

std::string auditLine(const AuditEntry& entry, const TimePoint& at);

}  // namespace netrouse
