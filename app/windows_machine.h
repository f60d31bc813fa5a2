// The composition root of the Windows logic: the Windows program, and the
// test build that runs it on any host.
#pragma once

#include "app/machine.h"
#include "collect/windows/tool_runner.h"

namespace netrouse {

// Windows evidence through the given tool runner, judged by the Windows
// rules; with no arguments, this machine's own sources, tools and sockets.
Machine windowsMachine(Sources sources, CommandRunner run, DatagramSender send);
Machine windowsMachine();

}  // namespace netrouse
