// For programs that end an interrupted run themselves (the listener):
// Ctrl+C, Ctrl+Break, SIGINT, SIGTERM and SIGHUP (a dropped SSH session)
// set a flag instead of ending the process, and wake whatever waits on a
// socket or a write.
#pragma once

namespace netrouse {

void catchInterrupts();
bool interrupted();

// A write to a pipe whose reader has gone is an error the writer reports
// (POSIX: SIGPIPE ignored); Windows has no such signal.
void ignoreBrokenPipe();

}  // namespace netrouse
