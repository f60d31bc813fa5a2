#include "sys/descriptor_write_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace netrouse {
namespace {

// A pipe whose reader never reads: with a deadline the write gives up
// once it has passed and the reader has taken nothing for kStalledReader;
// a reader that reads slowly is waited for past the deadline; without a
// deadline, a pipe with room takes everything.
TEST(DescriptorWrite, AStalledReaderHoldsNoWritePastItsDeadline) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string text(1 << 20, 'x');  // more than any pipe holds
  const auto began = std::chrono::steady_clock::now();
  const std::string why = writeDescriptor(fds[1], text, began + std::chrono::milliseconds(200));
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(why, "到时间时读取方仍没有读取");
  EXPECT_GE(took, kStalledReader);
  close(fds[0]);
  close(fds[1]);

  ASSERT_EQ(pipe(fds), 0);
  std::size_t taken = 0;
  std::thread slowReader([&] {
    char buffer[65536];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
      taken += static_cast<std::size_t>(n);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const std::string more(256 << 10, 'y');
  EXPECT_EQ(writeDescriptor(fds[1], more, std::chrono::steady_clock::now()), "");
  close(fds[1]);
  slowReader.join();
  close(fds[0]);
  EXPECT_EQ(taken, more.size());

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
