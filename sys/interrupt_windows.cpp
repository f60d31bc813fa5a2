#include "sys/interrupt.h"

#include <windows.h>

#include <atomic>

namespace netrouse {
namespace {

std::atomic<bool> caught{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
  caught = true;
  // Ctrl+C and Ctrl+Break are ours to handle; closing the window ends the
  // process once this returns, whatever it says.
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

void catchInterrupts() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

bool interrupted() { return caught; }

}  // namespace netrouse
