/*
 * Joins uname's system name and release with one space.
 */
#include "sys/kernel.h"

#include <sys/utsname.h>

namespace netrouse {

std::string kernelRelease() {
  utsname u{};
  if (uname(&u) != 0) return "";
  return std::string(u.sysname) + " " + u.release;
}

}  // namespace netrouse
