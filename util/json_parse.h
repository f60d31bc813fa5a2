// Reading JSON that comes from elsewhere (another program's output, files
// fetched from many machines) into nlohmann's tree, without the ways such
// input can hurt: one linear pass first, no recursion before the depth is
// known to be bounded, and our own error messages.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace netrouse {

using Json = nlohmann::ordered_json;

// Exactly one JSON value, white space around it allowed. Bytes that are
// not valid UTF-8 and unpaired surrogate escapes count as U+FFFD; a number
// beyond the double range is a number of unknown value; nesting deeper
// than 512 levels fails. The error is a message of our own.
tl::expected<Json, std::string> parseJSON(std::string_view text);

// The value as compact JSON text.
std::string dumpJSON(const Json& value);

}  // namespace netrouse
