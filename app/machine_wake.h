// The wake seams of this machine, for netrouse-wake and netrouse-relay
// alike: its cards, its routes, its sockets and its clocks.
#pragma once

#include "wake/wake_program.h"

namespace netrouse {

// `interruptible`: the pauses end at Ctrl+C (netrouse-wake's run); the
// relay's wakes run to their end whatever it is sent.
WakeSystem machineWakeSystem(bool interruptible);

}  // namespace netrouse
