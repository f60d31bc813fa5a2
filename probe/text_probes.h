// Small, stateless tests on the free text that the Windows tools print.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/regex.hpp>

namespace netrouse {

// The first capture group of the leftmost match, trimmed; empty when there
// is no match or the pattern does not have exactly one group.
std::string firstMatch(const boost::regex& pattern, std::string_view text);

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

// The given capture group of the leftmost match, untrimmed; nothing when
// there is no match (or the matcher gives up on a pathological input).
std::optional<std::string_view> matchGroup(const boost::regex& pattern, std::string_view text,
                                           int group);

// The items joined by the separator.
std::string joinTexts(const std::vector<std::string>& items, std::string_view separator);

// The text with every regular-expression metacharacter escaped.
std::string escapeRegex(std::string_view text);

}  // namespace netrouse
