// The report's JSON document: fixed member order, omission of empty
// members, two-space indentation, and escaping safe for HTML embedding.
#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "render/time_text.h"
#include "util/json_text.h"
#include "report/report.h"

namespace netrouse {

// The document without its final line feed. Fails only for a report time
// whose year lies outside 0 to 9999.
tl::expected<std::string, std::string> encodeReportJSON(const Report& report);


}  // namespace netrouse
