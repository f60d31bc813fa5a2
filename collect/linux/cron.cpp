/*
 * Finds the @reboot commands that write Wake-on-LAN and turns them into boot writers for one card.
 * readCron collects the crontabs and works out whether cron would refuse each; readCrontab parses
 * the text and has the shell reader look for writes in every command. cronOwners then weighs these
 * against the card, the systemd units and the user. A refused or unprivileged line is not dropped
 * on the way: it keeps its reason and ends with no effect, so the report can still name it.
 */
#include "collect/linux/cron.h"

#include <algorithm>

#include "collect/linux/script_owners.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

// Files here are named after their user, which is how readCron knows whose crontab it reads.
const char* const kSpool = "/var/spool/cron/crontabs";

bool isNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// "NAME = value" or NAME="value": cron's environment lines.
std::optional<std::pair<std::string, std::string>> environmentLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && isNameChar(line[i])) ++i;
  // An "@reboot" line stops here with i at 0, so an "=" inside its command can't make it an
  // assignment.
  if (i == 0 || (line[0] >= '0' && line[0] <= '9')) return std::nullopt;
  const std::string name(line.substr(0, i));
  std::string_view rest = trimSpace(line.substr(i));
  if (rest.empty() || rest[0] != '=') return std::nullopt;
  rest = trimSpace(rest.substr(1));
  // Only a matching pair of quotes is removed. The size check keeps a single quote character from
  // counting as both ends.
  if (rest.size() >= 2 && (rest[0] == '"' || rest[0] == '\'') && rest.back() == rest[0]) {
    rest = rest.substr(1, rest.size() - 2);
  }
  return std::make_pair(name, std::string(rest));
}

// The command as the shell gets it: "%" ends it (the rest is its input),
// "\%" is a "%".
std::string commandPart(std::string_view text) {
  // For example "echo 100\% done%" gives "echo 100% done". A backslash before any other character
  // is copied unchanged for the shell to interpret.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (text[i] == '%') {
      break;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A user's line of /etc/passwd: name -> uid.
std::optional<std::uint32_t> userID(const std::string& passwd, const std::string& user) {
  // The colons a, b and c end the name, password and uid fields, so "nobody:x:65534:..." gives
  // 65534. The whole name must match, and the first line with that name decides, even when its uid
  // can't be read.
  for (std::string_view line : splitLines(passwd)) {
    const std::size_t a = line.find(':');
    if (a == std::string_view::npos || line.substr(0, a) != user) continue;
    const std::size_t b = line.find(':', a + 1);
    const std::size_t c = b == std::string_view::npos ? b : line.find(':', b + 1);
    if (c == std::string_view::npos) return std::nullopt;
    const std::string uid(line.substr(b + 1, c - b - 1));
    // Nine digits at most reach stoul: 999999999 fits in 32 bits, so neither the conversion nor
    // the cast can overflow.
    if (uid.empty() || !std::all_of(uid.begin(), uid.end(), isDecimalDigit) || uid.size() > 9) return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(uid));
  }
  return std::nullopt;
}

// Why cron refuses a file: its owner, its mode, its name.
std::optional<std::string> refusal(const RootedFiles& files, const std::string& path, bool system,
                                   std::optional<std::uint32_t> ownerID) {
  // The checks run in order and the first that fails gives the reason. For system files ownerID
  // plays no part.
  const auto st = files.status(path);
  if (!st || !st->regular) return "不是普通文件";
  const std::uint32_t root = files.rootUID();
  if (system) {
    if (st->uid != root) return "所有者不是 root（WRONG FILE OWNER）";
    // Only the write bits of group and others count: 0644 passes, 0666 does not.
    if (st->mode & 022) return "组或其他用户可写（INSECURE MODE）";
    return std::nullopt;
  }
  if (!ownerID) return "/etc/passwd 中没有这个用户";
  // root in a test tree is whoever owns the tree.
  const std::uint32_t want = *ownerID == 0 ? root : *ownerID;
  if (st->uid != want) return "所有者不是该用户（WRONG FILE OWNER）";
  // A user's crontab needs the exact mode, so even read permission for others (0644) or a setuid
  // bit (04600) refuses it.
  if ((st->mode & 07777) != 0600) return "权限不是 0600（INSECURE MODE）";
  return std::nullopt;
}

