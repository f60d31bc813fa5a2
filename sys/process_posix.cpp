#include "sys/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace netrouse {
namespace {

using Clock = std::chrono::steady_clock;

bool isExecutableFile(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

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
                                                     std::chrono::milliseconds limit) {
  ProcessOutcome result;
  const auto deadline = Clock::now() + limit;
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) return tl::unexpected(std::strerror(errno));
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    const int e = errno;
    close(outPipe[0]);
    close(outPipe[1]);
    return tl::unexpected(std::strerror(e));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A process group of its own, so the whole tree can be terminated.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return tl::unexpected(std::strerror(rc));
  }

  // A pidfd becomes readable when the child exits, so the wait below wakes
  // at once; without one (old kernels) the exit is polled for.
#if defined(SYS_pidfd_open)
  int exitFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  int exitFd = -1;
#endif
  int fds[2] = {outPipe[0], errPipe[0]};
  std::string* sinks[2] = {&result.out, &result.err};
  bool exited = false, killed = false, groupKilled = false;
  int status = 0;
  auto drainUntil = Clock::time_point::max();
  char buffer[65536];
  while (fds[0] >= 0 || fds[1] >= 0 || !exited) {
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
      if (fds[i] >= 0) {
        pfd[n] = {fds[i], POLLIN, 0};
        index[n++] = i;
      }
    }
    if (!exited && exitFd >= 0) {
      pfd[n] = {exitFd, POLLIN, 0};
      index[n++] = 2;
    }
    const auto until = exited ? drainUntil : (killed ? now + kKillGrace : deadline);
    int waitMs = static_cast<int>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) +
                 1;
    if (!exited && exitFd < 0 && waitMs > 10) waitMs = 10;  // poll for the exit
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
      const ssize_t got = read(fds[i], buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i]);
        fds[i] = -1;
      }
    }
  }
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  if (exitFd >= 0) close(exitFd);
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
