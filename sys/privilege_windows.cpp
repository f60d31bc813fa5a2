/*
 * Queries the process token's elevation; a failed open or query gives no answer.
 */
#include "sys/privilege.h"

#include <windows.h>

namespace netrouse {

std::optional<bool> runsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  // Closed before checking ok, so both outcomes release it.
  CloseHandle(token);
  if (!ok) return std::nullopt;
  return elevation.TokenIsElevated != 0;
}

}  // namespace netrouse
