#include "sys/process.h"

#include "sys/descriptor_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace netrouse {
namespace {

using Clock = std::chrono::steady_clock;

// The process group of the tool running now, 0 when none: what an
// interrupt must end before the program exits.
std::atomic<pid_t> runningGroup{0};

struct ChildStart {
  const char* path;
  char* const* argv;
  char* const* envp;
  int out, err;   // the pipes' write ends, for standard output and error
  int execError;  // receives errno when the tool cannot be run
};

// vfork rather than posix_spawn: the child must ask for the parent-death
// signal before it runs the tool; and rather than fork, which makes the
// parent pay a page copy for every write after each of the dozens of
// starts. The child borrows this frame and our memory until it execs, so
// this function is kept apart and small, the child only makes system
// calls, and every signal stays blocked until its handlers are ours no
// more. Returns the child's pid, or -1 with errno set.
[[gnu::noinline]] pid_t startChild(const ChildStart& c) {
  const pid_t parent = getpid();
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &old);
  const pid_t pid = vfork();
  if (pid == 0) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGINT, &standard, nullptr);
    sigaction(SIGTERM, &standard, nullptr);
    sigaction(SIGPIPE, &standard, nullptr);  // ignored by us, not by the tool
#if defined(__linux__)
    // Backstop: the tool dies with us even if no handler gets to run.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
#endif
    setpgid(0, 0);  // a group of its own, so the whole tree can be ended
    sigprocmask(SIG_SETMASK, &old, nullptr);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in >= 0 && dup2(in, 0) >= 0 && dup2(c.out, 1) >= 0 && dup2(c.err, 2) >= 0) {
      execve(c.path, c.argv, c.envp);
    }
    const int e = errno;
    (void)!write(c.execError, &e, sizeof e);
    _exit(127);
  }
  const int e = errno;
  // Known to the handlers before they can run: a signal that arrived
  // meanwhile ends this tool's group too.
  if (pid > 0) runningGroup.store(pid);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = e;
  return pid;
}

void endAndExit(int signal) {
  const pid_t group = runningGroup.load();
  if (group > 0) kill(-group, SIGKILL);
  _exit(128 + signal);  // 130 after SIGINT, 143 after SIGTERM
}

bool isExecutableFile(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

void restrictDllSearch() {}

void prepareProcess() {
  signal(SIGPIPE, SIG_IGN);  // a closed standard output is a write error, not death
  struct sigaction action {};
  action.sa_handler = endAndExit;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

std::optional<std::string> systemToolPath(const std::string& name) { return findProgram(name); }

std::optional<std::string> findProgram(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    return isExecutableFile(name) ? std::optional<std::string>(name) : std::nullopt;
  }
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string list = path;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string dir = list.substr(start, end - start);
    // Empty and relative entries would mean the current directory.
    if (!dir.empty() && dir[0] == '/') {
      const std::string candidate = dir + "/" + name;
      if (isExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

tl::expected<ProcessOutcome, std::string> runProcess(const std::string& path,
                                                     const std::vector<std::string>& args,
                                                     std::chrono::milliseconds limit,
                                                     const RunOptions& options) {
  ProcessOutcome result;
  const auto deadline = Clock::now() + limit;
  // Standard output, standard error, and errno back from a failed exec.
  Pipe out, err, exec;
  if (!openPipe(out) || !openPipe(err) || !openPipe(exec)) return tl::unexpected(std::strerror(errno));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry = *e;
    const std::string_view name = entry.substr(0, entry.find('='));
    if (std::find(options.withoutEnvironment.begin(), options.withoutEnvironment.end(), name) ==
        options.withoutEnvironment.end()) {
      envp.push_back(*e);
    }
  }
  envp.push_back(nullptr);

  const pid_t pid = startChild({path.c_str(), argv.data(), envp.data(), out.write.get(), err.write.get(),
                                exec.write.get()});
  const int forkError = errno;
  // Only the child writes: our write ends go, so its exit ends the reads.
  out.write.reset();
  err.write.reset();
  exec.write.reset();
  if (pid < 0) return tl::unexpected(std::strerror(forkError));
  setpgid(pid, pid);  // also here, so a kill of the group cannot come too early
  int execError = 0;
  ssize_t got;
  do {
    got = read(exec.read.get(), &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof execError)) {
    waitpid(pid, nullptr, 0);
    runningGroup.store(0);
    return tl::unexpected(std::strerror(execError));
  }

  // A pidfd becomes readable when the child exits, so the wait below wakes
  // at once; without one (old kernels) the exit is polled for.
#if defined(SYS_pidfd_open)
  const Descriptor exitFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
#else
  const Descriptor exitFd;
#endif
  Descriptor* fds[2] = {&out.read, &err.read};
  std::string* sinks[2] = {&result.out, &result.err};
  bool exited = false, killed = false, groupKilled = false;
  int status = 0;
  auto drainUntil = Clock::time_point::max();
  char buffer[65536];
  while (*fds[0] || *fds[1] || !exited) {
    if (!exited) {
      const pid_t w = waitpid(pid, &status, WNOHANG);
      if (w == pid) {
        exited = true;
        drainUntil = Clock::now() + kDrainGrace;
      }
    }
    const auto now = Clock::now();
    if (!exited && !killed && now >= deadline) {
      kill(-pid, SIGKILL);
      killed = true;
    }
    if (exited && now >= drainUntil) {
      if (groupKilled) break;  // the pipes are held beyond our reach
      kill(-pid, SIGKILL);
      groupKilled = true;
      drainUntil = now + kKillGrace;
    }
    pollfd pfd[3];
    nfds_t n = 0;
    int index[3];
    for (int i = 0; i < 2; ++i) {
      if (*fds[i]) {
        pfd[n] = {fds[i]->get(), POLLIN, 0};
        index[n++] = i;
      }
    }
    if (!exited && exitFd) {
      pfd[n] = {exitFd.get(), POLLIN, 0};
      index[n++] = 2;
    }
    const auto until = exited ? drainUntil : (killed ? now + kKillGrace : deadline);
    int waitMs = static_cast<int>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) +
                 1;
    if (!exited && !exitFd && waitMs > 10) waitMs = 10;  // poll for the exit
    if (waitMs < 1) waitMs = 1;
    if (n == 0) {
      if (!exited) poll(nullptr, 0, waitMs);  // nothing left to read; wait for the exit
      continue;
    }
    if (poll(pfd, n, waitMs) < 0 && errno != EINTR) break;
    for (nfds_t k = 0; k < n; ++k) {
      if (!(pfd[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int i = index[k];
      if (i == 2) continue;  // the exit itself is collected by waitpid above
      const ssize_t got = read(fds[i]->get(), buffer, sizeof buffer);
      if (got > 0) {
        std::string& sink = *sinks[i];
        sink.append(buffer, std::min(static_cast<std::size_t>(got), kOutputLimit - sink.size()));
        if (i == 0 && options.onOutput) options.onOutput(std::string_view(buffer, static_cast<std::size_t>(got)));
      } else if (got == 0 || errno != EINTR) {
        fds[i]->reset();
      }
    }
  }
  runningGroup.store(0);
  result.timedOut = killed;
  if (killed) {
    result.exitCode = 1;
  } else if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else {
    result.exitCode = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace netrouse
