// JSON text as Netrouse writes it: string literals with the report's
// escapes (safe to embed in HTML), and any value built as a tree (the
// saved evidence) as compact text with those same escapes.
#pragma once

#include <string>
#include <string_view>

#include "util/json_parse.h"

namespace netrouse {

// A JSON string literal for the text; bytes that are not UTF-8 become
// U+FFFD.
std::string jsonQuote(std::string_view text);

std::string jsonValueText(const Json& value);

}  // namespace netrouse
