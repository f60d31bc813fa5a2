// Small, stateless tests on the free text that the Windows tools print.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netrouse {

// The value of the first "key : value" line (key without regard to case,
// first thing on its line), trimmed. A key line with nothing after the
// colon has the empty value. Linear in the text.
std::string firstProperty(std::string_view text, std::string_view key);
std::string firstKeyValue(std::string_view text, std::string_view key);

bool isUnsupported(std::string_view value);
// Enabled, enable, true, yes, 1, or a text holding "enabled" that is not
// negated ("Not enabled").
bool isEnabled(std::string_view value);

// The first line that, trimmed, equals one of the keys without regard to
// case (simple case folding), trimmed; empty keys are skipped.
std::string matchingLine(const std::vector<std::string>& lines,
                         const std::vector<std::string>& keys);
std::string matchingOutputLine(std::string_view output, const std::vector<std::string>& keys);

// The white space of the tools' list formats: blank, tab, line feed, form
// feed and carriage return.
bool isPatternSpace(char c);
// ASCII letters, digits and the underscore, the characters a word boundary
// stands between.
bool isWordChar(char c);
// Whether `word` stands at `pos`, ASCII letters compared without case.
bool startsWithFold(std::string_view text, std::size_t pos, std::string_view word);

// The value after a label: white space, then a colon or a blank, then
// white space, then the longest run of characters for which `inValue`
// holds, read as "\s*[: ]\s*(V+)" reads at `pos` (leftmost-first, greedy).
// Linear in the white space it crosses; nothing when there is no value.
std::optional<std::string_view> separatedValue(std::string_view text, std::size_t pos,
                                               bool (*inValue)(char));

// The records of PowerShell's list format: runs of lines separated by
// blank lines, each record a view of its lines.
std::vector<std::string_view> listRecords(std::string_view output);

// The output split at every line feed; a carriage return before it stays
// on its line.
std::vector<std::string_view> splitLines(std::string_view output);

// The words of a text, split at runs of isPatternSpace characters.
std::vector<std::string> splitWords(std::string_view text);
// The items joined by the separator.
std::string joinTexts(const std::vector<std::string>& items, std::string_view separator);

}  // namespace netrouse
