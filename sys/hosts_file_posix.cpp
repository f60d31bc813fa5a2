/*
 * Gives a fixed path, without checking that the file exists.
 */
#include "sys/hosts_file.h"

namespace netrouse {

std::string hostsFilePath() { return "/etc/hosts"; }

}  // namespace netrouse
