#include "sys/file.h"

#include <windows.h>

#include <sddl.h>

#include <string>
#include <vector>

#include "sys/wide.h"

namespace netrouse {
namespace {

class WindowsFile : public OutputFile {
 public:
  explicit WindowsFile(HANDLE h) : h_(h) {}
  ~WindowsFile() override { CloseHandle(h_); }
  bool write(std::string_view text) override {
    while (!text.empty() && error_.empty()) {
      DWORD written = 0;
      // WriteFile counts in a DWORD, so long text goes in pieces: 2.5 MiB becomes 1, 1 and 0.5
      // MiB.
      const DWORD chunk = text.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(text.size());
      if (!WriteFile(h_, text.data(), chunk, &written, nullptr) || written == 0) {
        error_ = systemMessage(GetLastError());
        break;
      }
      text.remove_prefix(written);
    }
    return error_.empty();
  }
  std::string error() const override { return error_; }

 private:
  HANDLE h_;
  std::string error_;
};

// The SID of the user the program runs as, as text; "" where the token
// cannot tell.
std::wstring userSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::wstring out;
  LPWSTR text = nullptr;
  if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    out = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return out;
}

}  // namespace

tl::expected<std::unique_ptr<OutputFile>, OpenFailure> OutputFile::open(const std::string& path, bool append,
                                                                        const std::function<bool()>&) {
  // FILE_APPEND_DATA: every write lands at the end of the file; reading
  // only to see whether the last line was ended.
  // A new file is its user's alone (what 0600 is on POSIX): a protected
  // DACL with one entry, full access for the user who runs the program,
  // nothing inherited.
  SECURITY_ATTRIBUTES owned{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring sddl = L"D:P(A;;FA;;;" + userSid() + L")";
  if (!userSid().empty() &&
      ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    owned.lpSecurityDescriptor = descriptor;
  }
  HANDLE h = CreateFileW(toWide(path).c_str(), append ? FILE_APPEND_DATA | FILE_READ_DATA : GENERIC_WRITE,
                         FILE_SHARE_READ, descriptor ? &owned : nullptr, append ? OPEN_ALWAYS : CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (descriptor) LocalFree(descriptor);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return tl::unexpected(OpenFailure{error == ERROR_FILE_EXISTS, systemMessage(error)});
  }
  auto file = std::unique_ptr<OutputFile>(new WindowsFile(h));
  LARGE_INTEGER size{};
  if (append && GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size) && size.QuadPart > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>((size.QuadPart - 1) & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
    char last = '\n';
    DWORD got = 0;
    if (ReadFile(h, &last, 1, &got, &at) && got == 1 && last != '\n' && !file->write("\n")) {
      return tl::unexpected(OpenFailure{false, file->error()});
    }
  }
  return file;
}

bool removeFile(const std::string& path) { return DeleteFileW(toWide(path).c_str()) != 0; }

}  // namespace netrouse
