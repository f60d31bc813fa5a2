// Small, stateless tests on the free text that the Windows tools print.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace netrouse {

// The value of the first "key : value" line (key without regard to case,
// first thing on its line), trimmed. A key line with nothing after the
// colon takes the next non-blank line, whole.
std::string firstProperty(std::string_view text, std::string_view key);
std::string firstKeyValue(std::string_view text, std::string_view key);

bool isUnsupported(std::string_view value);
bool isEnabled(std::string_view value);

// The first line, trimmed, that contains one of the keys (compared after
// lower-casing both); empty keys are skipped.
std::string matchingLine(const std::vector<std::string>& lines,
                         const std::vector<std::string>& keys);
std::string matchingOutputLine(std::string_view output, const std::vector<std::string>& keys);

// The output split at every line feed; a carriage return before it stays
// on its line.
std::vector<std::string_view> splitLines(std::string_view output);

// The items joined by the separator.
std::string joinTexts(const std::vector<std::string>& items, std::string_view separator);

}  // namespace netrouse
