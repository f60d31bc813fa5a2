// One neighbour-table entry: the MAC an IPv4 address resolves to and the
// entry's state word, as either system reports it.
#pragma once

#include <string>

namespace netrouse {

struct Neighbor {
  std::string mac, state, source;
};

}  // namespace netrouse
