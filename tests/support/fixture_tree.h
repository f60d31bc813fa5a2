// Test support: a temporary root folder for the Linux readers, filled
// with fixture files at their real paths.
#pragma once

#include <filesystem>
#include <string>

namespace netrouse::testing {

class FixtureTree {
 public:
  FixtureTree();
  ~FixtureTree();
  FixtureTree(const FixtureTree&) = delete;
  FixtureTree& operator=(const FixtureTree&) = delete;

  // The root to hand to RootedFiles.
  std::string root() const { return root_.string(); }
  // A file of tests/fixtures/linux at `path` (absolute, as on a machine).
  FixtureTree& put(const std::string& path, const std::string& fixture);
  FixtureTree& write(const std::string& path, const std::string& text);
  FixtureTree& link(const std::string& path, const std::string& target);
  FixtureTree& folder(const std::string& path);
  // Permission bits, as chmod takes them (0600).
  FixtureTree& mode(const std::string& path, unsigned bits);
  // A FIFO: what a reader must not block on.
  FixtureTree& fifo(const std::string& path);
  // An empty file: a program that is installed.
  FixtureTree& program(const std::string& path) { return write(path, ""); }
  FixtureTree& remove(const std::string& path);

 private:
  std::filesystem::path at(const std::string& path) const;
  std::filesystem::path root_;
};

}  // namespace netrouse::testing
