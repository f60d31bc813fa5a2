// The least a program can do to run a given sequence of commands: start
// each with posix_spawn, drain its output, wait for it. The benchmark runs
// the very commands the diagnosis ran through this, to show the
// diagnosis's own cost as a ratio.
// Usage: spawner COMMANDS.json   (a JSON array of [program, args...])
//        spawner --measure PROGRAM [ARGS...]
// The second form runs one program and prints its wall time, CPU time
// (with that of the processes it waited for) and peak memory as JSON; a
// launcher this small keeps its own memory out of the child's figures.
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

int measure(char** argv) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return 1;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("{\"wall\": %.6f, \"cpu\": %.6f, \"maxrss_kib\": %ld, \"status\": %d}\n", wall, cpu,
              usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--measure") return measure(argv + 2);
  if (argc != 2) return 2;
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  const auto commands = nlohmann::json::parse(text.str());
  char buffer[65536];
  for (const auto& command : commands) {
    std::vector<std::string> args = command.get<std::vector<std::string>>();
    std::vector<char*> argv2;
    for (auto& a : args) argv2.push_back(a.data());
    argv2.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    pid_t pid;
    if (posix_spawnp(&pid, argv2[0], &actions, nullptr, argv2.data(), environ) != 0) return 1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
      poll(fds, 2, -1);
      for (auto& f : fds) {
        if (f.fd >= 0 && (f.revents & (POLLIN | POLLHUP))) {
          if (read(f.fd, buffer, sizeof buffer) <= 0) {
            close(f.fd);
            f.fd = -1;
            --open;
          }
        }
      }
    }
    int status;
    waitpid(pid, &status, 0);
  }
  return 0;
}
