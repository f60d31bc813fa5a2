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

// The program takes the system's own tools: on Windows (under Wine) the
// stand-ins are put where it looks, into System32, and what they replace
// is set aside until the folder is destroyed; elsewhere the test build
// finds them first on PATH.
class ToolDir {
 public:
  // A fresh temporary folder, first on PATH until destroyed; with `alone`
  // no tool of the machine can be found (on Windows: the system's
  // PowerShell, powercfg, bcdedit and arp are set aside).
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
  // Windows: the stand-ins placed in System32, the files they displaced
  // (set aside under a second name), and the environment to restore.
  std::vector<std::filesystem::path> placed_;
  std::vector<std::filesystem::path> aside_;
  std::optional<std::string> oldLog_, oldOverrides_;
};

}  // namespace netrouse::testing
