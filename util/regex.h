// Regular-expression helpers over Boost.Regex, kept out of the other
// headers: only the probes that match a fixed pattern include this one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/regex.hpp>

namespace netrouse {

// The first capture group of the leftmost match, trimmed; empty when there
// is no match or the pattern does not have exactly one group.
std::string firstMatch(const boost::regex& pattern, std::string_view text);

// The given capture group of the leftmost match, untrimmed; nothing when
// there is no match (or the matcher gives up on a pathological input).
std::optional<std::string_view> matchGroup(const boost::regex& pattern, std::string_view text,
                                           int group);

}  // namespace netrouse
