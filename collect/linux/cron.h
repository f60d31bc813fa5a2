// cron's @reboot lines, as Debian's cron reads them when it starts at
// boot: root's and other users' crontabs in /var/spool/cron/crontabs,
// /etc/crontab and /etc/cron.d (with a user field), the files it refuses
// (owner, mode, names with dots in /etc/cron.d), each file's PATH and
// SHELL, and the command run by the shell up to its first unescaped "%".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collect/linux/boot_place.h"
#include "collect/linux/shell_run.h"
#include "collect/linux/systemd_units.h"

namespace netrouse {

struct CronReboot {
  std::string file;
  int line = 0;
  std::string user;
  std::string command;  // as run: up to the first unescaped %
  std::vector<ShellWrite> writes;
  // Why cron does not run it; nothing where it does.
  std::optional<std::string> refused;
};

struct CronConfig {
  bool installed = false;
  std::vector<CronReboot> lines;
  std::vector<FolderError> folders;
  std::vector<ConfigFile> unreadable;
};

CronConfig readCron(const RootedFiles& files);

// The lines of one crontab: `system` files carry a user field. Exposed
// for the tests: the variables a line sees are those set above it.
struct CronEntry {
  int line = 0;
  std::string user;
  std::string command;
  std::vector<std::pair<std::string, ShellValue>> environment;
};
std::vector<CronEntry> parseCrontab(std::string_view text, bool system, const std::string& owner);

void cronOwners(const CronConfig& cron, const SystemdUnits& units, const LinkFacts& link,
                std::vector<BootWriter>& writers);

}  // namespace netrouse
