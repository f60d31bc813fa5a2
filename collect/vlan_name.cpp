/*
 * Walks back over the digits a name ends in and accepts them only right after a dot or "vlan" in
 * any case.
 */
#include "collect/vlan_name.h"

#include "util/text.h"

namespace netrouse {

std::optional<std::int64_t> nameVLAN(std::string_view name) {
  std::size_t start = name.size();
  while (start > 0 && isDecimalDigit(name[start - 1])) --start;
  if (start == name.size()) return std::nullopt;
  // For "eth0.100" start is 5 and the dot is at 4; the tests on start keep both look-backs inside
  // the name.
  if ((start >= 1 && name[start - 1] == '.') || (start >= 4 && startsWithFold(name, start - 4, "vlan"))) {
    return saturatingDecimal(name.substr(start));
  }
  return std::nullopt;
}

}  // namespace netrouse
