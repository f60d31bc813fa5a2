// For programs that end an interrupted run themselves (the listener):
// Ctrl+C, Ctrl+Break, SIGINT and SIGTERM set a flag instead of ending the
// process, and wake whatever waits on a socket.
#pragma once

namespace netrouse {

void catchInterrupts();
bool interrupted();

}  // namespace netrouse
