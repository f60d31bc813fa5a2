// PowerShell's single-quoted literal: the one way a name from the machine
// enters a script the program sends or a command line its advice shows.
#pragma once

#include <string>
#include <string_view>

namespace netrouse {

// A PowerShell single-quoted literal: every single-quote character (the
// apostrophe and U+2018 to U+201B) doubled, nothing else escaped.
std::string psQuote(std::string_view value);

// The literal for a -Name parameter that reads wildcard patterns (the
// NetAdapter cmdlets): [ ] * ? and the escape character ` each get a
// backtick first, so "LAN [Dock]" names that adapter and no other; then
// psQuote.
std::string psQuoteName(std::string_view value);

}  // namespace netrouse
