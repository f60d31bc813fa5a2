// The gateway, VLAN and neighbour-table readers.
#include <cstdint>
#include <string>

#include "collect/windows/gateway.h"
#include "collect/windows/vlan.h"
#include "collect/windows/arp_neighbor.h"

using namespace netrouse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  gatewayFromOutput(text);
  findWindowsVLANID(text);
  const std::int64_t n = parseVLANNumber(text);
  // Both ends are allowed results: -1 is the lowest, 9999 the highest.
  if (n < -1 || n > 9999) __builtin_trap();
  VLANReport v = vlanFromInventory(text, WindowsInventory{});  // the interface-name source
  // The flag and the number must agree, whatever the interface name.
  if (v.detected != v.id.has_value()) __builtin_trap();
  Neighbor nb = neighborFromOutput(text);
  // A MAC is either empty or 17 characters: six pairs of digits and five separators, 12 + 5.
  if (!nb.mac.empty() && nb.mac.size() != 17) __builtin_trap();
  return 0;
}
