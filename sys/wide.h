// UTF-8 and UTF-16 conversions for the Windows implementations.
#pragma once

#include <string>
#include <string_view>

namespace netrouse {

// Invalid UTF-8 becomes U+FFFD; unpaired surrogates likewise.
std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view wide);

// The system's message for an error code, without trailing line breaks;
// a "%1" in it is filled with `insert`.
std::string systemMessage(unsigned long code, const std::string& insert = "");

}  // namespace netrouse
