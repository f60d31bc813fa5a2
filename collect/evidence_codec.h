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

#include "collect/evidence.h"
#include "sys/neighbor_table.h"
#include "sys/regular_file.h"
#include "util/byte_text.h"
#include "util/json_parse.h"

namespace netrouse {

// Hex as util/byte_text writes it (hexText), lower case only.
std::optional<std::vector<std::uint8_t>> bytesOfHex(const Json& value);

// {"text": ...} or {"base64": ...}.
Json dataOf(std::string_view bytes);
std::optional<std::string> bytesOfData(const Json& value);

// The neighbour table's entries, as both systems' records hold them.
Json neighborsOf(const std::vector<NeighborEntry>& entries);
std::optional<std::vector<NeighborEntry>> neighborsFrom(const Json& list);

Json readErrorOf(const ReadError& error);
ReadError readErrorFrom(const Json& value);

// A member's value of a type, where the record has it.
std::optional<std::string> textIn(const Json& object, const char* key);
std::optional<std::int64_t> integerIn(const Json& object, const char* key);
std::optional<bool> booleanIn(const Json& object, const char* key);

// An answer that is either a list under `key` or the system's error text.
template <class T>
tl::expected<T, std::string> listOrError(const std::optional<Json>& answer, const char* key,
                                         std::optional<T> (*decode)(const Json&)) {
  if (!answer) return tl::unexpected(std::string(kNotInEvidence));
  if (auto error = textIn(*answer, "error")) return tl::unexpected(*error);
  if (answer->is_object() && answer->contains(key)) {
    if (auto list = decode((*answer)[key])) return *list;
  }
  return tl::unexpected(std::string("证据中的记录不完整"));
}

}  // namespace netrouse
