// Small, stateless tests on the free text that the Windows tools print:
// PowerShell's list format, labelled values and wake setting words.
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

// The value after a label: white space, then a colon or a blank, then
// white space, then the longest run of characters for which `inValue`
// holds, read as "\s*[: ]\s*(V+)" reads at `pos` (leftmost-first, greedy).
// Linear in the white space it crosses; nothing when there is no value.
std::optional<std::string_view> separatedValue(std::string_view text, std::size_t pos,
                                               bool (*inValue)(char));

// The records of PowerShell's list format: runs of lines separated by
// blank lines, each record a view of its lines.
std::vector<std::string_view> listRecords(std::string_view output);

}  // namespace netrouse