// Parses the file even when it is refused, and gives that reason to each of its lines. Lines
// without a write are left out at the end.
void readCrontab(const RootedFiles& files, const std::string& path, bool system, const std::string& owner,
                 const std::optional<std::string>& refused, const std::string& passwd, CronConfig& c) {
  auto text = files.read(path);
  if (!text) {
    c.unreadable.push_back({path, {}, text.error()});
    return;
  }
  for (auto& e : parseCrontab(*text, system, owner)) {
    CronReboot r;
    r.file = path;
    r.line = e.line;
    r.user = e.user;
    r.command = e.command;
    r.refused = refused;
    // The user field of a system line is checked one line at a time; a reason that holds for the
    // whole file takes precedence.
    if (!r.refused && system && !userID(passwd, e.user)) r.refused = "用户 " + e.user + " 不存在";
    ShellCall call;
    call.environment = e.environment;
    call.environmentComplete = true;
    // cron's PATH where the file sets none.
    call.path = {"/usr/bin", "/bin"};
    std::string shell = "/bin/sh";
    // parseCrontab starts with a SHELL entry and keeps one entry per name, so this finds the value
    // in force at that line.
    for (const auto& [k, v] : e.environment) {
      if (k == "SHELL" && v) shell = *v;
    }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole value is taken as
    // the name.
    const std::string shellName = shell.substr(shell.rfind('/') + 1);
    if (shellName != "sh" && shellName != "bash" && shellName != "dash") {
      ShellWrite w;
      w.file = path;
      w.line = e.line;
      w.text = e.command;
      w.doubt = ShellDoubt::Interpreter;
      w.doubtDetail = shell;
      // The command of another shell isn't parsed; it is recorded as doubtful, and only if it
      // mentions ethtool.
      if (e.command.find("ethtool") != std::string::npos) r.writes.push_back(std::move(w));
    } else {
      r.writes = commandLineWrites(e.command, path, e.line, call, files);
    }
    if (!r.writes.empty()) c.lines.push_back(std::move(r));
  }
}

}  // namespace

std::vector<CronEntry> parseCrontab(std::string_view text, bool system, const std::string& owner) {
  std::vector<CronEntry> out;
  // Carries the variables down the file. Each entry takes a copy, so an assignment further down
  // doesn't change it.
  std::vector<std::pair<std::string, ShellValue>> env = {{"SHELL", "/bin/sh"}, {"LOGNAME", owner}};
  int number = 0;
  for (std::string_view raw : splitLines(text)) {
    // Counts before blank lines and comments are skipped, so the number is the line's place in the
    // file, from 1.
    ++number;
    const std::string_view line = trimSpace(raw);
    if (line.empty() || line[0] == '#') continue;
    if (auto assignment = environmentLine(line)) {
      // Erasing before appending leaves one entry per name, with the newest assignment at the
      // back.
      env.erase(std::remove_if(env.begin(), env.end(), [&](const auto& e) { return e.first == assignment->first; }),
                env.end());
      env.emplace_back(assignment->first, assignment->second);
      continue;
    }
    if (!line.starts_with("@reboot")) continue;
    std::string_view rest = line.substr(7);
    // Without a blank here "@rebooted" would pass as "@reboot".
    if (rest.empty() || !isPatternSpace(rest[0])) continue;
    rest = trimSpace(rest);
    CronEntry e;
    e.line = number;
    e.user = owner;
    if (system) {
      const std::size_t blank = rest.find_first_of(" \t");
      // A user with no command after it gives no entry.
      if (blank == std::string_view::npos) continue;
      e.user = std::string(rest.substr(0, blank));
      rest = trimSpace(rest.substr(blank));
    }
    e.command = commandPart(rest);
    e.environment = env;
    out.push_back(std::move(e));
  }
  return out;
}

