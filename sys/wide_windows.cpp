#include "sys/wide.h"

#include <windows.h>

namespace netrouse {

std::wstring toWide(std::string_view utf8) {
  // The API rejects a length of 0, so empty text is answered here.
  if (utf8.empty()) return {};
  // The length is passed explicitly, so n counts no terminator: the two bytes of "é" give n = 1.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string fromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string systemMessage(unsigned long code, const std::string& insert) {
  // Every insert of the message gets the same text, so that none is left
  // as a bare "%1" (or read beyond the arguments given).
  const std::wstring wideInsert = toWide(insert);
  DWORD_PTR inserts[9];
  for (auto& i : inserts) i = reinterpret_cast<DWORD_PTR>(wideInsert.c_str());
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast of a pointer to a pointer and the LocalFree below.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0,
      reinterpret_cast<va_list*>(inserts));
  std::string text;
  if (n > 0 && buffer) text = fromWide(std::wstring_view(buffer, n));
  if (buffer) LocalFree(buffer);
  // The system's messages end in a period and a line break.
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  // A code without a message still yields text, such as "Windows error 12345".
  if (text.empty()) text = "Windows error " + std::to_string(code);
  return text;
}

void* iphlpapiFunction(const char* name) { return system32Function(L"iphlpapi.dll", name); }

void* system32Function(const wchar_t* dll, const char* name) {
  // Windows counts each load, and the module stays for the program's life.
  const HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}

}  // namespace netrouse
