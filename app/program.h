// The whole program from its arguments to its exit status, for the
// machines its composition root can judge.
#pragma once

#include "app/machine.h"

namespace netrouse {

int runProgram(int argc, char** argv, const MachineKit& kit);

}  // namespace netrouse
