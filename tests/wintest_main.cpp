// netrouse-wintest: the program with the Windows evidence on any host, so
// that the Windows logic runs its whole-program tests here against
// stand-in tools. Not shipped.
#include "app/program.h"
#include "app/windows_machine.h"

int main(int argc, char** argv) { return netrouse::runProgram(argc, argv, netrouse::windowsKit()); }
