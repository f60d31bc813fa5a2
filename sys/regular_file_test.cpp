/*
 * Runs readRegularFile and fileStatus against real file system objects: plain files, links, a
 * FIFO, a folder, a bound socket and a device node. The fixture makes a temporary folder before
 * each test and removes it afterwards, and the tests build their paths in it through at().
 */
#include "sys/regular_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "sys/descriptor_posix.h"

namespace netrouse {
namespace {

namespace fs = std::filesystem;

class RegularFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID keeps test processes that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("netrouse-regular-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(RegularFile, ReadsOnlyRegularFilesAndNeverBlocks) {
  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // read.
  std::ofstream(at("plain")) << "WakeOnLan=magic\n";
  // Nothing opens this FIFO for writing, so a blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  fs::create_symlink(at("fifo"), at("to-fifo"));
  fs::create_directory(at("folder"));
  // A socket bound at a path.
  const Descriptor sock(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, at("socket").c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  EXPECT_EQ(readRegularFile(at("plain"), 100).value(), "WakeOnLan=magic\n");
  // The limit cuts the text instead of failing: 4 of its 16 bytes come back.
  EXPECT_EQ(readRegularFile(at("plain"), 4).value(), "Wake");
  const struct {
    const char* name;
    ReadProblem problem;
  } cases[] = {
      {"fifo", ReadProblem::NotRegular},   {"to-fifo", ReadProblem::NotRegular},
      {"folder", ReadProblem::NotRegular}, {"socket", ReadProblem::NotRegular},
      {"missing", ReadProblem::Missing},
  };
  for (const auto& c : cases) {
    const auto r = readRegularFile(at(c.name), 100);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().problem, c.problem) << c.name;
  }
  // A device node is refused before it is opened.
  const auto null = readRegularFile("/dev/null", 100);
  ASSERT_FALSE(null);
  EXPECT_EQ(null.error().problem, ReadProblem::NotRegular);
}

TEST_F(RegularFile, StatusFollowsLinks) {
  std::ofstream(at("plain")) << "x";
  // Set explicitly, because the umask shapes the mode a new file gets.
  fs::permissions(at("plain"), fs::perms(0640), fs::perm_options::replace);
  fs::create_symlink(at("plain"), at("link"));
  const auto st = fileStatus(at("link"));
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->regular);
  EXPECT_EQ(st->mode, 0640u);
  EXPECT_EQ(st->uid, static_cast<std::uint32_t>(::getuid()));
  EXPECT_FALSE(fileStatus(at("missing")));
}

}  // namespace
}  // namespace netrouse
