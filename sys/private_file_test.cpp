/*
 * Runs readPrivateFile and writeFileWhole on real files and checks the contents, modes, owners and
 * kinds of failure that result. Each test works in a temporary folder of its own, which disappears
 * with the Folder object. Changing a file's owner takes root, so those checks are skipped for
 * other users.
 */
#include "sys/private_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// The destructor also runs when an ASSERT returns early from a test, so a failed run leaves no
// folder behind.
struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/netrouse-private-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  // The name may include a subfolder that already exists, as in "service/tokens". The stream is a
  // temporary, closed at the end of its statement, and the chmod after it sets the exact mode
  // whatever the umask was.
  std::string file(const std::string& name, const std::string& text, mode_t mode) const {
    const std::string p = path + "/" + name;
    std::ofstream(p) << text;
    ::chmod(p.c_str(), mode);
    return p;
  }
};

TEST(PrivateFile, ReadOnlyWhenNoOneElseMayReadOrChangeIt) {
  Folder f;
  EXPECT_EQ(readPrivateFile(f.file("ok", "secret", 0600), 100), "secret");
  EXPECT_EQ(readPrivateFile(f.file("ro", "secret", 0400), 100), "secret");
  // Each mode has at least one bit in 077: 0640 leaves 040, and 0602 leaves 002. Write permission
  // alone is thus enough for a refusal.
  const struct {
    mode_t mode;
  } open[] = {{0640}, {0604}, {0660}, {0602}, {0644}, {0666}};
  for (const auto& c : open) {
    // The same name is reused: every mode here keeps the owner's write bit, so the next round can
    // overwrite the file.
    const auto r = readPrivateFile(f.file("open", "x", c.mode), 100);
    ASSERT_FALSE(r) << std::oct << c.mode;
    EXPECT_EQ(r.error().problem, PrivateFileProblem::OpenToOthers);
    EXPECT_EQ(r.error().mode, c.mode);
  }
  EXPECT_EQ(readPrivateFile(f.path + "/none", 100).error().problem, PrivateFileProblem::Missing);
  // One byte over the limit of 100; the size from fstat already refuses it, before any read.
  EXPECT_EQ(readPrivateFile(f.file("big", std::string(101, 'x'), 0600), 100).error().problem,
            PrivateFileProblem::TooLarge);
  // A link is not followed, even to a private file: whoever may change the
  // link could point it anywhere.
  ASSERT_EQ(::symlink((f.path + "/ok").c_str(), (f.path + "/link").c_str()), 0);
  EXPECT_EQ(readPrivateFile(f.path + "/link", 100).error().problem, PrivateFileProblem::NotRegular);
  ASSERT_EQ(::mkfifo((f.path + "/fifo").c_str(), 0600), 0);
  // Opening a FIFO that has no writer would block without O_NONBLOCK, so a regression here would
  // show as a hanging test.
  EXPECT_EQ(readPrivateFile(f.path + "/fifo", 100).error().problem, PrivateFileProblem::NotRegular) << "and no wait";
  // A folder can be opened for reading, so it is the file type check that refuses it, not open.
  EXPECT_EQ(readPrivateFile(f.path, 100).error().problem, PrivateFileProblem::NotRegular);
}

TEST(PrivateFile, AnotherUsersFileIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  Folder f;
  const std::string p = f.file("theirs", "x", 0600);
  // The temporary folder still belongs to root, so the exception for a folder's owner does not
  // apply yet.
  ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
  const auto r = readPrivateFile(p, 100);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().problem, PrivateFileProblem::WrongOwner);
  EXPECT_EQ(r.error().uid, 65534u);
  // In a folder that user owns, root takes it: that user could replace
  // any file there anyway (a service's state, read by `sudo … token list`).
  const std::string theirFolder = f.path + "/service";
  ASSERT_EQ(::mkdir(theirFolder.c_str(), 0700), 0);
  const std::string state = f.file("service/tokens", "y", 0600);
  ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
  EXPECT_EQ(readPrivateFile(state, 100).error().problem, PrivateFileProblem::WrongOwner) << "folder still root's";
  // Only the folder directly holding the file counts: f.path stays root's, and the same file is
  // now accepted.
  ASSERT_EQ(::chown(theirFolder.c_str(), 65534, 65534), 0);
  const auto read = readPrivateFile(state, 100);
  ASSERT_TRUE(read) << "folder and file both the service's";
  EXPECT_EQ(*read, "y");
}

TEST(PrivateFile, WrittenWholeWithItsModeAndOwner) {
  Folder f;
  const std::string p = f.path + "/tokens";
  ASSERT_TRUE(writeFileWhole(p, "one\n", FileAccess::OwnerOnly, Replace::Allowed));
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(readPrivateFile(p, 100), "one\n");
  ASSERT_TRUE(writeFileWhole(p, "two\n", FileAccess::OwnerOnly, Replace::Allowed));
  EXPECT_EQ(readPrivateFile(p, 100), "two\n");
  // The name is taken, so the call fails before it creates a temporary file, and the exists flag
  // tells this from other failures.
  const auto never = writeFileWhole(p, "three\n", FileAccess::OwnerOnly, Replace::Never);
  ASSERT_FALSE(never);
  EXPECT_TRUE(never.error().exists);
  EXPECT_EQ(readPrivateFile(p, 100), "two\n");
  const std::string cert = f.path + "/relay.crt";
  // The name is free, so this takes the path that links the temporary file into place and then
  // unlinks it.
  ASSERT_TRUE(writeFileWhole(cert, "c", FileAccess::EveryoneReads, Replace::Never));
  ASSERT_EQ(::stat(cert.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // No temporary file is left beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.path), std::filesystem::directory_iterator()), 2);
  // The parent folder is not created on demand; its failed stat ends the call.
  EXPECT_FALSE(writeFileWhole(f.path + "/missing/x", "x", FileAccess::OwnerOnly, Replace::Allowed));

  if (::geteuid() == 0) {
    // Root writing into a service's folder: the new file is the service's,
    // and a file that existed keeps its owner.
    ASSERT_EQ(::chown(f.path.c_str(), 65534, 65534), 0);
    const std::string theirs = f.path + "/new";
    ASSERT_TRUE(writeFileWhole(theirs, "x", FileAccess::OwnerOnly, Replace::Allowed));
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    // p was created while the folder was still root's, so its owner is 0. The replacement takes
    // that owner, not the folder's new one, 65534.
    ASSERT_TRUE(writeFileWhole(p, "four\n", FileAccess::OwnerOnly, Replace::Allowed));
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
  }
}

}  // namespace
}  // namespace netrouse
