#include "sys/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace netrouse {
namespace {

// Everything, also into a non-blocking pipe whose reader is slow: a full
// pipe is waited for, not taken for an error.
void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // closed or broken: nowhere left to write
    }
  }
}

}  // namespace

void writeStdout(std::string_view text) { writeAll(STDOUT_FILENO, text); }
void writeStderr(std::string_view text) { writeAll(STDERR_FILENO, text); }
bool stderrIsConsole() { return isatty(STDERR_FILENO) == 1; }

}  // namespace netrouse
