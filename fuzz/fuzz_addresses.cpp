// MAC and IP texts: the parsers, and that the text forms read back.
#include <cstdint>
#include <string>

#include "util/address.h"

using namespace netrouse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto m = normalizeMAC(text);
  if (m ? m->empty() : m.error().empty()) __builtin_trap();
  // The normal form must be a fixed point: normalising it again changes nothing.
  if (m && normalizeMAC(*m) != m) __builtin_trap();
  if (m && !macBytes(*m)) __builtin_trap();
  if (auto ip = parseIP(text)) {
    const std::string form = ipText(*ip);
    auto again = parseIP(form);
    if (!again) __builtin_trap();
    // An address with an IPv4 form may read back as a different value, so only that form is
    // compared; without one, the address must come back identical.
    if (ipv4Form(*ip) != ipv4Form(*again)) __builtin_trap();
    if (!ipv4Form(*ip) && *again != *ip) __builtin_trap();
  }
  prefixContains(text, IPv4{192, 168, 1, 20});
  parseIPv4Text(text);
  return 0;
}
