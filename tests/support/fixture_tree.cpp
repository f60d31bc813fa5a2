/*
 * Builds a throwaway folder tree under the system's temporary directory and deletes it with the
 * object. Paths are written as on a real machine, and at() puts each one below the root. The
 * builders act at once and return the tree, so calls chain in the order they must happen: a file
 * has to exist before its mode is set.
 */
#include "tests/support/fixture_tree.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include <sys/stat.h>

#include "tests/support/scripted_runner.h"

namespace fs = std::filesystem;

namespace netrouse::testing {

FixtureTree::FixtureTree() {
  // The clock value separates test processes running side by side; the counter separates trees
  // made within one clock tick.
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  root_ = fs::temp_directory_path() /
          ("netrouse-root-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  fs::create_directories(root_);
}

FixtureTree::~FixtureTree() {
  // With an error code, a failed deletion doesn't throw out of the destructor, which would end the
  // process.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

// Joined as strings because the path operator would drop the root before an absolute path: root /
// "/etc/x" is just "/etc/x". The path must therefore start with a slash.
fs::path FixtureTree::at(const std::string& path) const { return root_.string() + path; }

FixtureTree& FixtureTree::put(const std::string& path, const std::string& fixtureName) {
  return write(path, fixture("linux/" + fixtureName));
}

FixtureTree& FixtureTree::write(const std::string& path, const std::string& text) {
  fs::create_directories(at(path).parent_path());
  std::ofstream(at(path), std::ios::binary) << text;
  return *this;
}

FixtureTree& FixtureTree::link(const std::string& path, const std::string& target) {
  fs::create_directories(at(path).parent_path());
  // The target is stored as given, without the root in front, and need not exist.
  fs::create_symlink(target, at(path));
  return *this;
}

FixtureTree& FixtureTree::remove(const std::string& path) {
  fs::remove(at(path));
  return *this;
}

FixtureTree& FixtureTree::folder(const std::string& path) {
  fs::create_directories(at(path));
  return *this;
}

FixtureTree& FixtureTree::mode(const std::string& path, unsigned bits) {
  fs::permissions(at(path), static_cast<fs::perms>(bits), fs::perm_options::replace);
  return *this;
}

FixtureTree& FixtureTree::fifo(const std::string& path) {
  fs::create_directories(at(path).parent_path());
  if (::mkfifo(at(path).c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + at(path).string());
  return *this;
}

}  // namespace netrouse::testing
