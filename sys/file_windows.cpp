#include "sys/file.h"

#include <windows.h>

#include "sys/wide.h"

namespace netrouse {
namespace {

class WindowsFile : public OutputFile {
 public:
  explicit WindowsFile(HANDLE h) : h_(h) {}
  ~WindowsFile() override { CloseHandle(h_); }
  void write(std::string_view text) override {
    while (!text.empty() && error_.empty()) {
      DWORD written = 0;
      const DWORD chunk = text.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(text.size());
      if (!WriteFile(h_, text.data(), chunk, &written, nullptr) || written == 0) {
        error_ = systemMessage(GetLastError());
        return;
      }
      text.remove_prefix(written);
    }
  }
  std::string error() const override { return error_; }

 private:
  HANDLE h_;
  std::string error_;
};

}  // namespace

tl::expected<std::unique_ptr<OutputFile>, std::string> OutputFile::open(const std::string& path,
                                                                        bool append) {
  // FILE_APPEND_DATA alone: every write lands at the end of the file.
  HANDLE h = CreateFileW(toWide(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                         FILE_SHARE_READ, nullptr, append ? OPEN_ALWAYS : CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return tl::unexpected(systemMessage(GetLastError()));
  return std::unique_ptr<OutputFile>(new WindowsFile(h));
}

}  // namespace netrouse
