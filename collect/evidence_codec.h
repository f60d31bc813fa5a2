// The pieces every system's answers are made of, as evidence records hold
// them: bytes as lower-case hex, a file's bytes as text where they are
// UTF-8 (readable in the saved file) and base64 where they are not, a read
// error as its kind and words. Each decoder accepts what its encoder
// writes and fails on anything else (an altered file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "sys/regular_file.h"
#include "util/json_parse.h"

namespace netrouse {

std::string hexOf(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> bytesOfHex(const Json& value);

// {"text": ...} or {"base64": ...}.
Json dataOf(std::string_view bytes);
std::optional<std::string> bytesOfData(const Json& value);

Json readErrorOf(const ReadError& error);
ReadError readErrorFrom(const Json& value);

// A member's value of a type, where the record has it.
std::optional<std::string> textIn(const Json& object, const char* key);
std::optional<std::int64_t> integerIn(const Json& object, const char* key);
std::optional<bool> booleanIn(const Json& object, const char* key);

}  // namespace netrouse
