#include "sys/process.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "sys/wide.h"

namespace netrouse {
namespace {

using Clock = std::chrono::steady_clock;

// What a console event (Ctrl+C, Ctrl+Break, the window closing) must undo
// before the default handler ends the process: the job of the tool that
// runs now, and the console's output code page as the operator had it.
std::mutex interruptMutex;
HANDLE runningJob = nullptr;
UINT operatorCodePage = 0;

BOOL WINAPI onConsoleEvent(DWORD) {
  {
    std::lock_guard<std::mutex> lock(interruptMutex);
    if (runningJob) TerminateJobObject(runningJob, 1);
  }
  if (operatorCodePage != 0 && GetConsoleOutputCP() != operatorCodePage) {
    SetConsoleOutputCP(operatorCodePage);
  }
  return FALSE;  // the default handler ends the process
}

// Registers the running job for onConsoleEvent while it lives.
struct RunningJob {
  explicit RunningJob(HANDLE job) {
    std::lock_guard<std::mutex> lock(interruptMutex);
    runningJob = job;
  }
  ~RunningJob() {
    std::lock_guard<std::mutex> lock(interruptMutex);
    runningJob = nullptr;
  }
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;
};

// Console output in code page `cp` as UTF-8; unchanged when it is UTF-8.
bool isValidUtf8(const std::string& bytes) {
  if (bytes.empty()) return true;
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                             0) > 0;
}

std::string fromCodePage(const std::string& bytes, UINT cp) {
  if (bytes.empty() || cp == CP_UTF8) return bytes;
  const int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return bytes;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return fromWide(wide);
}

// Our environment block without the named variables.
std::vector<wchar_t> environmentWithout(const std::vector<std::string>& names) {
  std::vector<std::wstring> wideNames;
  for (const auto& n : names) wideNames.push_back(toWide(n));
  std::vector<wchar_t> block;
  wchar_t* env = GetEnvironmentStringsW();
  if (!env) return block;
  for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
    const std::wstring_view entry = p;
    // Entries such as "=C:=C:\x" begin with "=": the name is what follows.
    const std::size_t eq = entry.find(L'=', 1);
    const std::wstring_view name = entry.substr(0, eq);
    const bool drop = std::any_of(wideNames.begin(), wideNames.end(), [&](const std::wstring& w) {
      return CompareStringOrdinal(name.data(), static_cast<int>(name.size()), w.data(),
                                  static_cast<int>(w.size()), TRUE) == CSTR_EQUAL;
    });
    if (!drop) block.insert(block.end(), entry.begin(), entry.end() + 1);
  }
  FreeEnvironmentStringsW(env);
  block.push_back(L'\0');
  if (block.size() == 1) block.push_back(L'\0');  // an empty block ends in two NULs
  return block;
}

std::wstring envVar(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return L"";
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(got);
  return value;
}

bool isFile(const std::wstring& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool hasExtension(const std::wstring& name) {
  const auto pos = name.find_last_of(L":\\/.");
  return pos != std::wstring::npos && name[pos] == L'.';
}

std::vector<std::wstring> pathExtensions() {
  std::wstring list = envVar(L"PATHEXT");
  if (list.empty()) list = L".com;.exe;.bat;.cmd";
  std::vector<std::wstring> exts;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    std::wstring e = list.substr(start, end - start);
    if (!e.empty()) {
      if (e[0] != L'.') e.insert(0, L".");
      std::transform(e.begin(), e.end(), e.begin(), ::towlower);
      exts.push_back(e);
    }
    start = end + 1;
  }
  return exts;
}

// The name itself when it has an extension, else the name with each
// extension in turn.
std::optional<std::wstring> findWithExtensions(const std::wstring& base,
                                               const std::vector<std::wstring>& exts) {
  if (hasExtension(base) && isFile(base)) return base;
  for (const auto& e : exts) {
    if (isFile(base + e)) return base + e;
  }
  return std::nullopt;
}

// The entries of PATH: separated by ";" except inside double quotes, which
// are dropped ("C:\a;b" is one folder).
std::vector<std::wstring> pathEntries(const std::wstring& path) {
  std::vector<std::wstring> entries(1);
  bool quoted = false;
  for (wchar_t c : path) {
    if (c == L'"') {
      quoted = !quoted;
    } else if (c == L';' && !quoted) {
      entries.emplace_back();
    } else {
      entries.back() += c;
    }
  }
  return entries;
}

bool isAbsolute(const std::wstring& dir) {
  return (dir.size() >= 3 && dir[1] == L':' && (dir[2] == L'\\' || dir[2] == L'/')) ||
         (dir.size() >= 2 && (dir[0] == L'\\' || dir[0] == L'/') && (dir[1] == L'\\' || dir[1] == L'/'));
}

std::wstring fullPath(const std::wstring& path) {
  wchar_t buf[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 4, buf, nullptr);
  return n > 0 && n < MAX_PATH * 4 ? std::wstring(buf, n) : path;
}

bool sameFile(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(fullPath(a).c_str(), -1, fullPath(b).c_str(), -1, TRUE) ==
         CSTR_EQUAL;
}

