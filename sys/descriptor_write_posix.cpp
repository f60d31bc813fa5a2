#include "sys/descriptor_write_posix.h"
#include "sys/errno_text_posix.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sys/interrupt.h"

namespace netrouse {
namespace {

// Until the descriptor takes bytes; false when an interrupt came first,
// or the deadline has passed and the reader has taken nothing for a while
// (`why` says which).
bool waitWritable(int fd, WriteDeadline giveUpAt, std::string& why) {
  const auto stalledAt = giveUpAt ? std::max(*giveUpAt, std::chrono::steady_clock::now() + kStalledReader)
                                  : std::chrono::steady_clock::time_point::max();
  while (true) {
    int wait = -1;
    if (giveUpAt) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(stalledAt - std::chrono::steady_clock::now());
      wait = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1000));
    }
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, wait);
    if (ready > 0) return true;  // writable, or an error the write will tell
    if (ready < 0 && errno != EINTR) {
      why = errnoText(errno);
      return false;
    }
    if (interrupted()) {
      why = kWriteInterrupted;
      return false;
    }
    if (giveUpAt && std::chrono::steady_clock::now() >= stalledAt) {
      why = kWriteTimeUp;
      return false;
    }
  }
}

}  // namespace

std::string writeDescriptor(int fd, std::string_view text, WriteDeadline giveUpAt) {
  std::string why;
  while (!text.empty()) {
    // With a deadline, no write may block: it waits until the descriptor
    // takes bytes, then writes no more than a pipe takes at once.
    if (giveUpAt && !waitWritable(fd, giveUpAt, why)) return why;
    const std::size_t size = giveUpAt ? std::min<std::size_t>(text.size(), PIPE_BUF) : text.size();
    const ssize_t n = ::write(fd, text.data(), size);
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!giveUpAt && !waitWritable(fd, giveUpAt, why)) return why;
    } else if (n < 0 && errno == EINTR) {
      if (interrupted()) return kWriteInterrupted;
    } else {
      return n < 0 ? errnoText(errno) : std::string("没有写出任何字节");  // closed or broken
    }
  }
  return "";
}

}  // namespace netrouse
