/*
 * Compares against explicit ASCII ranges, so the locale has no say; "." and ".." pass the
 * character test and have to be excluded by name.
 */
#include "util/relay_name.h"

#include <algorithm>

namespace netrouse {

bool isRelayName(std::string_view name) {
  return !name.empty() && name.size() <= 64 && name != "." && name != ".." &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-';
         });
}

}  // namespace netrouse
