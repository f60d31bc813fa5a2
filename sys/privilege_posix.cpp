/*
 * Compares the effective user ID with 0, always giving an answer.
 */
#include "sys/privilege.h"

#include <unistd.h>

namespace netrouse {

std::optional<bool> runsElevated() { return geteuid() == 0; }

}  // namespace netrouse
