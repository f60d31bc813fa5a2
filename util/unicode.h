// Unicode helpers shared by the probes, the rules and the renderers:
// white-space trimming, simple case mapping and folding,
// and the double-quoted text form used in error messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/utf8.h"

namespace netrouse {

// The Unicode White_Space property.
bool isUnicodeSpace(char32_t code);
bool isBlank(std::string_view text);  // empty or white space only
std::string_view trimSpace(std::string_view text);

// The columns a character takes on a terminal: 2 for East Asian wide and
// fullwidth characters (CJK ideographs, kana, Hangul, fullwidth forms and
// punctuation), 1 for the others; a text's width is the sum.
int columnWidth(char32_t code);
std::size_t displayWidth(std::string_view text);
// The text cut to at most `columns` columns, "…" in place of what was cut
// (a cell of a table on a terminal: one hostile value must not widen every
// row). Never cuts inside a character.
std::string cutToWidth(std::string_view text, std::size_t columns);

// Simple (one-to-one) case mappings applied per character; invalid bytes
// are kept as they are. equalFold compares with simple case folding.
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
bool equalFold(std::string_view a, std::string_view b);

// The text in double quotes with backslash escapes: \" and \\, the
// C escapes \a \b \f \n \r \t \v, \xNN for other control bytes and for
// bytes that are not valid UTF-8, \uNNNN or \UNNNNNNNN for other
// characters that are not printable. Printable non-ASCII stays as is.
std::string quoteText(std::string_view text);
// The same escapes without the quotes (and with '"' as it is): text from
// files shown inside a sentence.
std::string escapeControls(std::string_view text);

}  // namespace netrouse
