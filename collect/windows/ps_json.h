// Reading the JSON that PowerShell's ConvertTo-Json prints, with the
// shapes it really produces: a single value where a list was meant, a bare
// string, or null.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "util/json_parse.h"

namespace netrouse {

// One member of a record decoded from a JSON object: a text, or a raw
// value kept as its JSON text.
struct JsonField {
  const char* key;
  std::string* text = nullptr;
  std::string* raw = nullptr;
};

// Fills the fields from a value that must be an object or null: a key
// selects the field of exactly that name, else one whose name matches
// without regard to case; unknown keys are ignored; null leaves a text
// untouched. A value of another type for a text field fails the whole
// record. null decodes to nothing at all.
tl::expected<void, std::string> decodeValue(const Json& value,
                                            std::initializer_list<JsonField> fields);
// The same from a JSON text that must be exactly one value.
tl::expected<void, std::string> decodeRecord(std::string_view text,
                                             std::initializer_list<JsonField> fields);

// The elements of an array text as raw JSON texts; a text that is not an
// array is a list of itself; empty and "null" give no element.
std::vector<std::string> rawObjectList(std::string_view raw);

// Visits the elements of a list as PowerShell prints lists: an array's
// elements, a single value, or nothing for null. The text form takes what
// rawObjectList takes, skipping what would not decode.
void forEachElement(const Json& value, const std::function<void(const Json&)>& visit);
void forEachListElement(std::string_view raw, const std::function<void(const Json&)>& visit);

// The elements that are JSON strings with something besides white space,
// unchanged (not trimmed).
std::vector<std::string> rawStringList(std::string_view raw);

}  // namespace netrouse
