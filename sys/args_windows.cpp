#include "sys/args.h"

#include <windows.h>
#include <shellapi.h>

#include "sys/wide.h"

namespace netrouse {

// argv of a console program is in the ANSI code page; the wide command
// line keeps every character.
std::vector<std::string> programArguments(int, char**) {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!list) return out;
  for (int i = 1; i < count; ++i) out.push_back(fromWide(list[i]));
  LocalFree(list);
  return out;
}

}  // namespace netrouse
