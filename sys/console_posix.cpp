#include "sys/console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "sys/interrupt.h"

namespace netrouse {
namespace {

// Everything, also into a non-blocking pipe whose reader is slow: a full
// pipe is waited for, not taken for an error, until an interrupt the
// program catches (a stalled reader must not hold it). The reason when
// not all was written.
std::string writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return std::strerror(errno);
      if (interrupted()) return "已中断（读取方没有在读）";
    } else if (n < 0 && errno == EINTR) {
      if (interrupted()) return "已中断（读取方没有在读）";
    } else {
      return n < 0 ? std::strerror(errno) : "没有写出任何字节";  // closed or broken
    }
  }
  return "";
}

}  // namespace

void writeStdout(std::string_view text) { writeAll(STDOUT_FILENO, text); }
void writeStderr(std::string_view text) { writeAll(STDERR_FILENO, text); }
std::string writeStdoutReporting(std::string_view text) { return writeAll(STDOUT_FILENO, text); }

void reserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number: this very one.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) ::close(opened);
  }
}
bool stderrIsConsole() { return isatty(STDERR_FILENO) == 1; }

}  // namespace netrouse
