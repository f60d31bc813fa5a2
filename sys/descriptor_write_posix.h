// Writing all of a text to a descriptor, for the POSIX implementations of
// standard output and of the files the program writes.
#pragma once

#include <string>
#include <string_view>

#include "sys/console.h"

namespace netrouse {

// Everything, also into a non-blocking pipe whose reader is slow: a full
// pipe is waited for, not taken for an error — until an interrupt the
// program catches, or `giveUpAt` (a stalled reader must hold neither an
// interrupted run nor one whose time is up). The reason when not all was
// written, "" when it was.
std::string writeDescriptor(int fd, std::string_view text, WriteDeadline giveUpAt);

}  // namespace netrouse