// Standard Windows quoting: the child's argument parser gets each
// argument back unchanged, blanks, tabs, quotes and backslashes included.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v == INVALID_HANDLE_VALUE ? nullptr : v) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset(HANDLE v = nullptr) {
    if (h) CloseHandle(h);
    h = v == INVALID_HANDLE_VALUE ? nullptr : v;
  }
};

// One output stream: our overlapped read end of a named pipe.
struct Stream {
  Handle pipe;
  Handle event;
  OVERLAPPED ov{};
  char buffer[65536];
  bool open = false;
  bool pending = false;
  std::string* sink = nullptr;
  const std::function<void(std::string_view)>* onRead = nullptr;
};

bool makePipe(Stream& s, Handle& childEnd, std::string* sink) {
  static std::atomic<unsigned> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\netrouse-" + std::to_wstring(GetCurrentProcessId()) +
                            L"-" + std::to_wstring(counter++);
  s.pipe.reset(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr));
  if (!s.pipe.h) return false;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  childEnd.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &sa, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!childEnd.h) return false;
  s.event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!s.event.h) return false;
  s.open = true;
  s.sink = sink;
  return true;
}

void startRead(Stream& s) {
  while (s.open && !s.pending) {
    ResetEvent(s.event.h);
    s.ov = OVERLAPPED{};
    s.ov.hEvent = s.event.h;
    if (ReadFile(s.pipe.h, s.buffer, sizeof s.buffer, nullptr, &s.ov) ||
        GetLastError() == ERROR_IO_PENDING) {
      s.pending = true;
    } else {
      s.open = false;  // broken pipe: every writer is gone
    }
  }
}

void finishRead(Stream& s) {
  DWORD got = 0;
  s.pending = false;
  if (!GetOverlappedResult(s.pipe.h, &s.ov, &got, FALSE) && GetLastError() != ERROR_MORE_DATA) {
    s.open = false;
    return;
  }
  // Beyond the limit the output is read and dropped.
  s.sink->append(s.buffer, std::min<std::size_t>(got, kOutputLimit - s.sink->size()));
  if (s.onRead && *s.onRead && got > 0) (*s.onRead)(std::string_view(s.buffer, got));
  startRead(s);
}

void abandon(Stream& s) {
  if (s.pending) {
    CancelIoEx(s.pipe.h, &s.ov);
    DWORD got = 0;
    GetOverlappedResult(s.pipe.h, &s.ov, &got, TRUE);
    s.pending = false;
  }
  s.open = false;
}

}  // namespace

std::optional<std::string> findProgram(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const std::wstring wname = toWide(name);
  const auto exts = pathExtensions();
  if (wname.find_first_of(L":\\/") != std::wstring::npos) {
    auto found = findWithExtensions(wname, exts);
    return found ? std::optional<std::string>(fromWide(*found)) : std::nullopt;
  }
  std::optional<std::wstring> onPath;
  for (std::wstring dir : pathEntries(envVar(L"PATH"))) {
    if (!isAbsolute(dir)) continue;  // relative entries mean the current directory
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    onPath = findWithExtensions(dir + wname, exts);
    if (onPath) break;
  }
  // A same-named program in the current directory must not be what runs,
  // nor be mistaken for it: only the very file PATH yields is accepted.
  if (auto inCwd = findWithExtensions(L".\\" + wname, exts)) {
    if (!onPath || !sameFile(*inCwd, *onPath)) return std::nullopt;
  }
  return onPath ? std::optional<std::string>(fromWide(*onPath)) : std::nullopt;
}

std::optional<std::string> systemToolPath(const std::string& name) {
  if (name.empty() || name.find_first_of(":\\/") != std::string::npos) return std::nullopt;
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  std::wstring file = toWide(name);
  if (file.find(L'.') == std::wstring::npos) file += L".exe";
  std::wstring path(folder, length);
  if (_wcsicmp(file.c_str(), L"powershell.exe") == 0) path += L"\\WindowsPowerShell\\v1.0";
  path += L"\\" + file;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  return fromWide(path);
}

void restrictDllSearch() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

