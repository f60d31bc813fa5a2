// The whole program from its arguments to its exit status, for the
// evidence of one operating system.
#pragma once

#include "collect/platform.h"

namespace netrouse {

int runProgram(int argc, char** argv, const Platform& platform);

}  // namespace netrouse
