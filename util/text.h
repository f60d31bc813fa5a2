// Splitting, joining and matching plain text: the helpers every reader of
// tool output and configuration files shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace netrouse {

// The white space of the tools' list formats and of configuration files:
// blank, tab, line feed, form feed and carriage return.
bool isPatternSpace(char c);
// The text without isPatternSpace characters at either end (ASCII only,
// cheaper than the Unicode trim where many lines are read).
std::string_view trimPatternSpace(std::string_view text);
// ASCII letters, digits and the underscore, the characters a word boundary
// stands between.
bool isWordChar(char c);
// '0' to '9' only.
bool isDecimalDigit(char c);
// The value of a run of decimal digits; beyond 64 bits it is the largest
// 64-bit value.
std::int64_t saturatingDecimal(std::string_view digits);
// Whether `word` stands at `pos`, ASCII letters compared without case.
bool startsWithFold(std::string_view text, std::size_t pos, std::string_view word);

// The output split at every line feed; a carriage return before it stays
// on its line.
std::vector<std::string_view> splitLines(std::string_view output);

// The words of a text, split at runs of isPatternSpace characters.
std::vector<std::string> splitWords(std::string_view text);
// The items of a comma-separated list, each trimmed of white space; empty
// items dropped ("a, b,,c" -> a, b, c).
std::vector<std::string> commaList(std::string_view text);
// The items joined by the separator.
std::string joinTexts(const std::vector<std::string>& items, std::string_view separator);

// The first line that, trimmed, equals one of the keys without regard to
// case (simple case folding), trimmed; empty keys are skipped.
std::string matchingLine(const std::vector<std::string>& lines,
                         const std::vector<std::string>& keys);

}  // namespace netrouse
