// The report's JSON document: fixed member order, omission of empty
// members, two-space indentation, and escaping safe for HTML embedding.
#pragma once

#include <string>
#include <string_view>

#include "report/report.h"

namespace netrouse {

struct JsonOutput {
  std::string document;  // without the final line feed
  std::string error;     // non-empty when encoding failed
};

// Fails only for a report time whose year lies outside 0 to 9999.
JsonOutput encodeReportJSON(const Report& report);

// A JSON string literal for the text, with the escapes of the document.
std::string jsonQuote(std::string_view text);

// RFC 3339 in UTC with the fraction's trailing zeros removed; empty when
// the year lies outside 0 to 9999.
std::string formatRFC3339(const TimePoint& t);

}  // namespace netrouse
