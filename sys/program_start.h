// What every program does first, in one place (each of sshd's programs
// runs the same start): descriptors 0-2 that the starting shell left
// closed opened on the null device, so no file the program opens takes
// their place; a write to a closed pipe an error, not the end; on Windows,
// DLLs from System32 only; and interrupts handled as the program needs.
#pragma once

namespace netrouse {

enum class OnInterrupt {
  EndTools,  // the diagnosis: the running tool's process tree ends, then the program
  SetFlag,   // the listener and the waker end their run themselves, with a summary
  End,       // the default: the program ends
};

void startProgram(OnInterrupt onInterrupt);

// What every program does last: where it has a console window of its own
// (started by a double click on Windows), the window would close with the
// program and take the report with it, so it says so and waits for a key
// (ten minutes at most). Returns the status unchanged.
int endProgram(int status);

}  // namespace netrouse
