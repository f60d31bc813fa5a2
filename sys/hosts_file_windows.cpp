/*
 * Builds the path from the system directory; a length of MAX_PATH or more means the buffer was too
 * small and gives "".
 */
#include "sys/hosts_file.h"

#include <windows.h>

#include "sys/wide.h"

namespace netrouse {

std::string hostsFilePath() {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "";
  return fromWide(std::wstring_view(folder, n)) + "\\drivers\\etc\\hosts";
}

}  // namespace netrouse
