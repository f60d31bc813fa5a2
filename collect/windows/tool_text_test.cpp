/*
 * Pins the driver wordings that isUnsupported and isEnabled accept, beside near misses they must
 * refuse.
 */
#include "collect/windows/tool_text.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(ValueTests, UnsupportedAndEnabled) {
  for (const char* v : {"Unsupported", "Not Supported by driver", " NotPresent "}) {
    EXPECT_TRUE(isUnsupported(v)) << v;
  }
  EXPECT_TRUE(isUnsupported("不支持"));
  // "notpresent" is compared as the whole text, so the spaced form fails.
  for (const char* v : {"not present", "Disabled", "", "已禁用"}) EXPECT_FALSE(isUnsupported(v)) << v;
  for (const char* v : {" ENABLED ", "Enable", "True", "yes", "1", "Enabled\r", "Wake enabled",
                        "enabled in S5", "已启用", "启用", " 开启 "}) {
    EXPECT_TRUE(isEnabled(v)) << v;
  }
  // "未启用" contains "启用" but is refused because Chinese words must equal the whole trimmed text.
  for (const char* v : {"Disabled", "on", "0", "", "Not enabled", "NOT ENABLED", "not-enabled",
                        "NotEnabled", "not_enabled", "已禁用", "禁用", "关闭", "未启用"}) {
    EXPECT_FALSE(isEnabled(v)) << v;
  }
}

}  // namespace
}  // namespace netrouse
