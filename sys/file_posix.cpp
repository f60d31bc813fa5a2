#include "sys/file.h"
#include "sys/errno_text_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "sys/descriptor_write_posix.h"
#include "sys/interrupt.h"

namespace netrouse {
namespace {

class PosixFile : public OutputFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { close(fd_); }
  bool write(std::string_view text) override {
    if (error_.empty()) error_ = writeDescriptor(fd_, text, giveUpAt_);
    return error_.empty();
  }
  std::string error() const override { return error_; }

 private:
  int fd_;
  std::string error_;
};

// Whether the file we opened is a regular one whose last byte is no line
// feed. Read through a second descriptor: the written one may only write.
bool endsMidLine(int fd, const std::string& path) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (reader < 0) return false;
  struct stat same {};
  char last = '\n';
  const bool mid = fstat(reader, &same) == 0 && same.st_ino == st.st_ino && same.st_dev == st.st_dev &&
                   pread(reader, &last, 1, st.st_size - 1) == 1 && last != '\n';
  close(reader);
  return mid;
}

}  // namespace

tl::expected<std::unique_ptr<OutputFile>, OpenFailure> OutputFile::open(const std::string& path, bool append,
                                                                        const std::function<bool()>& giveUp) {
  // Non-blocking only to open: a FIFO without a reader fails at once
  // (ENXIO) instead of blocking past the timeout; writes block as usual.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : O_EXCL);
  int fd = -1;
  while ((fd = ::open(path.c_str(), flags, 0600)) < 0) {
    const int error = errno;
    if (error == EINTR && !(giveUp && giveUp())) continue;
    if (error == ENXIO && !(giveUp && giveUp())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    return tl::unexpected(OpenFailure{error == EEXIST, error == ENXIO ? "没有程序在读这个 FIFO" : errnoText(error)});
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  auto file = std::unique_ptr<OutputFile>(new PosixFile(fd));
  if (append && endsMidLine(fd, path) && !file->write("\n")) return tl::unexpected(OpenFailure{false, file->error()});
  return file;
}

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

}  // namespace netrouse
