/*
 * Reads the physical DNS host name as wide text and converts it; on success size no longer counts
 * the terminator.
 */
#include "sys/hostname.h"

#include <windows.h>

#include "sys/wide.h"

namespace netrouse {

std::optional<std::string> hostName() {
  wchar_t buf[256];
  DWORD size = 256;
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf, &size)) return std::nullopt;
  return fromWide(std::wstring_view(buf, size));
}

}  // namespace netrouse
