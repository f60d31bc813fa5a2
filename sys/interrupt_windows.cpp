#include "sys/interrupt.h"

#include <windows.h>

#include <atomic>

namespace netrouse {
namespace {

std::atomic<bool> caught{false};
HANDLE mainThread = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
  caught = true;
  // A write that blocks on a pipe whose reader stalled would hold the run:
  // the main thread's blocking I/O is cancelled, and the write reports it.
  if (mainThread) CancelSynchronousIo(mainThread);
  // Ctrl+C and Ctrl+Break are ours to handle; closing the window ends the
  // process once this returns, whatever it says.
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

void catchInterrupts() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool interrupted() { return caught; }

void ignoreBrokenPipe() {}

}  // namespace netrouse
