#include "sys/console.h"

#include <windows.h>

#include <string>

#include "sys/wide.h"

namespace netrouse {
namespace {

// The reason when not all of the text was written, "" when it was.
std::string writeHandle(DWORD which, std::string_view text) {
  HANDLE h = GetStdHandle(which);
  if (text.empty()) return "";
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return "";  // no standard output at all: nothing to lose
  DWORD mode;
  if (GetConsoleMode(h, &mode)) {
    // A console shows the characters whatever its code page is.
    std::wstring wide = toWide(text);
    const wchar_t* p = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
      DWORD written = 0;
      DWORD chunk = left > 8192 ? 8192 : static_cast<DWORD>(left);
      // Never split a surrogate pair between two writes.
      if (chunk < left && p[chunk - 1] >= 0xD800 && p[chunk - 1] <= 0xDBFF) --chunk;
      if (!WriteConsoleW(h, p, chunk, &written, nullptr) || written == 0) return systemMessage(GetLastError());
      p += written;
      left -= written;
    }
    return "";
  }
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > (1u << 20) ? (1u << 20) : static_cast<DWORD>(left);
    if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) return systemMessage(GetLastError());
    p += written;
    left -= written;
  }
  return "";
}

}  // namespace

void writeStdout(std::string_view text) { writeHandle(STD_OUTPUT_HANDLE, text); }
std::string writeStdoutReporting(std::string_view text) { return writeHandle(STD_OUTPUT_HANDLE, text); }
void reserveStandardDescriptors() {}
void writeStderr(std::string_view text) { writeHandle(STD_ERROR_HANDLE, text); }
bool stderrIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace netrouse
