/*
 * Runs Boost searches and extracts one group, either as a view or as a trimmed copy. The view
 * points into the caller's text and must not outlive it.
 */
#include "util/regex.h"

#include "util/unicode.h"

namespace netrouse {

std::optional<std::string_view> matchGroup(const boost::regex& pattern, std::string_view text,
                                           int group) {
  try {
    boost::match_results<std::string_view::const_iterator> m;
    if (!boost::regex_search(text.begin(), text.end(), m, pattern)) return std::nullopt;
    return text.substr(static_cast<std::size_t>(m.position(group)),
                       static_cast<std::size_t>(m.length(group)));
  } catch (const std::runtime_error&) {
    return std::nullopt;  // the matcher gave up on a pathological input
  }
}

std::string firstMatch(const boost::regex& pattern, std::string_view text) {
  // mark_count leaves out the whole match, so a pattern without parentheses counts 0 and is
  // refused before any search.
  if (pattern.mark_count() != 1) return "";
  return std::string(trimSpace(matchGroup(pattern, text, 1).value_or("")));
}

}  // namespace netrouse
