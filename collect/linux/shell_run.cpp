/*
 * Follows shell scripts and command lines without executing them, and collects the places where
 * ethtool would or might change a card's Wake-on-LAN. The entry points at the end build a State
 * from a ShellCall and give it to a Runner, which walks the parsed nodes and appends to one list
 * of writes. A value that cannot be known is an empty optional, and a condition resting on it is
 * Unknown: both ways are then followed on copies of the State and merged, and their writes carry a
 * Doubt. Code that shares the shell's process shares its State by reference, while child processes
 * get a copy.
 */
#include "collect/linux/shell_run.h"

#include <algorithm>
#include <map>
#include <memory>

#include "collect/linux/ethtool_command.h"
#include "util/glob.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

// Three answers for a command's exit status or a condition.
enum class Tri { True, False, Unknown };

// Unknown stays Unknown: negating a condition that cannot be judged does not settle it.
Tri negate(Tri t) { return t == Tri::True ? Tri::False : t == Tri::False ? Tri::True : Tri::Unknown; }

// Why a command may not run, with the text and place of the condition, loop or other cause. It is
// handed down as the run goes deeper, and a doubt already present is kept, so a write names the
// outermost cause.
struct Doubt {
  ShellDoubt kind = ShellDoubt::None;
  std::string detail, file;
  int line = 0;
  explicit operator bool() const { return kind != ShellDoubt::None; }
};

// Whether the run goes on here.
enum class Alive { Yes, Maybe, No };
// Return ends only a function or a sourced file, and callFunction and sourceFile undo it. Exit
// ends the whole process, so it stands after they are done.
enum class Ended { Exit, Return };

// An empty optional is a value not known here; an empty string is known to be empty. The exported
// flag decides what childState hands to a child process.
struct Variable {
  ShellValue value;
  bool exported = false;
};

// What is known of one shell process at one point of the run. Copying it stands for a fork or for
// one of two possible ways, so a change in the copy is not seen in the original unless merge
// brings it back.
struct State {
  std::map<std::string, Variable> variables;
  bool complete = false;  // a variable not in the map is unset
  // $1 is at index 0. An entry may be unknown while the number of arguments is still known.
  std::vector<ShellValue> positional;
  // False when even the number of arguments is uncertain: $# and "$@" are then unknown too.
  bool positionalKnown = true;
  std::string scriptName;
  std::map<std::string, std::shared_ptr<const ShellNode>> functions;
  Alive alive = Alive::Yes;
  Ended ended = Ended::Exit;  // why it is not alive (No), or might not be (Maybe)
  // Stays set once a merged way may have ended in exit. callFunction reads it to tell a possible
  // exit from a mere possible return.
  bool mayHaveExited = false;
  Doubt aliveDoubt;  // why it may not go on (Maybe)
};

// A run gives up after this many commands (a loop unrolled, a function
// calling itself) and beyond this depth of files and calls.
constexpr int kCommandBudget = 20000;
// One counter covers functions, sourced files, programs and "sh -c" together.
constexpr int kCallDepth = 12;
// A loop over more items than this is followed once with its variable unknown, instead of once per
// item.
constexpr std::size_t kForRounds = 64;
// Bounds what one word or one command may expand to. Beyond it a word counts as unknown, and a
// command takes no further words.
constexpr std::size_t kFieldLimit = 4096;

struct OutOfBudget {};

// The reading of one file (or command line) among those the run follows.
struct Source {
  std::string file;
  // Decides whether an unknown command in this text is worth reporting: in a script that has
  // nothing to do with ethtool it would only be noise.
  bool mentionsEthtool = false;
  std::shared_ptr<const ShellScript> script;  // kept alive for the functions it defines
};

// What the shell would expand to file names: "*", "?", or a bracket
// expression "[...]" ("[" alone is the test command).
bool isPattern(std::string_view word) {
  // Either character alone is enough, while a bracket needs a closing one after it: "eth[01]" is a
  // pattern, "[" is not.
  if (word.find_first_of("*?") != std::string_view::npos) return true;
  const std::size_t open = word.find('[');
  return open != std::string_view::npos && word.find(']', open + 1) != std::string_view::npos;
}

bool mentions(std::string_view text) { return text.find("ethtool") != std::string_view::npos; }

bool isShellName(std::string_view name) {
  return name == "sh" || name == "bash" || name == "dash" || name == "ash" || name == "ksh" || name == "mksh" ||
         name == "busybox";
}

std::string baseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// One Runner serves one call of an entry point. Its step count and depth run on through the files
// it follows, and writes are appended in the order they are met, which is the order the script
// would make them in. It holds references to the files and the list, so both must outlive it.
class Runner {
 public:
  Runner(const RootedFiles& files, std::vector<ShellWrite>& out) : files_(files), out_(out) {}

  // Runs a whole script as a new process.
  void runScript(std::shared_ptr<const ShellScript> script, const std::string& file, bool mentioned,
                 State state) {
    Source src{file, mentioned, script};
    const std::shared_ptr<const ShellScript> keep = script;
    try {
      runBody(*keep, src, state, {});
    } catch (const OutOfBudget&) {
      if (!exhausted_) {
        exhausted_ = true;
        // No device is set, so the report concerns any card: what was not followed might touch any
        // of them.
        ShellWrite w;
        w.file = file;
        w.doubt = ShellDoubt::Stopped;
        w.doubtDetail = "too long to follow";
        w.doubtFile = file;
        out_.push_back(std::move(w));
      }
    }
  }

  // The environment's variables are marked exported, so they reach scripts started from here.
  // Whether a missing name counts as unset or unknown comes from environmentComplete.
  State stateFor(const ShellCall& call, const std::string& scriptName) const {
    State s;
    s.complete = call.environmentComplete;
    for (const auto& [name, value] : call.environment) s.variables[name] = {value, true};
    // A PATH in the environment wins over call.path, and kSystemPath is used only when both are
    // missing.
    if (!s.variables.count("PATH")) {
      s.variables["PATH"] = {joinTexts(call.path.empty() ? kSystemPath : call.path, ":"), true};
    }
    s.positional = call.arguments;
    s.scriptName = scriptName;
    return s;
  }

  void runWords(const std::vector<ShellValue>& argv, const std::string& file, int line, const std::string& text,
                State state) {
    // The words are already split, so nothing is parsed, and a made-up node carries the line and
    // text for reports. The source counts as mentioning ethtool so that a program name not known
    // here is reported. The node has no words of its own, so writeOf names its doubt by the whole
    // text.
    Source src{file, true, nullptr};
    ShellNode node;
    node.kind = ShellNode::Kind::Simple;
    node.line = line;
    node.text = text;
    try {
      // Started without a shell: a script named by the first word must have a "#!" line to run.
      runCommand(argv, {}, node, src, state, {}, ShellStart::Exec);
    } catch (const OutOfBudget&) {
    }
  }

