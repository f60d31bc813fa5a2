// netrouse for Windows: finds out why a machine does not wake from a magic
// packet, or why one sent from it does not arrive. It only reads; it
// changes nothing.
#include "app/program.h"
#include "sys/program_start.h"
#include "app/windows_machine.h"

int main(int argc, char** argv) {
  return netrouse::endProgram(netrouse::runProgram(argc, argv, netrouse::windowsKit()));
}
