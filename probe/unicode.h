// Unicode helpers shared by the probes, the rules and the renderers:
// UTF-8 decoding, white-space trimming, simple case mapping and folding,
// and the double-quoted text form used in error messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace netrouse {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One decoded character. An invalid or truncated sequence decodes to
// U+FFFD with width 1 and valid false, so every bad byte is a character
// of its own.
struct Utf8Char {
  char32_t code;
  std::size_t width;
  bool valid;
};
Utf8Char decodeUtf8(std::string_view text, std::size_t pos);
void appendUtf8(std::string& out, char32_t code);
bool isValidUtf8(std::string_view text);
// The text with every byte that is not valid UTF-8 replaced by U+FFFD.
std::string toValidUtf8(std::string_view text);

// The Unicode White_Space property.
bool isUnicodeSpace(char32_t code);
bool isBlank(std::string_view text);  // empty or white space only
std::string_view trimSpace(std::string_view text);

// Simple (one-to-one) case mappings applied per character; invalid bytes
// are kept as they are.
char32_t simpleLower(char32_t code);
char32_t simpleUpper(char32_t code);
char32_t simpleFold(char32_t code);
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
bool equalFold(std::string_view a, std::string_view b);

// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool isPrintable(char32_t code);

// The text in double quotes with backslash escapes: \" and \\, the
// C escapes \a \b \f \n \r \t \v, \xNN for other control bytes and for
// bytes that are not valid UTF-8, \uNNNN or \UNNNNNNNN for other
// characters that are not printable. Printable non-ASCII stays as is.
std::string quoteText(std::string_view text);

}  // namespace netrouse