  // A program file: by its #! line.
  void runProgram(const std::string& path, const std::vector<ShellValue>& args, const State& parent,
                  ShellStart start, const Source& caller, int callLine, const Doubt& doubt) {
    // The start of the file is enough to recognize a compiled program, so a large one is not read
    // whole.
    const auto head = files_.readStart(path, 256);
    if (!head) {
      if (head.error().problem == ReadProblem::Missing) return;  // nothing there writes anything
      out_.push_back(blind(caller, callLine, "", ShellDoubt::Unread, path));
      return;
    }
    if (head->rfind("\x7f" "ELF", 0) == 0) return;  // a compiled program: not read here
    const auto whole = files_.read(path);
    if (!whole) {
      out_.push_back(blind(caller, callLine, "", ShellDoubt::Unread, path));
      return;
    }
    const std::string& text = *whole;
    const bool mentioned = mentions(text);
    std::string interpreter;
    const std::string firstLine = text.substr(0, text.find('\n'));
    if (firstLine.rfind("#!", 0) == 0) {
      // "#!/bin/sh -e" gives "/bin/sh" and "-e". Only the interpreter's name is used, and its
      // options are not looked at.
      const std::vector<std::string> w = splitWords(firstLine.substr(2));
      if (w.empty()) return noInterpreter(path, mentioned, text, doubt);
      if (baseName(w[0]) == "env" && w.size() > 1) {
        // "#!/usr/bin/env bash": the name found in PATH.
        if (!findProgram(w[1], pathOf(parent), files_)) return noInterpreter(path, mentioned, text, doubt);
        interpreter = w[1];
      } else {
        if (!files_.exists(w[0])) return noInterpreter(path, mentioned, text, doubt);
        interpreter = baseName(w[0]);
      }
    } else if (start == ShellStart::Exec) {
      // The kernel does not start a text file without a "#!" line. A shell that meets one reads it
      // as a shell script itself, which is the case below.
      return noInterpreter(path, mentioned, text, doubt);
    } else {
      interpreter = "sh";
    }
    if (!isShellName(interpreter)) {
      // A script in another language is not parsed. If it mentions ethtool it is reported once, at
      // the first line that does, as a write that may happen.
      if (mentioned) {
        out_.push_back(blind({path, true, nullptr}, firstMention(text), lineText(text, firstMention(text)),
                             ShellDoubt::Interpreter, interpreter));
      }
      return;
    }
    if (depth_ >= kCallDepth) return;
    ++depth_;
    // The script is a new process: it sees only exported variables, and what it sets, or its exit,
    // does not come back to the caller.
    State child = childState(parent);
    child.positional = args;
    child.positionalKnown = true;
    child.scriptName = path;
    auto script = std::make_shared<const ShellScript>(parseShellScript(text));
    Source src{path, mentioned, script};
    // The caller's doubt goes along, so a write in a script started under an uncertain condition
    // is uncertain too.
    runBody(*script, src, child, doubt);
    --depth_;
  }

  std::vector<std::string> pathOf(const State& s) const {
    auto it = s.variables.find("PATH");
    // An unknown PATH is replaced by the system's, so that programs are still looked up somewhere
    // likely.
    if (it == s.variables.end() || !it->second.value) return kSystemPath;
    std::vector<std::string> dirs;
    std::string_view rest = *it->second.value;
    // "/sbin::/bin" gives "/sbin", an empty entry and "/bin". The empty one stays in the list, and
    // findProgram skips it.
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      dirs.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    return dirs;
  }

 private:
  void step() {
    // Called for each node that is run, so loops unrolled and functions calling themselves use up
    // the same budget as plain commands. The exception leaves the whole walk at once.
    if (++steps_ > kCommandBudget) throw OutOfBudget{};
  }

