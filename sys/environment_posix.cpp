/*
 * Copies the value out of the C environment; set but empty differs from unset.
 */
#include "sys/environment.h"

#include <cstdlib>

namespace netrouse {

std::optional<std::string> environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace netrouse
