/*
 * Asks gethostname for the name, ending the buffer by hand because a truncated name may come back
 * unterminated.
 */
#include "sys/hostname.h"

#include <unistd.h>

namespace netrouse {

std::optional<std::string> hostName() {
  char buf[256];
  if (gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
  buf[sizeof buf - 1] = '\0';
  return std::string(buf);
}

}  // namespace netrouse