void prepareProcess() {
  restrictDllSearch();
  operatorCodePage = GetConsoleOutputCP();
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

tl::expected<ProcessOutcome, std::string> runProcess(const std::string& path,
                                                     const std::vector<std::string>& args,
                                                     std::chrono::milliseconds limit,
                                                     const RunOptions& options) {
  ProcessOutcome result;
  const auto deadline = Clock::now() + limit;
  // Messages such as "%1 is not a valid Win32 application" name the program.
  auto fail = [&](DWORD code) { return tl::unexpected(systemMessage(code, path)); };

  Stream streams[2];
  Handle childOut, childErr;
  if (!makePipe(streams[0], childOut, &result.out)) return fail(GetLastError());
  if (!makePipe(streams[1], childErr, &result.err)) return fail(GetLastError());
  streams[0].onRead = &options.onOutput;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         OPEN_EXISTING, 0, nullptr));
  if (!nul.h) return fail(GetLastError());

  // The job holds the child and everything it starts, so a time-out
  // terminates the whole tree.
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.h) return fail(GetLastError());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &info, sizeof info);

  // A child that changes the shared console's output code page (as the
  // PowerShell prefix does) gets it put back, so the console the operator
  // ran us from is left as it was. Without a console, a console program
  // writes in the OEM code page.
  const UINT consoleCodePage = GetConsoleOutputCP();
  const UINT childCodePage = consoleCodePage != 0 ? consoleCodePage : GetOEMCP();
  struct RestoreCodePage {
    UINT cp;
    ~RestoreCodePage() {
      if (cp != 0 && GetConsoleOutputCP() != cp) SetConsoleOutputCP(cp);
    }
  } restoreCodePage{consoleCodePage};

  const std::wstring app = toWide(path);
  std::wstring line;
  appendQuoted(line, app);
  for (const auto& a : args) {
    line += L' ';
    appendQuoted(line, toWide(a));
  }

  // Only the three standard handles are inherited.
  HANDLE inherit[3] = {nul.h, childOut.h, childErr.h};
  SIZE_T attrSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::vector<unsigned char> attrBuffer(attrSize);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuffer.data());
  const bool haveList = InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize) &&
                        UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  inherit, sizeof inherit, nullptr, nullptr);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nul.h;
  si.StartupInfo.hStdOutput = childOut.h;
  si.StartupInfo.hStdError = childErr.h;
  if (haveList) si.lpAttributeList = attrs;
  PROCESS_INFORMATION pi{};
  // The child shares our console, if we have one: PowerShell can only set
  // its output encoding to UTF-8 where there is a console. Without one
  // (a service, a scheduled task) it gets a hidden one of its own, so that
  // no window flashes up for every tool.
  DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                (haveList ? EXTENDED_STARTUPINFO_PRESENT : 0);
  if (!GetConsoleWindow()) flags |= CREATE_NO_WINDOW;
  std::vector<wchar_t> environment;
  if (!options.withoutEnvironment.empty()) environment = environmentWithout(options.withoutEnvironment);
  const BOOL ok = CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                 environment.empty() ? nullptr : environment.data(), nullptr,
                                 &si.StartupInfo, &pi);
  const DWORD startCode = GetLastError();
  if (haveList) DeleteProcThreadAttributeList(attrs);
  childOut.reset();
  childErr.reset();
  nul.reset();
  if (!ok) return fail(startCode);
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  const bool inJob = AssignProcessToJobObject(job.h, process.h);
  RunningJob registered(inJob ? job.h : nullptr);
  auto terminate = [&] {
    if (inJob) {
      TerminateJobObject(job.h, 1);
    } else {
      TerminateProcess(process.h, 1);
    }
  };
  ResumeThread(thread.h);

  for (auto& s : streams) startRead(s);
  bool exited = false, killed = false, jobKilled = false;
  auto drainUntil = Clock::time_point::max();
  while (!exited || streams[0].open || streams[1].open) {
    const auto now = Clock::now();
    if (!exited && !killed && now >= deadline) {
      terminate();
      killed = true;
    }
    if (exited && now >= drainUntil) {
      if (jobKilled) break;  // the pipes are held beyond our reach
      terminate();
      jobKilled = true;
      drainUntil = now + kKillGrace;
    }
    HANDLE waits[3];
    Stream* owners[3];
    DWORD n = 0;
    if (!exited) {
      owners[n] = nullptr;
      waits[n++] = process.h;
    }
    for (auto& s : streams) {
      if (s.open && s.pending) {
        owners[n] = &s;
        waits[n++] = s.event.h;
      }
    }
    if (n == 0) break;
    const auto until = exited ? drainUntil : (killed ? now + kKillGrace : deadline);
    const auto wait = std::max<long long>(
        1, std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1);
    const DWORD r = WaitForMultipleObjects(n, waits, FALSE, static_cast<DWORD>(
                                                                std::min<long long>(wait, 60000)));
    if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + n) {
      Stream* s = owners[r - WAIT_OBJECT_0];
      if (s) {
        finishRead(*s);
      } else {
        exited = true;
        drainUntil = Clock::now() + kDrainGrace;
      }
    } else if (r == WAIT_FAILED) {
      break;
    } else if (killed && !exited && Clock::now() >= deadline + kKillGrace) {
      break;  // the process does not go away; stop waiting for it
    }
  }
  for (auto& s : streams) abandon(s);
  // The code of a process that has exited is its own, even 259, which
  // would otherwise read as "still active".
  DWORD code = 1;
  if (killed || !exited || !GetExitCodeProcess(process.h, &code)) code = 1;
  result.timedOut = killed;
  result.exitCode = static_cast<std::int64_t>(code);
  if (options.encoding == OutputEncoding::ConsoleCodePage) {
    result.out = fromCodePage(result.out, childCodePage);
    result.err = fromCodePage(result.err, childCodePage);
  } else if (options.encoding == OutputEncoding::Utf8OrConsoleCodePage) {
    for (std::string* text : {&result.out, &result.err}) {
      if (!isValidUtf8(*text)) *text = fromCodePage(*text, childCodePage);
    }
  }
  return result;
}

}  // namespace netrouse
