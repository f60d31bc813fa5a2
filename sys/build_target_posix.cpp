#include "sys/build_target.h"

namespace netrouse {

// The test build of the Windows logic reports its host's system.
const char* buildOS() {
#if defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

const char* buildArch() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#else
  return "unknown";
#endif
}

}  // namespace netrouse
