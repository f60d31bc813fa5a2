#include "sys/errno_text_posix.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace netrouse {
namespace {

// The errors a person meets in Chinese with the name to search for; any
// other in the C library's words with its number.
TEST(ErrnoText, CommonOnesInChineseOthersWithTheirNumber) {
  const struct {
    int error;
    const char* text;
  } cases[] = {
      {EACCES, "权限不够（EACCES）"},
      {EPERM, "不允许的操作（EPERM）"},
      {ENOSPC, "设备上没有空间（ENOSPC）"},
      {EEXIST, "文件已存在（EEXIST）"},
      {EADDRINUSE, "地址已被占用（EADDRINUSE）"},
      {ENETUNREACH, "网络不可达（ENETUNREACH）"},
      {EOPNOTSUPP, "不支持的操作（EOPNOTSUPP）"},
  };
  for (const auto& c : cases) EXPECT_EQ(errnoText(c.error), c.text);
  const std::string other = errnoText(EDOM), number = "（errno " + std::to_string(EDOM) + "）";
  ASSERT_GT(other.size(), number.size());
  EXPECT_EQ(other.substr(other.size() - number.size()), number);
}

}  // namespace
}  // namespace netrouse
