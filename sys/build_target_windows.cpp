/*
 * Answers at compile time: the system is fixed, the processor comes from GCC-style or MSVC macros.
 */
#include "sys/build_target.h"

namespace netrouse {

const char* buildOS() { return "windows"; }

const char* buildArch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#else
  return "unknown";
#endif
}

}  // namespace netrouse
