// The Windows program collects Windows evidence.
#include "collect/platform.h"

namespace netrouse {

const Platform& systemPlatform() { return windowsPlatform(); }

}  // namespace netrouse
