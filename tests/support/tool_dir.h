// Test support: a temporary folder of stand-in tools put first on PATH,
// and small environment helpers that work on both targets.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace netrouse::testing {

std::filesystem::path testBinaryDir();
std::optional<std::string> getEnv(const std::string& name);
void setEnv(const std::string& name, const std::string& value);
void unsetEnv(const std::string& name);
std::string executableSuffix();  // ".exe" on Windows

// The program with the Windows evidence, beside the test binary: the
// product on Windows, the test build of it elsewhere.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};
ProgramRun runNetrouse(const std::vector<std::string>& args);

class ToolDir {
 public:
  // A fresh temporary folder, first on PATH until destroyed; with `alone`
  // it is all of PATH, so no tool of the machine can be found.
  explicit ToolDir(bool alone = false);
  ~ToolDir();
  ToolDir(const ToolDir&) = delete;
  ToolDir& operator=(const ToolDir&) = delete;

  // Installs the stand-in as `tool` (with the executable suffix) replaying
  // the given rules: a JSON array of rule objects.
  void add(const std::string& tool, const nlohmann::json& rules);
  const std::filesystem::path& path() const { return dir_; }
  // The starts so far, each as [tool, args...].
  std::vector<std::vector<std::string>> log() const;

 private:
  std::filesystem::path dir_;
  std::optional<std::string> oldPath_;
};

}  // namespace netrouse::testing
