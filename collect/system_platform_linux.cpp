// Placeholder until the Linux evidence lands: the Windows collectors.
#include "collect/platform.h"

namespace netrouse {

const Platform& systemPlatform() { return windowsPlatform(); }

}  // namespace netrouse
