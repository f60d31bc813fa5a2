// What the relay takes from OpenSSL: random bytes for tokens, SHA-256 to
// keep only their digest, a comparison that takes the same time whatever
// the bytes; the URL-safe Base64 of tokens (hex and plain Base64 are
// util/byte_text's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace netrouse {

using Bytes = std::vector<std::uint8_t>;

// From the system's generator through OpenSSL's; an error when it has none.
tl::expected<Bytes, std::string> randomBytes(std::size_t count);
Bytes sha256(std::string_view data);
// Equal size and bytes, compared in time that depends on the size alone.
bool sameBytes(const Bytes& a, const Bytes& b);

std::string base64UrlText(const Bytes& bytes);  // the URL-safe alphabet, no padding (tokens)

}  // namespace netrouse
