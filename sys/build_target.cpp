#include "sys/build_target.h"

namespace netrouse {

// Both from the build (CMakeLists.txt sets them on this file alone).
const char* buildVersion() { return NETROUSE_VERSION; }
const char* buildDate() { return NETROUSE_BUILD_DATE; }

}  // namespace netrouse
