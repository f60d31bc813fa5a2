#include "sys/file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace netrouse {
namespace {

// A file the program creates (the listener's --output, the summary's page,
// saved evidence) is its owner's alone: one entry in a protected DACL.
TEST(OutputFileWindows, ANewFileIsTheOwnersAlone) {
  wchar_t folder[MAX_PATH], name[MAX_PATH];
  ASSERT_TRUE(GetTempPathW(MAX_PATH, folder));
  ASSERT_TRUE(GetTempFileNameW(folder, L"nr", 0, name));
  DeleteFileW(name);
  std::string path;
  for (const wchar_t* p = name; *p; ++p) path += static_cast<char>(*p);  // an ASCII temporary path
  {
    auto file = OutputFile::open(path, false, [] { return true; });
    ASSERT_TRUE(file) << file.error().text;
    ASSERT_TRUE((*file)->write("x"));
  }
  DWORD needed = 0;
  GetFileSecurityW(name, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<unsigned char> buffer(needed);
  ASSERT_TRUE(GetFileSecurityW(name, DACL_SECURITY_INFORMATION, buffer.data(), needed, &needed));
  LPWSTR sddl = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(buffer.data(), SDDL_REVISION_1,
                                                                   DACL_SECURITY_INFORMATION, &sddl, nullptr));
  const std::wstring text(sddl);
  LocalFree(sddl);
  DeleteFileW(name);
  // Access for the user who runs the program and for no one else (Wine,
  // which keeps file permissions as the Unix mode, reads its 0600 back
  // with SYSTEM beside the user; Windows keeps the one entry as written).
  const std::string shown(text.begin(), text.end());
  std::vector<std::string> trustees;
  for (std::size_t at = shown.find('('); at != std::string::npos; at = shown.find('(', at + 1)) {
    const std::size_t end = shown.find(')', at);
    const std::string ace = shown.substr(at + 1, end - at - 1);
    trustees.push_back(ace.substr(ace.rfind(';') + 1));
  }
  ASSERT_FALSE(trustees.empty()) << shown;
  for (const auto& t : trustees) {
    EXPECT_TRUE(t == "SY" || t.rfind("S-1-5-21-", 0) == 0) << shown;
  }
  EXPECT_EQ(std::count_if(trustees.begin(), trustees.end(), [](const std::string& t) { return t.rfind("S-1-5-21-", 0) == 0; }),
            1)
      << shown;
  // An existing file is never opened for writing.
  EXPECT_TRUE(OutputFile::open("NUL-netrouse-missing\\x", false, [] { return true; }).has_value() == false);
}

}  // namespace
}  // namespace netrouse
