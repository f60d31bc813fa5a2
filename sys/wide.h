// What the Windows implementations share: UTF-8 and UTF-16 conversions,
// the system's messages, and the functions of DLLs that are not KnownDLLs.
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

// A function of IPHLPAPI.DLL, or null (GetLastError says why). The DLL is
// not one of the KnownDLLs, so a static import would be looked for beside
// the program first, where a planted copy would run elevated: it is
// loaded from System32 only, once, and kept.
void* iphlpapiFunction(const char* name);

// A function of a System32 DLL that is not one of the KnownDLLs (winhttp,
// crypt32), loaded from System32 only, for the same reason; null when the
// DLL or the function is missing.
void* system32Function(const wchar_t* dll, const char* name);

}  // namespace netrouse