  static int firstMention(const std::string& text) {
    const std::size_t at = text.find("ethtool");
    return at == std::string::npos ? 1 : 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  }
  static std::string lineText(const std::string& text, int line) {
    std::size_t start = 0;
    // The line must exist in the text, since a newline that is not found would send the search
    // back to the start. The callers pass what firstMention returns for the same text.
    for (int l = 1; l < line; ++l) start = text.find('\n', start) + 1;
    const std::size_t end = text.find('\n', start);
    return std::string(trimSpace(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
  }

  void noInterpreter(const std::string& path, bool mentioned, const std::string& text, const Doubt& doubt) {
    // A file that does not mention ethtool would have written nothing, so its failing to start is
    // not worth a report.
    if (!mentioned) return;
    ShellWrite w;
    w.file = path;
    w.line = firstMention(text);
    w.text = lineText(text, w.line);
    w.never = ShellNever::NoInterpreter;
    applyDoubt(w, doubt);
    out_.push_back(std::move(w));
  }

  static void applyDoubt(ShellWrite& w, const Doubt& d) {
    // A doubt the write already has is kept, since it says more about that line than the one
    // around it.
    if (!d || w.doubt != ShellDoubt::None) return;
    w.doubt = d.kind;
    w.doubtDetail = d.detail;
    w.doubtFile = d.file;
    w.doubtLine = d.line;
  }

  // A place the run cannot follow, which may write.
  static ShellWrite blind(const Source& src, int line, const std::string& text, ShellDoubt kind,
                          const std::string& detail) {
    // The program and the device stay unset. Because of that, script_owners.cpp counts the write
    // for any card, and service_owners.cpp drops it for a unit that is not started, unless the
    // doubt is another language.
    ShellWrite w;
    w.file = src.file;
    w.line = line;
    w.text = text;
    w.doubt = kind;
    w.doubtDetail = detail;
    w.doubtFile = src.file;
    w.doubtLine = line;
    return w;
  }

  static State childState(const State& parent) {
    // Functions, arguments and whether the parent may have ended are left behind. The complete
    // flag is kept, so in a fully known environment a variable that was not exported reads as
    // unset in the child.
    State c;
    c.complete = parent.complete;
    for (const auto& [name, v] : parent.variables) {
      if (v.exported) c.variables[name] = v;
    }
    return c;
  }

  // ---- Values --------------------------------------------------------

  ShellValue lookup(const std::string& name, const State& s) const {
    if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
      // Names of more than three digits are read as 999, which keeps stoul within its range.
      const std::size_t i = static_cast<std::size_t>(std::stoul(name.size() > 3 ? "999" : name));
      if (i == 0) return s.scriptName;
      if (i <= s.positional.size()) return s.positional[i - 1];
      // With two known arguments, $3 is empty. If their number is not known, it may hold anything.
      return s.positionalKnown ? ShellValue("") : std::nullopt;
    }
    if (name == "#") return s.positionalKnown ? ShellValue(std::to_string(s.positional.size())) : std::nullopt;
    if (name == "@" || name == "*") {
      if (!s.positionalKnown) return std::nullopt;
      std::string all;
      // The arguments are joined by single spaces, and one unknown argument makes the whole
      // unknown.
      for (std::size_t i = 0; i < s.positional.size(); ++i) {
        if (!s.positional[i]) return std::nullopt;
        all += (i ? " " : "") + *s.positional[i];
      }
      return all;
    }
    // The last status, process numbers and option flags depend on a real run.
    if (name == "?" || name == "$" || name == "!" || name == "-") return std::nullopt;
    auto it = s.variables.find(name);
    if (it != s.variables.end()) return it->second.value;
    // In a complete environment a name not in the map is unset and reads as empty. Otherwise it
    // may have come from outside.
    return s.complete ? ShellValue("") : std::nullopt;
  }

  ShellValue partValue(const ShellWordPart& p, const State& s) const {
    switch (p.kind) {
      case ShellWordPart::Kind::Text: return p.text;
      case ShellWordPart::Kind::Variable: return lookup(p.text, s);
      case ShellWordPart::Kind::Default: {
        // Empty and unset are treated alike. With X empty, the default "eth0" is used, and with X
        // "eth1" the value stays "eth1". With X unknown either could apply, so the result is
        // unknown even if the default is plain text.
        const ShellValue v = lookup(p.text, s);
        if (!v) return std::nullopt;
        return v->empty() ? partsValue(p.word, s) : *v;
      }
      case ShellWordPart::Kind::Alternate: {
        // The reverse of Default: the word is used only where the variable is not empty, and an
        // empty variable gives an empty value.
        const ShellValue v = lookup(p.text, s);
        if (!v) return std::nullopt;
        return v->empty() ? ShellValue("") : partsValue(p.word, s);
      }
      case ShellWordPart::Kind::Opaque: return std::nullopt;
    }
    return std::nullopt;
  }

  ShellValue partsValue(const std::vector<ShellWordPart>& parts, const State& s) const {
    std::string out;
    for (const auto& p : parts) {
      const ShellValue v = partValue(p, s);
      // One unknown part makes the whole value unknown: a half-known device name or pattern could
      // not be compared with anything.
      if (!v) return std::nullopt;
      out += *v;
    }
    return out;
  }

  // The word as one value, without splitting.
  ShellValue wordValue(const ShellWord& w, const State& s) const { return partsValue(w.parts, s); }

  // The fields a word expands to; nothing where a part is not known (the
  // word then stands as one unknown field).
  std::optional<std::vector<std::string>> wordFields(const ShellWord& w, const State& s) const {
    std::vector<std::string> fields;
    bool open = false;  // a field is being built
    for (const auto& p : w.parts) {
      if (p.kind == ShellWordPart::Kind::Variable && p.quoted && p.text == "@") {
        if (!s.positionalKnown) return std::nullopt;
        // The first argument joins the text before it and the others start fields of their own.
        // With the arguments x and y, a"$@"b gives "ax" and then "yb", as the last field stays
        // open for what follows. With no arguments, "$@" adds no field at all.
        for (std::size_t i = 0; i < s.positional.size(); ++i) {
          if (!s.positional[i]) return std::nullopt;
          if (i == 0 && open) {
            fields.back() += *s.positional[i];
          } else {
            fields.push_back(*s.positional[i]);
          }
          open = true;
        }
        continue;
      }
      const ShellValue v = partValue(p, s);
      if (!v) return std::nullopt;
      // An unquoted pattern expands to the files it matches: not known here.
      if (!p.quoted && isPattern(*v)) return std::nullopt;
      if (p.quoted || p.kind == ShellWordPart::Kind::Text) {
        // A quoted part makes a field even when it is empty, so an empty "$X" still counts as an
        // argument, while an unquoted empty $X leaves none.
        if (!open) fields.emplace_back();
        fields.back() += *v;
        open = true;
        continue;
      }
      // An unquoted expansion is split at blanks.
      const std::vector<std::string> pieces = splitWords(*v);
      const bool leading = !v->empty() && isPatternSpace(v->front());
      const bool trailing = !v->empty() && isPatternSpace(v->back());
      // With X "enp3s0 wol", a$X gives "aenp3s0" and "wol". If the value begins with a blank, the
      // "a" stands alone and "enp3s0" starts a new field.
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i == 0 && open && !leading) {
          fields.back() += pieces[i];
        } else {
          fields.push_back(pieces[i]);
        }
      }
      // The last field stays open for the next part unless the value ends in a blank. An empty
      // value leaves things as they were, and one of blanks only closes the field.
      open = !pieces.empty() && !trailing ? true : (open && pieces.empty() && !leading && !trailing);
      if (fields.size() > kFieldLimit) return std::nullopt;
    }
    return fields;
  }

  std::vector<ShellValue> commandWords(const std::vector<ShellWord>& words, const State& s) const {
    std::vector<ShellValue> argv;
    for (const auto& w : words) {
      if (auto f = wordFields(w, s)) {
        for (auto& field : *f) argv.emplace_back(std::move(field));
      } else {
        // The unknown word keeps a place in the list, so that the command is seen to have an
        // argument there and can be put in doubt.
        argv.emplace_back(std::nullopt);
      }
      if (argv.size() > kFieldLimit) break;
    }
    return argv;
  }

  // ---- Merging the states of two ways through -------------------------

  static State merge(const State& a, const State& b, const Doubt& why) {
    // Starts from one side and then settles what the two ways may disagree on. Whatever is not
    // touched below, such as the script's name, is taken from a.
    State m = a;
    m.variables.clear();
    auto valueIn = [](const State& s, const std::string& name) -> ShellValue {
      auto it = s.variables.find(name);
      if (it != s.variables.end()) return it->second.value;
      return s.complete ? ShellValue("") : std::nullopt;
    };
    // Names from both sides, since a variable may have been set on one way only. A name found
    // twice is just settled twice with the same result.
    std::vector<std::string> names;
    for (const auto& [n, v] : a.variables) names.push_back(n);
    for (const auto& [n, v] : b.variables) names.push_back(n);
    for (const auto& n : names) {
      const ShellValue va = valueIn(a, n), vb = valueIn(b, n);
      const bool exported = (a.variables.count(n) && a.variables.at(n).exported) ||
                            (b.variables.count(n) && b.variables.at(n).exported);
      // LETTERS set to "g" on both ways stays "g", while "g" on one and "d" on the other becomes
      // unknown. A variable exported on either way counts as exported.
      m.variables[n] = {va == vb ? va : std::nullopt, exported};
    }
    if (a.positional != b.positional) {
      m.positionalKnown = false;
      // If the lists differ at all, the arguments become unknown, the ones that agree included.
      m.positional.assign(std::max(a.positional.size(), b.positional.size()), std::nullopt);
    }
    // Functions from both ways are kept, as either may be called later. insert does not overwrite,
    // so a name defined on both keeps the definition from a.
    for (const auto& f : b.functions) m.functions.insert(f);
    m.mayHaveExited = a.mayHaveExited || b.mayHaveExited || (a.alive == Alive::No && a.ended == Ended::Exit) ||
                      (b.alive == Alive::No && b.ended == Ended::Exit);
    if (a.alive == Alive::No && b.alive == Alive::No) {
      m.alive = Alive::No;
      m.ended = a.ended == Ended::Exit || b.ended == Ended::Exit ? Ended::Exit : Ended::Return;
    } else if (a.alive == Alive::Yes && b.alive == Alive::Yes) {
      m.alive = Alive::Yes;
    } else {
      // At least one way may have ended while the run may still go on. After "if COND; then exit
      // 0; fi" with COND unknown, later lines may or may not run, and COND is the reason they
      // give. An older reason goes first.
      m.alive = Alive::Maybe;
      m.aliveDoubt = a.alive == Alive::Maybe ? a.aliveDoubt : b.alive == Alive::Maybe ? b.aliveDoubt : why;
    }
    return m;
  }

  static Doubt effective(const Doubt& branch, const State& s) {
    // A doubt about the branch a command stands in goes first. Without one, an earlier exit that
    // may have happened still puts the command in doubt, although no condition surrounds it.
    if (branch) return branch;
    if (s.alive == Alive::Maybe) return s.aliveDoubt;
    return {};
  }

  Doubt conditionDoubt(const ShellNode& n, const Source& src, ShellDoubt kind = ShellDoubt::Condition) const {
    return {kind, n.text.empty() ? "…" : n.text, src.file, n.line};
  }

  // ---- Running ----------------------------------------------------------

  void runBody(const ShellScript& script, const Source& src, State& state, const Doubt& doubt) {
    run(script.body, src, state, doubt);
    // Nothing is reported if the run has surely ended before the point where parsing stopped, or
    // if the file does not mention ethtool.
    if (script.stop && state.alive != Alive::No && src.mentionsEthtool) {
      // The rest of the file is not read: whatever it runs is not known.
      ShellWrite w;
      w.file = src.file;
      w.line = script.stop->line;
      w.doubt = ShellDoubt::Stopped;
      w.doubtDetail = script.stop->what;
      w.doubtFile = src.file;
      w.doubtLine = script.stop->line;
      out_.push_back(std::move(w));
    }
  }

  Tri run(const ShellNode& n, const Source& src, State& s, const Doubt& doubt) {
    // Returns what is known of the exit status and changes the State in place. Counting here
    // covers all node kinds, as children are run through this method too.
    step();
    switch (n.kind) {
      case ShellNode::Kind::Simple: return runSimple(n, src, s, doubt);
      case ShellNode::Kind::Sequence: return runSequence(n, src, s, doubt);
      case ShellNode::Kind::AndOr: return runAndOr(n, src, s, doubt);
      case ShellNode::Kind::Pipeline: {
        Tri status = Tri::True;
        for (const auto& c : n.children) {
          // Each command of a pipeline runs in a process of its own, so variables it sets and an
          // exit in it do not reach the shell. Its writes do count, as the list of writes is
          // shared. The pipeline's status is that of its last command.
          State copy = s;
          status = run(c, src, copy, doubt);
        }
        return n.negated ? negate(status) : status;
      }
      case ShellNode::Kind::If: return runIf(n, 0, src, s, doubt);
      case ShellNode::Kind::Case: return runCase(n, src, s, doubt);
      case ShellNode::Kind::For: return runFor(n, src, s, doubt);
      case ShellNode::Kind::While: {
        // The number of rounds is not worked out. Condition and body are followed once, with the
        // loop as the doubt, and the result is merged with the state before it, since the body may
        // not run at all.
        const Doubt loop = doubt ? doubt : conditionDoubt(n, src, ShellDoubt::Loop);
        State inside = s;
        run(n.children[0], src, inside, loop);
        if (inside.alive != Alive::No) run(n.children[1], src, inside, loop);
        s = merge(s, inside, loop);
        return Tri::Unknown;
      }
      case ShellNode::Kind::Group: return run(n.children[0], src, s, doubt);
      case ShellNode::Kind::Subshell: {
        // Parentheses start a child shell: an exit in them ends only the child. A group in braces,
        // above, shares the State, and an exit in it ends the script.
        State copy = s;
        return run(n.children[0], src, copy, doubt);
      }
      case ShellNode::Kind::FunctionDef:
        // The pointer refers to the body but owns the whole parsed script, so a function stays
        // valid after the file that defined it has been read.
        s.functions[n.name] = std::shared_ptr<const ShellNode>(src.script, &n.children[0]);
        return Tri::True;
    }
    return Tri::Unknown;
  }

  Tri runSequence(const ShellNode& n, const Source& src, State& s, const Doubt& doubt) {
    Tri status = Tri::True;
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      // Checked before each child, since any of them may have ended the run, through a function or
      // a sourced file too.
      if (s.alive == Alive::No) {
        // Lines after a sure exit never run: named, so a write after
        // "exit 0" is not taken for one that happens.
        if (s.ended == Ended::Exit && !doubt) {
          // Only the rest of this sequence is named here. The run stays ended, so a sequence
          // around it does the same for its own rest. After a return, or in a branch that may not
          // run, nothing is named.
          for (std::size_t k = i; k < n.children.size(); ++k) deadWrites(n.children[k], src);
        }
        break;
      }
      status = run(n.children[i], src, s, doubt);
    }
    return status;
  }

  void deadWrites(const ShellNode& n, const Source& src) {
    if (n.kind == ShellNode::Kind::Simple) {
      std::vector<ShellValue> argv;
      // Nothing is run any more, so there are no variable values to expand words with, and they
      // are taken by plain().
      for (const auto& w : n.words) argv.push_back(w.plain());
      std::size_t first = 0;
      while (first < argv.size() && argv[first] && (*argv[first] == "sudo" || *argv[first] == "exec")) ++first;
      // Wrapper words are passed over first, so that "sudo ethtool ..." is recognized like plain
      // ethtool.
      if (first < argv.size() && argv[first] && namesEthtool(*argv[first])) {
        ShellWrite w = writeOf(std::vector<ShellValue>(argv.begin() + static_cast<std::ptrdiff_t>(first), argv.end()),
                               n, src);
        w.never = ShellNever::AfterExit;
        out_.push_back(std::move(w));
      }
      return;
    }
    // Goes into both branches of conditions and into loops without judging them, as none of it
    // runs.
    for (const auto& c : n.children) deadWrites(c, src);
  }

  Tri runAndOr(const ShellNode& n, const Source& src, State& s, const Doubt& doubt) {
    // The status of the last command that ran is carried from operator to operator. In "false && a
    // || b", "a" is skipped and the status stays False, so "b" runs.
    Tri status = run(n.children[0], src, s, doubt);
    for (std::size_t i = 1; i < n.children.size(); ++i) {
      // After "x || exit" has surely exited, the rest of the list does not run.
      if (s.alive == Alive::No) break;
      const bool andThen = n.ops[i - 1] == "&&";
      const Tri wanted = andThen ? Tri::True : Tri::False;
      if (status == Tri::Unknown) {
        // The command before the operator is what the next one hangs on, so it is named as the
        // reason.
        const Doubt why = doubt ? doubt : conditionDoubt(n.children[i - 1], src);
        State ran = s;
        const Tri next = run(n.children[i], src, ran, why);
        // The command may or may not have run, so what it changed is merged with the state in
        // which it was skipped.
        s = merge(s, ran, why);
        status = next == status ? next : Tri::Unknown;
      } else if (status == wanted) {
        status = run(n.children[i], src, s, doubt);
      }
    }
    return status;
  }

  Tri runIf(const ShellNode& n, std::size_t at, const Source& src, State& s, const Doubt& doubt) {
    // Children are pairs of condition and body, with the else body last. With five children and an
    // else, the pairs end at index 4, and "at" goes 0, 2, 4.
    const std::size_t pairsEnd = n.hasElse ? n.children.size() - 1 : n.children.size();
    if (at >= pairsEnd) return n.hasElse ? run(n.children.back(), src, s, doubt) : Tri::True;
    const ShellNode& condition = n.children[at];
    const Tri holds = run(condition, src, s, doubt);
    // The condition runs in this shell and may have ended it, and then neither body runs.
    if (s.alive == Alive::No) return holds;
    if (holds == Tri::True) return run(n.children[at + 1], src, s, doubt);
    if (holds == Tri::False) return runIf(n, at + 2, src, s, doubt);
    const Doubt why = doubt ? doubt : conditionDoubt(condition, src);
    // Both ways start from the state after the condition. The second one includes the remaining
    // elif branches and the else body, and its writes name this condition as their reason.
    State then = s, otherwise = s;
    run(n.children[at + 1], src, then, why);
    runIf(n, at + 2, src, otherwise, why);
    s = merge(then, otherwise, why);
    return Tri::Unknown;
  }

  Tri runCase(const ShellNode& n, const Source& src, State& s, const Doubt& doubt) {
    // With "$1" known to be "start", only the "start)" branch is run and its writes are certain.
    // With "$1" unknown, the branches that may match are all run, with the case as the doubt.
    const ShellValue subject = wordValue(n.words[0], s);
    std::optional<State> merged;
    Doubt why = doubt;
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      Tri match = Tri::False;
      for (const auto& p : n.patterns[i]) {
        const ShellValue pattern = wordValue(p, s);
        if (!subject || !pattern) {
          match = Tri::Unknown;
          // Not the last word on this branch: a later pattern of it may still match for sure, as
          // "*" does when the subject is known.
          continue;
        }
        if (globMatch(*pattern, *subject)) {
          match = Tri::True;
          break;
        }
      }
      if (match == Tri::False) continue;
      // A sure match with no possible one before it: the branch runs directly on the State, with
      // no new doubt.
      if (match == Tri::True && !merged) return run(n.children[i], src, s, doubt);
      if (!why) why = conditionDoubt(n, src);
      // Each possible branch starts from the state before the case, not from that of the branch
      // before it, as at most one of them runs.
      State branch = s;
      run(n.children[i], src, branch, why);
      merged = merged ? merge(*merged, branch, why) : branch;
      // A sure match ends the search: later branches cannot be reached, and some branch has run,
      // so the untouched state is not merged in.
      if (match == Tri::True) {
        s = *merged;
        return Tri::Unknown;
      }
    }
    // No branch was sure to match, so it is also possible that none ran.
    if (merged) s = merge(*merged, s, why);
    return merged ? Tri::Unknown : Tri::True;
  }

  Tri runFor(const ShellNode& n, const Source& src, State& s, const Doubt& doubt) {
    // An unset optional means that the list is not known. An empty one is a known list without
    // items, and then the body does not run.
    std::optional<std::vector<std::string>> items = std::vector<std::string>();
    // A for loop without "in" goes through the script's arguments.
    if (!n.listGiven) {
      if (const ShellValue all = lookup("@", s)) {
        items = splitWords(*all);
      } else {
        items.reset();
      }
    }
    for (const auto& w : n.words) {
      if (!items) break;
      auto f = wordFields(w, s);
      if (!f) {
        items.reset();
        break;
      }
      items->insert(items->end(), f->begin(), f->end());
    }
    if (items && items->size() <= kForRounds) {
      Tri status = Tri::True;
      // The loop is unrolled with real values: "for i in eth0 enp3s0; do ethtool -s $i wol g;
      // done" gives two writes, one per card, without a doubt.
      for (const auto& item : *items) {
        if (s.alive == Alive::No) break;
        // Only the value is replaced, so a loop variable that was exported stays exported.
        s.variables[n.name].value = item;
        status = run(n.children[0], src, s, doubt);
      }
      return status;
    }
    const Doubt loop = doubt ? doubt : conditionDoubt(n, src, ShellDoubt::Loop);
    State inside = s;
    // One round with the variable unknown stands for any number of them. The merge below allows
    // for none at all.
    inside.variables[n.name].value = std::nullopt;
    run(n.children[0], src, inside, loop);
    s = merge(s, inside, loop);
    return Tri::Unknown;
  }

  // ---- Simple commands --------------------------------------------------

  Tri runSimple(const ShellNode& n, const Source& src, State& s, const Doubt& doubt) {
    std::vector<std::pair<std::string, ShellValue>> assigned;
    for (const auto& [name, word] : n.assignments) assigned.emplace_back(name, wordValue(word, s));
    std::vector<ShellValue> argv;
    if (!n.words.empty() && n.words[0].plain() == "[[") {
      // Inside [[ ]] words are neither split nor matched against files.
      for (const auto& w : n.words) argv.push_back(wordValue(w, s));
    } else {
      argv = commandWords(n.words, s);
    }
    if (argv.empty()) {
      // Without a command the assignments change this shell. With one, as in "X=1 program", they
      // are handed on for that command alone and the State keeps its old values.
      for (auto& [name, value] : assigned) s.variables[name].value = value;
      return Tri::True;
    }
    return runCommand(argv, assigned, n, src, s, doubt, ShellStart::FromShell);
  }

  // `start`: how the program is started, by a shell or directly (systemd
  // and udev run a command's words without one).
  Tri runCommand(std::vector<ShellValue> argv, const std::vector<std::pair<std::string, ShellValue>>& assigned,
                 const ShellNode& n, const Source& src, State& s, const Doubt& doubt, ShellStart start) {
    // Wrappers that run the rest as the command.
    bool replaces = false;
    std::vector<std::pair<std::string, ShellValue>> extra = assigned;
    // Repeats because wrappers can be nested: "sudo nice -n 5 ethtool -s eth0 wol g" loses "sudo",
    // then "nice -n 5", and ethtool is left. A word that is not a wrapper, or not known, ends the
    // loop.
    for (;;) {
      if (argv.empty() || !argv[0]) break;
      const std::string w = baseName(*argv[0]);
      std::size_t skip = 0;
      if (w == "exec") {
        replaces = true;
        skip = 1;
      } else if (w == "sudo" || w == "nohup" || w == "command" || w == "setsid" || w == "stdbuf") {
        skip = 1;
        while (skip < argv.size() && argv[skip] && (*argv[skip])[0] == '-') {
          const std::string o = *argv[skip];
          ++skip;
          // These options take a value. Without the extra step "sudo -u root ethtool" would leave
          // "root" as the command.
          if (w == "sudo" && (o == "-u" || o == "-g" || o == "-C" || o == "-D")) ++skip;
        }
      } else if (w == "env") {
        skip = 1;
        while (skip < argv.size() && argv[skip] &&
               ((*argv[skip])[0] == '-' || argv[skip]->find('=') != std::string::npos)) {
          const std::string& a = *argv[skip];
          // "env X=1 program" sets X for the program only, just as an assignment before the
          // command does.
          if (a[0] != '-') extra.emplace_back(a.substr(0, a.find('=')), a.substr(a.find('=') + 1));
          ++skip;
        }
      } else if (w == "nice" || w == "ionice" || w == "timeout") {
        skip = 1;
        while (skip < argv.size() && argv[skip] && (*argv[skip])[0] == '-') {
          const std::string o = *argv[skip];
          ++skip;
          if (o == "-n" || o == "-c" || o == "-s" || o == "-k") ++skip;
        }
        if (w == "timeout") ++skip;  // the duration
      } else {
        break;
      }
      // Options may have taken the count past the end, as when "-n" is the last word, so it is cut
      // to the number of words.
      argv.erase(argv.begin(), argv.begin() + static_cast<std::ptrdiff_t>(std::min(skip, argv.size())));
    }
    if (argv.empty()) {
      if (replaces) return Tri::True;  // exec with redirections only
      return Tri::True;
    }
    const Doubt here = effective(doubt, s);
    if (!argv[0]) {
      // A command named by a value not known here: it may be ethtool.
      const bool wolWord = std::any_of(argv.begin(), argv.end(), [](const ShellValue& a) { return a && *a == "wol"; });
      // Reported only where something points to ethtool: the file mentions it, or a word is "wol",
      // as in "$TOOL -s eth0 wol g". Otherwise commands held in variables would put unrelated
      // scripts in doubt.
      if (src.mentionsEthtool || wolWord) {
        ShellWrite w = blind(src, n.line, n.text, ShellDoubt::Variable, n.words.empty() ? "" : n.words[0].written);
        applyOuter(w, here);
        out_.push_back(std::move(w));
      }
      return Tri::Unknown;
    }
    const std::string name = *argv[0];
    Tri status = builtin(name, argv, extra, n, src, s, doubt, start);
    // exec replaces the shell, so the lines after it do not run. It counts as an exit, and
    // runSequence then names the ethtool lines that follow.
    if (replaces && s.alive != Alive::No) {
      s.alive = Alive::No;
      s.ended = Ended::Exit;
    }
    return status;
  }

  void applyOuter(ShellWrite& w, const Doubt& d) {
    if (w.doubt == ShellDoubt::None) applyDoubt(w, d);
  }

  // Decides what a command name means, in a fixed order: the built-in commands, then functions the
  // script defined, then ethtool, shells and other programs. A function called ethtool is
  // therefore followed instead of the program. Names that lead nowhere give Unknown and change
  // nothing.
  Tri builtin(const std::string& name, const std::vector<ShellValue>& argv,
              const std::vector<std::pair<std::string, ShellValue>>& assigned, const ShellNode& n,
              const Source& src, State& s, const Doubt& doubt, ShellStart start) {
    const Doubt here = effective(doubt, s);
    if (name == ":" || name == "true" || name == "echo" || name == "printf" || name == "cd" || name == "logger" ||
        name == "sleep" || name == "wait" || name == "trap" || name == "umask") {
      // These are taken to succeed, so in "echo on && ethtool ..." the write is certain, not
      // conditional.
      return Tri::True;
    }
    if (name == "false") return Tri::False;
    if (name == "exit" || name == "return") {
      s.alive = Alive::No;
      s.ended = name == "exit" ? Ended::Exit : Ended::Return;
      // The status is not worked out, so "f && ethtool ..." is in doubt if the function f ends
      // with "return 0".
      return Tri::Unknown;
    }
    if (name == "export" || name == "readonly" || name == "local" || name == "declare" || name == "typeset") {
      for (std::size_t i = 1; i < argv.size(); ++i) {
        if (!argv[i]) continue;
        const std::string& a = *argv[i];
        if (a[0] == '-') continue;
        const std::size_t eq = a.find('=');
        // "export X" without "=" keeps the value X has and only marks it. A name new to the map
        // gets an unknown value.
        Variable& v = s.variables[a.substr(0, eq)];
        if (eq != std::string::npos) v.value = a.substr(eq + 1);
        if (name == "export") v.exported = true;
      }
      return Tri::True;
    }
    if (name == "unset") {
      for (std::size_t i = 1; i < argv.size(); ++i) {
        // Stored as empty instead of being removed: where the environment is not fully known, a
        // missing name would read as unknown, but after unset it is known to be empty.
        if (argv[i] && (*argv[i])[0] != '-') s.variables[*argv[i]] = {std::string(), false};
      }
      return Tri::True;
    }
    if (name == "set") {
      for (std::size_t i = 1; i < argv.size(); ++i) {
        // "set -- a b" makes a the first argument and b the second. Other forms leave the State as
        // it is.
        if (argv[i] && *argv[i] == "--") {
          s.positional.assign(argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
          s.positionalKnown = true;
          break;
        }
      }
      return Tri::True;
    }
    if (name == "shift") {
      std::size_t k = 1;
      // Without a number one argument is dropped, and "shift 2" drops two. Only three characters
      // are read, so the conversion cannot overflow, and a word that does not begin with a digit
      // drops none.
      if (argv.size() > 1) k = argv[1] && !argv[1]->empty() && isDecimalDigit((*argv[1])[0]) ? std::stoul(argv[1]->substr(0, 3)) : 0;
      if (argv.size() > 1 && !argv[1]) {
        s.positionalKnown = false;
      } else {
        s.positional.erase(s.positional.begin(), s.positional.begin() + static_cast<std::ptrdiff_t>(std::min(k, s.positional.size())));
      }
      return Tri::True;
    }
    if (name == "[" || name == "test" || name == "[[") return testCommand(name, argv, n, s);
    if (name == "." || name == "source") return sourceFile(argv, n, src, s, doubt);
    if (name == "run-parts") return runParts(argv, assigned, n, src, s, doubt);
    if (auto f = s.functions.find(name); f != s.functions.end()) return callFunction(*f->second, argv, src, s, doubt);
    if (namesEthtool(name)) {
      ShellWrite w = writeOf(argv, n, src);
      const auto found = findProgram(name, pathOf(s), files_);
      // The program is not where the command looks for it, for instance /sbin/ethtool when only
      // /usr/sbin/ethtool exists. The write is kept, so that the line can be named with that
      // reason.
      if (!found) w.never = ShellNever::NoProgram;
      // A loop or condition around it explains more than the value it
      // leaves unknown.
      if (here && w.doubt == ShellDoubt::Variable) w.doubt = ShellDoubt::None;
      applyOuter(w, here);
      // writeOf clears the device of a query, so a plain "ethtool eth0" with no doubt around it is
      // not reported.
      if (w.device || w.doubt != ShellDoubt::None) out_.push_back(std::move(w));
      // Whether ethtool succeeds depends on the card, so a command joined to it by "&&" or "||" is
      // in doubt.
      return Tri::Unknown;
    }
    if (isShellName(baseName(name))) return shellCommand(argv, assigned, n, src, s, doubt);
    // Another program: followed where it is a script.
    if (const auto found = findProgram(name, pathOf(s), files_)) {
      // The assignments before the command go to the child as exported variables, and this shell's
      // State is left alone.
      State withAssigned = s;
      for (const auto& [k, v] : assigned) withAssigned.variables[k] = {v, true};
      runProgram(*found, std::vector<ShellValue>(argv.begin() + 1, argv.end()), withAssigned, start, src, n.line, here);
    }
    return Tri::Unknown;
  }

  ShellWrite writeOf(const std::vector<ShellValue>& argv, const ShellNode& n, const Source& src) {
    ShellWrite w;
    w.file = src.file;
    w.line = n.line;
    w.text = n.text;
    w.program = argv[0];
    // "ethtool -s enp3s0 wol g" sets change at "-s", takes enp3s0 as the device, passes "wol" and
    // takes "g" as the letters. An unknown word clears known, because it may be any of these.
    bool change = false, known = true;
    for (std::size_t k = 1; k < argv.size(); ++k) {
      if (!argv[k]) {
        known = false;
        continue;
      }
      if (!change && (*argv[k] == "-s" || *argv[k] == "--change") && k + 1 < argv.size()) {
        change = true;
        // The word after "-s" is consumed here, so a device that happens to be called "wol" is not
        // taken for the keyword.
        w.device = argv[++k];
        if (!w.device) known = false;
      } else if (change && *argv[k] == "wol" && k + 1 < argv.size()) {
        w.letters = argv[++k];
        if (!w.letters) known = false;
      }
    }
    if (change && w.letters && w.device) return w;
    // Words not known here may hold the device or the letters: unless the
    // first argument shows another action ("-i", a device to show).
    const bool otherAction = !change && argv.size() > 1 && argv[1];
    // "ethtool $ARGS" may set anything and is in doubt, and so is "ethtool -s $DEV wol g".
    // "ethtool -i $DEV" is not: its first word is known and is not a change.
    if (!known && !otherAction) {
      w.doubt = ShellDoubt::Variable;
      for (std::size_t k = 1; k < argv.size() && k < n.words.size(); ++k) {
        if (!argv[k]) {
          w.doubtDetail = n.words[k].written;
          break;
        }
      }
      if (w.doubtDetail.empty()) w.doubtDetail = n.text;
      w.doubtFile = src.file;
      w.doubtLine = n.line;
      return w;
    }
    // A query or another setting: no WoL write.
    w.device.reset();
    // With the device and letters cleared and no doubt set, the caller can tell that this command
    // writes nothing.
    w.letters.reset();
    return w;
  }

  // A function runs in the caller's own State, so variables it sets remain. Only the arguments are
  // replaced for the call and put back afterwards.
  Tri callFunction(const ShellNode& body, const std::vector<ShellValue>& argv, const Source& src, State& s,
                   const Doubt& doubt) {
    if (depth_ >= kCallDepth) return Tri::Unknown;
    ++depth_;
    const std::vector<ShellValue> saved = s.positional;
    const bool savedKnown = s.positionalKnown;
    // Saved because the caller may itself be in doubt already. Going back to this value keeps that
    // doubt, where a plain Yes would lose it.
    const Alive entry = s.alive;
    const Doubt entryDoubt = s.aliveDoubt;
    s.positional.assign(argv.begin() + 1, argv.end());
    s.positionalKnown = true;
    const Tri status = run(body, src, s, doubt);
    s.positional = saved;
    s.positionalKnown = savedKnown;
    // A return ends only the function, and the caller goes on as it was before the call.
    if (s.alive == Alive::No && s.ended == Ended::Return) {
      s.alive = entry;
      s.aliveDoubt = entryDoubt;
    } else if (s.alive == Alive::Maybe && !s.mayHaveExited) {
      // Some ways through the function returned early and the others reached its end, but none
      // exited. Both lead back to the caller, so the uncertainty ends with the call. If one may
      // have exited, it stays.
      s.alive = entry;
      s.aliveDoubt = entryDoubt;
    }
    --depth_;
    return status;
  }

  Tri sourceFile(const std::vector<ShellValue>& argv, const ShellNode& n, const Source& src, State& s,
                 const Doubt& doubt) {
    if (argv.size() < 2) return Tri::False;
    const Doubt here = effective(doubt, s);
    if (!argv[1]) {
      // The file's name is not known, so it may hold a write. This is reported whether or not the
      // script mentions ethtool.
      ShellWrite w = blind(src, n.line, n.text, ShellDoubt::Variable, n.words.size() > 1 ? n.words[1].written : "");
      applyOuter(w, here);
      out_.push_back(std::move(w));
      return Tri::Unknown;
    }
    std::string path = *argv[1];
    if (path.find('/') == std::string::npos) {
      // A bare name is searched in PATH, as dash does.
      const auto found = findProgram(path, pathOf(s), files_);
      if (!found) return Tri::False;
      path = *found;
    }
    auto text = files_.read(path);
    if (!text) {
      // A missing file writes nothing; one that cannot be read might.
      if (text.error().problem == ReadProblem::Missing) return Tri::False;
      ShellWrite w = blind(src, n.line, n.text, ShellDoubt::Unread, path);
      applyOuter(w, here);
      out_.push_back(std::move(w));
      return Tri::Unknown;
    }
    if (depth_ >= kCallDepth) return Tri::Unknown;
    ++depth_;
    auto script = std::make_shared<const ShellScript>(parseShellScript(*text));
    Source inner{path, mentions(*text), script};
    const Alive entry = s.alive;
    const Doubt entryDoubt = s.aliveDoubt;
    // The file runs in the same State, so its variables and functions stay for the lines that
    // follow, and an exit in it ends the including script too.
    runBody(*script, inner, s, doubt);
    // A return outside a function ends only the sourced file.
    if (s.alive == Alive::No && s.ended == Ended::Return) {
      s.alive = entry;
      s.aliveDoubt = entryDoubt;
    }
    --depth_;
    return Tri::Unknown;
  }

  // "sh -c COMMAND [NAME ARGS...]" or "sh FILE ARGS...".
  Tri shellCommand(const std::vector<ShellValue>& argv, const std::vector<std::pair<std::string, ShellValue>>& assigned,
                   const ShellNode& n, const Source& src, State& s, const Doubt& doubt) {
    const Doubt here = effective(doubt, s);
    std::size_t i = 1;
    bool command = false;
    while (i < argv.size() && argv[i] && (*argv[i])[0] == '-' && *argv[i] != "-") {
      // Options may be joined, so "-ec" also announces a command text.
      if (argv[i]->find('c') != std::string::npos) command = true;
      ++i;
    }
    // No file and no command text: the shell would read its input, which is not followed.
    if (i >= argv.size()) return Tri::Unknown;
    State child = childState(s);
    for (const auto& [k, v] : assigned) child.variables[k] = {v, true};
    if (!argv[i]) {
      if (src.mentionsEthtool) {
        ShellWrite w = blind(src, n.line, n.text, ShellDoubt::Variable, n.text);
        applyOuter(w, here);
        out_.push_back(std::move(w));
      }
      return Tri::Unknown;
    }
    if (command) {
      // In "sh -c CMD name a", the word after the command text becomes $0 and "a" becomes $1.
      // Without it $0 is "sh".
      child.scriptName = i + 1 < argv.size() && argv[i + 1] ? *argv[i + 1] : "sh";
      child.positional.assign(argv.begin() + static_cast<std::ptrdiff_t>(std::min(i + 2, argv.size())), argv.end());
      auto script = std::make_shared<const ShellScript>(parseShellScript(*argv[i]));
      // The command's lines are those of the line that holds it.
      Source inner{src.file, mentions(*argv[i]), script};
      if (depth_ >= kCallDepth) return Tri::Unknown;
      ++depth_;
      // Marks where this command's writes begin, so that writes found earlier are not given a new
      // line below.
      const std::size_t before = out_.size();
      runBody(*script, inner, child, here);
      for (std::size_t k = before; k < out_.size(); ++k) {
        // Lines inside the command text count from its own start and mean nothing in the file, so
        // they become the line that holds the command. Writes in other files that it ran keep
        // their own place.
        if (out_[k].file == src.file) {
          out_[k].line = n.line;
          if (out_[k].doubtFile == src.file && out_[k].doubtLine > 0) out_[k].doubtLine = n.line;
        }
      }
      --depth_;
      return Tri::Unknown;
    }
    // The empty search path means that only an absolute file name is followed. A bare one is
    // relative to a working folder that is not known.
    const auto found = findProgram(*argv[i], {}, files_);
    if (found) {
      // The shell reads the file itself, so it needs no "#!" line.
      runProgram(*found, std::vector<ShellValue>(argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end()), child,
                 ShellStart::FromShell, src, n.line, here);
    }
    return Tri::Unknown;
  }

  // run-parts DIR: the files whose names hold only letters, digits, "_"
  // and "-", executable, in name order (Debian's run-parts without
  // --lsbsysinit or --regex).
  Tri runParts(const std::vector<ShellValue>& argv, const std::vector<std::pair<std::string, ShellValue>>& assigned,
               const ShellNode& n, const Source& src, State& s, const Doubt& doubt) {
    const Doubt here = effective(doubt, s);
    std::optional<std::string> folder;
    std::vector<ShellValue> args;
    for (std::size_t i = 1; i < argv.size(); ++i) {
      if (!argv[i]) {
        // An unknown word may be an option or the folder, so nothing certain is left to follow and
        // the command is reported as in doubt.
        folder.reset();
        break;
      }
      const std::string& a = *argv[i];
      if (a.rfind("--arg=", 0) == 0) {
        // "--arg=start" gives the scripts "start" as $1. Several such options add arguments in
        // their order.
        args.emplace_back(a.substr(6));
      } else if (a == "--exit-on-error" || a == "-v" || a == "--verbose" || a == "--report" || a == "--") {
        continue;
      } else if (a[0] == '-') {
        folder.reset();  // --regex, --lsbsysinit, --test ...: not read here
        break;
      } else {
        folder = a;
      }
    }
    if (!folder) {
      ShellWrite w = blind(src, n.line, n.text, ShellDoubt::Variable, n.text);
      applyOuter(w, here);
      out_.push_back(std::move(w));
      return Tri::Unknown;
    }
    auto names = files_.list(*folder);
    if (!names) {
      ShellWrite w = blind(src, n.line, n.text, ShellDoubt::Unread, *folder);
      applyOuter(w, here);
      out_.push_back(std::move(w));
      return Tri::Unknown;
    }
    State withAssigned = s;
    for (const auto& [k, v] : assigned) withAssigned.variables[k] = {v, true};
    // The scripts run in the order in which the folder's names are listed, and that order carries
    // over to the writes.
    for (const auto& name : *names) {
      if (!isRunPartsName(name)) continue;
      const std::string path = *folder + "/" + name;
      const auto st = files_.status(path);
      // Folders are left out, and one execute bit of any kind is enough.
      if (!st || !st->regular || !(st->mode & 0111)) continue;
      // The scripts are started directly, so one without a "#!" line is reported as not running.
      runProgram(path, args, withAssigned, ShellStart::Exec, src, n.line, here);
    }
    return Tri::Unknown;
  }

 private:
  // ---- test, [ and [[ -------------------------------------------------

  Tri testCommand(const std::string& name, std::vector<ShellValue> args, const ShellNode& n, const State& s) {
    args.erase(args.begin());
    if (name == "[" || name == "[[") {
      const std::string close = name == "[" ? "]" : "]]";
      // Without a known closing bracket as the last word the test is malformed or not fully known,
      // so no answer is given.
      if (args.empty() || !args.back() || *args.back() != close) return Tri::Unknown;
      args.pop_back();
    }
    (void)n;
    (void)s;
    return testExpression(args, 0, args.size(), name == "[[");
  }

  Tri fileTest(const std::string& op, const std::string& path) const {
    // Answered from the file tree being read. With an executable ethtool in it, "[ -x
    // /usr/sbin/ethtool ] && ethtool ..." is a certain write, not a conditional one. Tests not
    // listed here give Unknown.
    const auto st = files_.status(path);
    if (op == "-e" || op == "-a") return st ? Tri::True : Tri::False;
    if (op == "-f") return st && st->regular ? Tri::True : Tri::False;
    if (op == "-d") return st && st->directory ? Tri::True : Tri::False;
    // Any execute bit will do, which matches how root's access is checked.
    if (op == "-x") return st && (st->mode & 0111) ? Tri::True : Tri::False;
    if (op == "-r") return st ? Tri::True : Tri::False;  // root reads everything
    return Tri::Unknown;
  }

  static std::optional<long long> integer(const std::string& text) {
    std::string_view t = trimSpace(text);
    bool minus = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
      minus = t[0] == '-';
      t.remove_prefix(1);
    }
    // At most 18 digits, which fit a long long, so stoll cannot overflow. A sign alone or other
    // text is no number.
    if (t.empty() || t.size() > 18 || !std::all_of(t.begin(), t.end(), isDecimalDigit)) return std::nullopt;
    const long long v = std::stoll(std::string(t));
    return minus ? -v : v;
  }

  Tri testExpression(const std::vector<ShellValue>& a, std::size_t from, std::size_t to, bool brackets) {
    // Works on the words from "from" up to but not including "to", and calls itself on smaller
    // ranges, so that no words are copied.
    const std::size_t count = to - from;
    // -o, then -a (and || and && inside [[ ]]), lowest first.
    for (const char* op : {"-o", "||", "-a", "&&"}) {
      const bool bracketOnly = std::string_view(op) == "||" || std::string_view(op) == "&&";
      // "-o" and "-a" join tests only in [ ], and "||" and "&&" only in [[ ]].
      if (bracketOnly != brackets) continue;
      if (!brackets && count <= 3) break;  // "[ -a FILE ]" and "[ x -a y ]" forms
      // The range is cut at the last such operator that has words on both sides. As "-o" is looked
      // for first, "a -a b -o c" becomes "a -a b" or "c", so that "-a" binds tighter.
      for (std::size_t i = to; i-- > from + 1;) {
        if (a[i] && *a[i] == op && i + 1 < to) {
          const Tri l = testExpression(a, from, i, brackets), r = testExpression(a, i + 1, to, brackets);
          const bool orOp = std::string_view(op) == "-o" || std::string_view(op) == "||";
          if (orOp) {
            // One true side settles an "or" even if the other is unknown, and one false side
            // settles an "and" in the same way below.
            if (l == Tri::True || r == Tri::True) return Tri::True;
            if (l == Tri::False && r == Tri::False) return Tri::False;
          } else {
            if (l == Tri::False || r == Tri::False) return Tri::False;
            if (l == Tri::True && r == Tri::True) return Tri::True;
          }
          return Tri::Unknown;
        }
      }
    }
    // "[ $X ]" with X empty ends up here, as the unquoted word leaves no field.
    if (count == 0) return Tri::False;
    if (a[from] && *a[from] == "!" && count > 1) return negate(testExpression(a, from + 1, to, brackets));
    if (a[from] && *a[from] == "(" && a[to - 1] && *a[to - 1] == ")" && count > 2) {
      return testExpression(a, from + 1, to - 1, brackets);
    }
    if (count == 1) {
      if (!a[from]) return Tri::Unknown;
      // A single word is true unless it is empty, so [ "$X" ] asks whether X holds anything.
      return a[from]->empty() ? Tri::False : Tri::True;
    }
    if (count == 2) {
      if (!a[from]) return Tri::Unknown;
      const std::string& op = *a[from];
      if (!a[from + 1]) return Tri::Unknown;
      const std::string& v = *a[from + 1];
      if (op == "-z") return v.empty() ? Tri::True : Tri::False;
      if (op == "-n") return v.empty() ? Tri::False : Tri::True;
      return fileTest(op, v);
    }
    if (count == 3) {
      if (!a[from + 1]) return Tri::Unknown;
      const std::string& op = *a[from + 1];
      if (!a[from] || !a[from + 2]) return Tri::Unknown;
      const std::string &l = *a[from], &r = *a[from + 2];
      // In [[ ]] the right side is a pattern: "[[ enp3s0 == enp* ]]" holds, while [ ] compares the
      // two texts as they are.
      if (op == "=" || op == "==") return (brackets ? globMatch(r, l) : l == r) ? Tri::True : Tri::False;
      if (op == "!=") return (brackets ? globMatch(r, l) : l == r) ? Tri::False : Tri::True;
      const auto li = integer(l), ri = integer(r);
      // The operators below compare numbers. Other text, or a number too long to convert, leaves
      // the answer open.
      if (!li || !ri) return Tri::Unknown;
      if (op == "-eq") return *li == *ri ? Tri::True : Tri::False;
      if (op == "-ne") return *li != *ri ? Tri::True : Tri::False;
      if (op == "-lt") return *li < *ri ? Tri::True : Tri::False;
      if (op == "-le") return *li <= *ri ? Tri::True : Tri::False;
      if (op == "-gt") return *li > *ri ? Tri::True : Tri::False;
      if (op == "-ge") return *li >= *ri ? Tri::True : Tri::False;
    }
    return Tri::Unknown;
  }

  const RootedFiles& files_;
  std::vector<ShellWrite>& out_;
  // Not reset between files: it counts all the nodes this Runner has run.
  int steps_ = 0;
  // Raised before a function, file or command text is followed and lowered after it, so it is the
  // present depth and not a total.
  int depth_ = 0;
  bool exhausted_ = false;
};

}  // namespace

