#include "tests/support/tool_dir.h"
#include "tests/support/scripted_runner.h"

#include "sys/process.h"

#include <algorithm>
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
  // The result counts characters without the terminator and serves as the length; a failed call
  // gives 0 and so an empty path.
  const DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
  return fs::path(std::wstring(buf, n)).parent_path();
}
std::optional<std::string> getEnv(const std::string& name) {
  const std::wstring w = fs::path(name).wstring();
  // With no buffer the call returns the size including the terminator, so a variable set to
  // nothing gives 1 and stays distinct from an unset one. The second call returns the length
  // without it: for "abc" 4, then 3, and the resize drops the extra character.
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
  // A null value deletes the variable, where an empty string would be a value.
  SetEnvironmentVariableW(fs::path(name).wstring().c_str(), nullptr);
}
std::string executableSuffix() { return ".exe"; }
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
#endif

ProgramRun runNetrouse(const std::vector<std::string>& args) {
#ifdef _WIN32
  const auto program = testBinaryDir() / "netrouse.exe";
#else
  const auto program = testBinaryDir() / "netrouse-wintest";  // Windows evidence on this host
#endif
  auto p = runProcess(program.string(), args, std::chrono::seconds(120));
  // A run without a result becomes status -1 with the error text in err, so a test that checks the
  // status also sees this case.
  if (!p) return {-1, "", p.error()};
  return {static_cast<int>(p->exitCode), p->out, p->err};
}

namespace {

// A variable that was unset before must be removed again, not left behind as an empty one.
void restoreEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setEnv(name, *value);
  } else {
    unsetEnv(name);
  }
}

#ifdef _WIN32
// Where the program looks for a tool (sys/process.h: systemToolPath).
fs::path systemToolFile(const std::string& tool) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  fs::path dir(std::wstring(folder, length));
  fs::path file(tool);
  if (file.extension() != ".exe") file += ".exe";
  // This comparison needs the suffix added just above: "powershell" and "powershell.exe" both end
  // up in the v1.0 folder, while "arp" becomes arp.exe directly in the system directory.
  if (file == "powershell.exe") dir = dir / "WindowsPowerShell" / "v1.0";
  return dir / file;
}

const char* const kSystemTools[] = {"powershell.exe", "powercfg", "bcdedit", "arp"};
#endif

// The suffix is appended to the whole name (arp.exe.netrouse-aside) in the same folder. The aside
// name can thus be worked out from the original path, which is all that aside_ stores.
fs::path asideName(const fs::path& file) {
  fs::path aside = file;
  aside += ".netrouse-aside";
  return aside;
}

}  // namespace

ToolDir::ToolDir(bool alone) {
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // The clock value separates test processes, and the counter separates folders made by one
  // process within the same tick.
  dir_ = fs::temp_directory_path() /
         ("netrouse-tools-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  fs::create_directories(dir_);
  oldPath_ = getEnv("PATH");
#ifdef _WIN32
  oldLog_ = getEnv("NETROUSE_STANDIN_LOG");
  setEnv("NETROUSE_STANDIN_LOG", (dir_ / "standin.log").string());
  // Wine has built-in programs of some of these names; the stand-ins
  // placed over them must run instead.
  oldOverrides_ = getEnv("WINEDLLOVERRIDES");
  setEnv("WINEDLLOVERRIDES", "powershell.exe,powercfg.exe,bcdedit.exe,arp.exe=n" +
                                 (oldOverrides_ ? ";" + *oldOverrides_ : std::string()));
  if (alone) {
    for (const char* tool : kSystemTools) {
      const fs::path file = systemToolFile(tool);
      std::error_code ec;
      fs::rename(file, asideName(file), ec);
      // Only files that were really moved are recorded; a tool this machine lacks is skipped and
      // not restored later.
      if (!ec) aside_.push_back(file);
    }
  }
#else
  setEnv("PATH", alone ? dir_.string() : dir_.string() + ':' + oldPath_.value_or(""));
#endif
}

ToolDir::~ToolDir() {
  std::error_code ec;
  for (const auto& file : placed_) fs::remove(file, ec);
  for (const auto& file : aside_) fs::rename(asideName(file), file, ec);
  restoreEnv("PATH", oldPath_);
#ifdef _WIN32
  restoreEnv("NETROUSE_STANDIN_LOG", oldLog_);
  restoreEnv("WINEDLLOVERRIDES", oldOverrides_);
#endif
  fs::remove_all(dir_, ec);
}

void ToolDir::add(const std::string& tool, const nlohmann::json& rules) {
#ifdef _WIN32
  const fs::path exe = systemToolFile(tool);
  std::error_code ec;
  if (fs::exists(exe) && std::find(placed_.begin(), placed_.end(), exe) == placed_.end()) {
    fs::rename(exe, asideName(exe), ec);
    if (!ec) aside_.push_back(exe);
  }
#else
  fs::path exe = dir_ / tool;
  if (exe.extension() != executableSuffix()) exe += executableSuffix();
#endif
  fs::copy_file(testBinaryDir() / ("standin" + executableSuffix()), exe,
                fs::copy_options::overwrite_existing);
  // The rules lie beside the executable under its base name, arp.exe with arp.json, and a later
  // add for the same tool replaces them.
  fs::path script = exe;
  script.replace_extension(".json");
  std::ofstream(script, std::ios::binary) << nlohmann::json{{"rules", rules}}.dump();
  placed_.push_back(exe);
  placed_.push_back(script);
}

std::vector<std::vector<std::string>> ToolDir::log() const {
  std::vector<std::vector<std::string>> out;
  // Each line is one JSON array. If no log exists yet, the loop does not run and the list is
  // empty; a malformed line throws.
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
  // Binary mode keeps line ends and encoding bytes as recorded.
  std::ifstream in(fs::path(dir) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace netrouse::testing
