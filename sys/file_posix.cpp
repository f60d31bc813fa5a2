#include "sys/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace netrouse {
namespace {

class PosixFile : public OutputFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { close(fd_); }
  void write(std::string_view text) override {
    while (!text.empty() && error_.empty()) {
      const ssize_t n = ::write(fd_, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = std::strerror(errno);
        return;
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  std::string error() const override { return error_; }

 private:
  int fd_;
  std::string error_;
};

}  // namespace

tl::expected<std::unique_ptr<OutputFile>, std::string> OutputFile::open(const std::string& path,
                                                                        bool append) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_EXCL);
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return tl::unexpected(std::string(std::strerror(errno)));
  return std::unique_ptr<OutputFile>(new PosixFile(fd));
}

}  // namespace netrouse
