/*
 * Builds PowerShell literals, escaping wildcards before quoting. Text is walked by decoded
 * character, so a multi-byte quotation mark is doubled whole.
 */
#include "util/powershell_quote.h"

#include "util/utf8.h"

namespace netrouse {

std::string psQuote(std::string_view value) {
  std::string out = "'";
  for (std::size_t i = 0; i < value.size();) {
    const Utf8Char c = decodeUtf8(value, i);
    const std::string_view bytes = value.substr(i, c.width);
    out.append(bytes);
    // Bytes that do not decode are copied once, unchanged; it's becomes 'it''s'.
    if (c.valid && (c.code == U'\'' || (c.code >= 0x2018 && c.code <= 0x201B))) out.append(bytes);
    i += c.width;
  }
  out += '\'';
  return out;
}

std::string psQuoteName(std::string_view value) {
  std::string escaped;
  for (char c : value) {
    if (c == '[' || c == ']' || c == '*' || c == '?' || c == '`') escaped += '`';
    escaped += c;
  }
  return psQuote(escaped);
}

}  // namespace netrouse
