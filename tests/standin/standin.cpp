// A stand-in for the Windows tools in tests. Copied under a tool's name
// (powershell.exe, powercfg, ...) into a folder put first on PATH, it
// replays the first rule of <its own path without extension>.json whose
// "match" text occurs in its arguments (joined by blanks):
//
//   {"rules": [{"match": "wake_armed", "stdout": "...", "stderr": "...",
//               "stdout_hex": "e4bd", "stderr_hex": "ff", "exit": 0,
//               "sleep_ms": 0, "repeat": 1,
//               "grandchild_ms": 0, "grandchild_file": "", "echo_args": false,
//               "env": "NAME"}]}
//
// Like the real tools, on Windows a stand-in that is not powershell.exe
// writes "stdout" and "stderr" in the console's code page (the OEM code
// page without a console); "stdout_hex" and "stderr_hex" bytes are
// written as they are.
// "env" prints the named variable's value, or "<unset>". On Windows
// "console_cp" sets the console's output code page first, as PowerShell's
// UTF-8 prefix does (65001), and the grandchild ignores console events,
// like a tool that outlives Ctrl+C unless its tree is ended.
// "console_report" prints "console=C window=W": whether the tool has a
// console, and whether that console has a window.
//
// Every start is logged as a JSON array [tool, args...] on one line of
// standin.log in the same folder. With "grandchild_ms" it leaves a process
// that sleeps that long (and then creates "grandchild_file", if given)
// behind that holds its output pipes open that long.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

#ifdef _WIN32
std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::vector<std::string> arguments(int, char**) {
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(narrow(list[i]));
  LocalFree(list);
  return out;
}

fs::path selfPath() {
  wchar_t buf[4096];
  const DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
  return fs::path(std::wstring(buf, n));
}

void writeOut(DWORD which, const std::string& text) {
  HANDLE h = GetStdHandle(which);
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(h, p, static_cast<DWORD>(left > 65536 ? 65536 : left), &written, nullptr) ||
        written == 0) {
      return;
    }
    p += written;
    left -= written;
  }
}
bool consoleTool = true;  // every tool but PowerShell writes in the code page

std::string encoded(const std::string& utf8) {
  if (!consoleTool || utf8.empty()) return utf8;
  UINT cp = GetConsoleOutputCP();
  if (cp == 0) cp = GetOEMCP();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  const int m = WideCharToMultiByte(cp, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(m), '\0');
  WideCharToMultiByte(cp, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
  return out;
}

void writeRaw(const std::string& t) { writeOut(STD_OUTPUT_HANDLE, t); }
void writeRawError(const std::string& t) { writeOut(STD_ERROR_HANDLE, t); }
void writeStdout(const std::string& t) { writeOut(STD_OUTPUT_HANDLE, encoded(t)); }
void writeStderr(const std::string& t) { writeOut(STD_ERROR_HANDLE, encoded(t)); }

std::optional<std::string> envValue(const std::string& name) {
  const std::wstring w(name.begin(), name.end());
  const DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(w.c_str(), value.data(), n));
  return narrow(value);
}

void leaveGrandchild(int ms, const std::string& file) {
  std::wstring line = L"\"" + selfPath().wstring() + L"\" --standin-grandchild " +
                      std::to_wstring(ms) + L" \"" + fs::path(file).wstring() + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(selfPath().wstring().c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     nullptr, &si, &pi)) {
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
}
#else
std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

fs::path selfPath() { return fs::read_symlink("/proc/self/exe"); }

void writeFd(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}
void writeRaw(const std::string& t) { writeFd(1, t); }
void writeRawError(const std::string& t) { writeFd(2, t); }
void writeStdout(const std::string& t) { writeFd(1, t); }
void writeStderr(const std::string& t) { writeFd(2, t); }

std::optional<std::string> envValue(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void leaveGrandchild(int ms, const std::string& file) {
  if (fork() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (!file.empty()) std::ofstream(file) << "survived\n";
    _exit(0);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = arguments(argc, argv);
  if (args.size() == 4 && args[1] == "--standin-grandchild") {
#ifdef _WIN32
    SetConsoleCtrlHandler([](DWORD) -> BOOL { return TRUE; }, TRUE);
#endif
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(args[2])));
    if (!args[3].empty()) std::ofstream(fs::u8path(args[3])) << "survived\n";
    return 0;
  }
  const fs::path self = selfPath();
#ifdef _WIN32
  consoleTool = self.stem().string() != "powershell";
#endif
  std::string joined;
  json logLine = json::array({self.stem().string()});
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (i > 1) joined += ' ';
    joined += args[i];
    logLine.push_back(args[i]);
  }
  {
    // NETROUSE_STANDIN_LOG gathers the starts of stand-ins in several
    // folders (System32 and its PowerShell folder) in one file, in order.
    const char* shared = std::getenv("NETROUSE_STANDIN_LOG");
    std::ofstream log(shared && *shared ? fs::path(shared) : self.parent_path() / "standin.log",
                      std::ios::app | std::ios::binary);
    log << logLine.dump() << "\n";
  }

  fs::path scriptPath = self;
  scriptPath.replace_extension(".json");
  std::ifstream in(scriptPath, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  json script = json::parse(buffer.str(), nullptr, false);
  if (script.is_discarded() || !script.contains("rules")) {
    writeStderr("standin: no script at " + scriptPath.string() + "\n");
    return 99;
  }
  for (const auto& rule : script["rules"]) {
    if (joined.find(rule.value("match", std::string())) == std::string::npos) continue;
    if (rule.value("echo_args", false)) {
      writeStdout(json(std::vector<std::string>(args.begin() + 1, args.end())).dump());
    }
#ifdef _WIN32
    if (rule.contains("console_cp")) SetConsoleOutputCP(rule["console_cp"].get<UINT>());
    if (rule.value("console_report", false)) {
      writeStdout("console=" + std::to_string(GetConsoleOutputCP() != 0) +
                  " window=" + std::to_string(GetConsoleWindow() != nullptr));
    }
#endif
    if (rule.contains("env")) {
      writeStdout(envValue(rule["env"].get<std::string>()).value_or("<unset>"));
    }
    auto bytes = [&](const char* key) {
      const std::string hex = rule.value(key, std::string());
      std::string raw;
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      }
      return raw;
    };
    writeRaw(bytes("stdout_hex"));
    writeRawError(bytes("stderr_hex"));
    const std::string out = rule.value("stdout", std::string());
    // Repeats go out in pieces of at least 64 KiB: a write per repeat made
    // ten megabytes take longer than the runner's time limit under Wine.
    std::string piece;
    for (long long i = 0, n = rule.value("repeat", 1LL); i < n; ++i) {
      piece += out;
      if (piece.size() >= 65536 || i + 1 == n) {
        writeStdout(piece);
        piece.clear();
      }
    }
    writeStderr(rule.value("stderr", std::string()));
    if (int g = rule.value("grandchild_ms", 0); g > 0) {
      leaveGrandchild(g, rule.value("grandchild_file", std::string()));
    }
    if (int s = rule.value("sleep_ms", 0); s > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(s));
    }
    return rule.value("exit", 0);
  }
  writeStderr("standin: no rule matches: " + joined + "\n");
  return 98;
}