CronConfig readCron(const RootedFiles& files) {
  CronConfig c;
  c.installed = files.exists("/usr/sbin/cron");
  if (!c.installed) return c;
  // If the file can't be read, the text is empty and no user is found in it.
  const std::string passwd = files.read("/etc/passwd").value_or("");
  if (files.exists("/etc/crontab")) {
    readCrontab(files, "/etc/crontab", true, "root", refusal(files, "/etc/crontab", true, 0), passwd, c);
  }
  for (const char* folder : {"/etc/cron.d", kSpool}) {
    auto names = files.list(folder);
    if (!names) {
      c.folders.push_back({folder, names.error()});
      continue;
    }
    const bool system = std::string_view(folder) == "/etc/cron.d";
    for (const auto& n : *names) {
      // Hidden files are passed over without a reason; other names that run-parts would reject are
      // kept and marked as refused.
      if (n[0] == '.') continue;
      const std::string path = std::string(folder) + "/" + n;
      std::optional<std::string> refused;
      if (system && !isRunPartsName(n)) refused = "文件名含 run-parts 不接受的字符（如 .），cron 不读它";
      // A bad name has already given its reason and is not overwritten. In the spool folder the
      // file name n is looked up as the user.
      if (!refused) refused = refusal(files, path, system, system ? std::optional<std::uint32_t>(0) : userID(passwd, n));
      readCrontab(files, path, system, system ? "root" : n, refused, passwd, c);
    }
  }
  return c;
}

void cronOwners(const CronConfig& cron, const SystemdUnits& units, const LinkFacts& link,
                std::vector<BootWriter>& writers) {
  if (!cron.installed) return;
  std::vector<WakeOwnerReport> owners;
  for (const auto& f : cron.folders) owners.push_back(unreadableOwner(WakeOwner::Cron, f.path, f.error));
  for (const auto& f : cron.unreadable) owners.push_back(unreadableOwner(WakeOwner::Cron, f.path, *f.error));
  for (auto& o : owners) writers.push_back({std::move(o), {}});
  for (const auto& r : cron.lines) {
    std::vector<WakeOwnerReport> mine;
    scriptOwners(r.writes, link, WakeOwner::Cron,
                 {{OwnerReason::ScriptRunBy, "cron 启动时以 " + r.user + " 身份执行 @reboot"}}, mine);
    for (auto& o : mine) {
      std::optional<OwnerNote> stop;
      // The order decides which reason is shown: the refusal first, then cron.service not
      // starting, then the user. Without systemd the unit check is left out.
      if (r.refused) {
        stop = OwnerNote{OwnerReason::CronRefused, *r.refused};
      } else if (units.present && !units.reached("cron.service")) {
        stop = OwnerNote{OwnerReason::UnitNotAtBoot, "cron.service"};
      } else if (r.user != "root") {
        if (r.command.find("sudo") != std::string::npos) {
          // Whether sudo lets the command through can't be told from the crontab, so the effect
          // becomes unknown; a write that already had none stays that way.
          if (o.effect != BootWake::None) o.effect = BootWake::Unknown;
          o.notes.push_back({OwnerReason::CronSudo, r.user});
        } else {
          stop = OwnerNote{OwnerReason::UnitNotRoot, r.user};
        }
      }
      if (stop) {
        o.effect = BootWake::None;
        // Goes in front of the notes from the script, so the reason that overrides them is read
        // first.
        o.notes.insert(o.notes.begin(), *stop);
      }
      BootWriter w;
      w.owner = std::move(o);
      // cron starts its @reboot jobs all at once, after its own start;
      // nothing waits for them, not even each other.
      w.place.chain = "cron:" + r.file + ":" + std::to_string(r.line);
      w.place.startsWith = "cron.service";
      w.place.racing = true;
      writers.push_back(std::move(w));
    }
  }
}

}  // namespace netrouse
