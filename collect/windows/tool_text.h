// Small, stateless tests on the free text that the Windows tools print:
// labelled values and wake setting words.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netrouse {

bool isUnsupported(std::string_view value);
// Enabled, enable, true, yes, 1, or a text holding "enabled" that is not
// negated ("Not enabled").
bool isEnabled(std::string_view value);
// Disabled, disable, false, no, 0, or the words Chinese drivers show
// (已禁用, 禁用, 关闭).
bool isDisabled(std::string_view value);

// The value after a label: white space, then a colon or a blank, then
// white space, then the longest run of characters for which `inValue`
// holds, read as "\s*[: ]\s*(V+)" reads at `pos` (leftmost-first, greedy).
// Linear in the white space it crosses; nothing when there is no value.
std::optional<std::string_view> separatedValue(std::string_view text, std::size_t pos,
                                               bool (*inValue)(char));

}  // namespace netrouse
