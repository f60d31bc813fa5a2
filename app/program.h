// The whole program from its arguments to its exit status, for the
// machine its composition root built.
#pragma once

#include "app/machine.h"

namespace netrouse {

int runProgram(int argc, char** argv, const Machine& machine);

}  // namespace netrouse