// "10-wol" passes and "wol.sh" does not, because of the dot. An empty name is refused.
bool isRunPartsName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::optional<std::string> findProgram(const std::string& name, const std::vector<std::string>& path,
                                       const RootedFiles& files) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (name[0] != '/') return std::nullopt;  // relative to a working folder not known here
    // A full path is taken as it stands and PATH is not searched.
    return files.exists(name) ? std::optional<std::string>(name) : std::nullopt;
  }
  for (const auto& dir : path) {
    // An empty or relative entry of PATH depends on the working folder, so it is passed over. The
    // first folder that holds the program wins, as in a shell.
    if (dir.empty() || dir[0] != '/') continue;
    const std::string candidate = dir + "/" + name;
    const auto st = files.status(candidate);
    if (st && st->regular) return candidate;
  }
  return std::nullopt;
}

std::vector<ShellWrite> scriptTextWrites(std::string_view text, const std::string& file, const ShellCall& call,
                                         const RootedFiles& files) {
  std::vector<ShellWrite> out;
  Runner r(files, out);
  auto script = std::make_shared<const ShellScript>(parseShellScript(text));
  // The file's name also serves as $0, and line numbers count from the start of the text.
  r.runScript(script, file, mentions(text), r.stateFor(call, file));
  return out;
}

