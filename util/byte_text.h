// Bytes as text and back: lower-case hex (two digits a byte) and Base64
// (RFC 4648, with padding), for the saved evidence, the relay's token
// digests and pins, and the listener's payloads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netrouse {

std::string hexText(const std::vector<std::uint8_t>& bytes);

// What a reader takes: only what hexText writes (a saved file, where
// anything else means it was altered), or either case (a file a person
// may have written).
enum class HexLetters { LowerOnly, EitherCase };
// Exactly two hex digits a byte, or nothing.
std::optional<std::vector<std::uint8_t>> bytesOfHex(std::string_view text, HexLetters letters);

std::string base64Text(std::string_view bytes);
std::string base64Text(const std::vector<std::uint8_t>& bytes);
// Only what base64Text writes: whole groups of four, padding only at the end.
std::optional<std::string> bytesOfBase64(std::string_view text);

}  // namespace netrouse
