#include "tests/support/tool_dir.h"
#include "tests/support/scripted_runner.h"

#include "sys/process.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace netrouse::testing {

#ifdef _WIN32
fs::path testBinaryDir() {
  wchar_t buf[4096];
  const DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
  return fs::path(std::wstring(buf, n)).parent_path();
}
std::optional<std::string> getEnv(const std::string& name) {
  const std::wstring w = fs::path(name).wstring();
  const DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(w.c_str(), value.data(), n));
  return fs::path(value).string();
}
void setEnv(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(fs::path(name).wstring().c_str(), fs::path(value).wstring().c_str());
}
void unsetEnv(const std::string& name) {
  SetEnvironmentVariableW(fs::path(name).wstring().c_str(), nullptr);
}
std::string executableSuffix() { return ".exe"; }
constexpr char kPathSeparator = ';';
#else
fs::path testBinaryDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }
std::optional<std::string> getEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::optional<std::string>(v) : std::nullopt;
}
void setEnv(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}
void unsetEnv(const std::string& name) { ::unsetenv(name.c_str()); }
std::string executableSuffix() { return ""; }
constexpr char kPathSeparator = ':';
#endif

ProgramRun runNetrouse(const std::vector<std::string>& args) {
#ifdef _WIN32
  const auto program = testBinaryDir() / "netrouse.exe";
#else
  const auto program = testBinaryDir() / "netrouse-wintest";  // Windows evidence on this host
#endif
  auto p = runProcess(program.string(), args, std::chrono::seconds(120));
  if (!p) return {-1, "", p.error()};
  return {static_cast<int>(p->exitCode), p->out, p->err};
}

ToolDir::ToolDir(bool alone) {
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  dir_ = fs::temp_directory_path() /
         ("netrouse-tools-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  fs::create_directories(dir_);
  oldPath_ = getEnv("PATH");
  setEnv("PATH", alone ? dir_.string() : dir_.string() + kPathSeparator + oldPath_.value_or(""));
}

ToolDir::~ToolDir() {
  setEnv("PATH", oldPath_.value_or(""));
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void ToolDir::add(const std::string& tool, const nlohmann::json& rules) {
  fs::path exe = dir_ / tool;
  if (exe.extension() != executableSuffix()) exe += executableSuffix();
  fs::copy_file(testBinaryDir() / ("standin" + executableSuffix()), exe,
                fs::copy_options::overwrite_existing);
  fs::path script = exe;
  script.replace_extension(".json");
  std::ofstream(script, std::ios::binary) << nlohmann::json{{"rules", rules}}.dump();
}

std::vector<std::vector<std::string>> ToolDir::log() const {
  std::vector<std::vector<std::string>> out;
  std::ifstream in(dir_ / "standin.log", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    out.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
  }
  return out;
}

}  // namespace netrouse::testing

namespace netrouse::testing {

std::string fixture(const std::string& name) {
  std::string dir = NETROUSE_FIXTURE_DIR;
#ifdef _WIN32
  if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir;  // a Unix path seen through Wine
#endif
  std::ifstream in(fs::path(dir) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace netrouse::testing
