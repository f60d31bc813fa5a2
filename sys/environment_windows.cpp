#include "sys/environment.h"

#include <windows.h>

#include <vector>

#include "sys/wide.h"

namespace netrouse {

std::optional<std::string> environmentVariable(const char* name) {
  const std::wstring wide = toWide(name);
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::vector<wchar_t> value(size);
  const DWORD n = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  // Changed between the two calls: what there is now, or nothing.
  if (n >= size) return std::nullopt;
  return fromWide(std::wstring_view(value.data(), n));
}

}  // namespace netrouse
