#include "sys/console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "sys/descriptor_write_posix.h"

namespace netrouse {

void writeStdout(std::string_view text) { writeDescriptor(STDOUT_FILENO, text, std::nullopt); }
void writeStderr(std::string_view text) { writeDescriptor(STDERR_FILENO, text, std::nullopt); }
std::string writeStdoutReporting(std::string_view text, WriteDeadline giveUpAt) {
  return writeDescriptor(STDOUT_FILENO, text, giveUpAt);
}

void reserveStandardDescriptors() {
  // Upwards from 0, because open() fills the lowest gap: with 0 and 1 both closed, starting at 1
  // would get 0.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number: this very one.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) ::close(opened);
  }
}
bool stderrIsConsole() { return isatty(STDERR_FILENO) == 1; }

// A terminal is the shell's, which stays open after the program.
bool consoleOfItsOwn() { return false; }
bool waitForKey(std::chrono::seconds) { return false; }

}  // namespace netrouse
