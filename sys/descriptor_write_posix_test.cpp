#include "sys/descriptor_write_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// A pipe whose reader never reads: with a deadline the write gives up at
// it, having written what the pipe took; without one, a pipe with room
// takes everything.
TEST(DescriptorWrite, AStalledReaderHoldsNoWritePastItsDeadline) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string text(1 << 20, 'x');  // more than any pipe holds
  const auto began = std::chrono::steady_clock::now();
  const std::string why = writeDescriptor(fds[1], text, began + std::chrono::milliseconds(200));
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(why, "到时间时读取方仍没有读取");
  EXPECT_GE(took, std::chrono::milliseconds(200));
  close(fds[0]);
  close(fds[1]);

  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(writeDescriptor(fds[1], "a line\n", std::nullopt), "");
  EXPECT_EQ(writeDescriptor(fds[1], "another\n", std::chrono::steady_clock::now()), "");  // room: no wait
  char got[32] = {};
  EXPECT_EQ(read(fds[0], got, sizeof got), 15);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace netrouse