std::vector<ShellWrite> commandLineWrites(std::string_view command, const std::string& file, int line,
                                          const ShellCall& call, const RootedFiles& files) {
  std::vector<ShellWrite> out = scriptTextWrites(command, file, call, files);
  // The command stands on one line of its file.
  for (auto& w : out) {
    // Writes in other files that the command led to already have their own lines.
    if (w.file != file) continue;
    w.line = line + (w.line > 0 ? w.line - 1 : 0);
    if (w.doubtFile == file && w.doubtLine > 0) w.doubtLine = line + w.doubtLine - 1;
  }
  return out;
}

std::vector<ShellWrite> programFileWrites(const std::string& path, const ShellCall& call, ShellStart start,
                                          const RootedFiles& files) {
  std::vector<ShellWrite> out;
  Runner r(files, out);
  // This State stands for whoever starts the program, so only its exported variables and PATH
  // matter. The arguments are passed on separately.
  const State parent = r.stateFor(call, path);
  r.runProgram(path, call.arguments, parent, start, {path, false, nullptr}, 0, {});
  return out;
}

std::vector<ShellWrite> commandWordsWrites(const std::vector<ShellValue>& words, const std::string& file, int line,
                                           const std::string& text, const ShellCall& call, const RootedFiles& files) {
  std::vector<ShellWrite> out;
  Runner r(files, out);
  // The words are not read as shell text: a ";" or "&&" among them is an ordinary argument, as in
  // a command started without a shell.
  r.runWords(words, file, line, text, r.stateFor(call, file));
  return out;
}

}  // namespace netrouse
