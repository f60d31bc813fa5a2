// A POSIX shell script read into its commands, as far as this program
// needs to follow what a script run at boot does: simple commands with
// their words, the lists and pipelines between them, if, case, for,
// while and until, groups, subshells and functions. What it cannot read
// (arithmetic, bash arrays, a construct left open) ends the reading at
// that line, named: the script is then not read to the end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netrouse {

// One piece of a word as written.
struct ShellWordPart {
  enum class Kind {
    Text,      // literal characters
    Variable,  // $NAME, ${NAME}, $1, $@ ...; `text` is the name
    Default,    // ${NAME:-WORD} or ${NAME-WORD}: `text` the name, `word` the word
    Alternate,  // ${NAME:+WORD} or ${NAME+WORD}: the word where NAME is not empty
    Opaque,     // $(...), `...`, $((...)) and other expansions whose value is not read here
  };
  Kind kind = Kind::Text;
  std::string text;
  bool quoted = false;  // inside quotes: no field splitting, no pattern
  std::vector<ShellWordPart> word;  // Default and Alternate: the word's own parts
};

struct ShellWord {
  std::vector<ShellWordPart> parts;
  std::string written;  // as in the script
  // The word when it is plain unquoted text ("if", "fi", "ethtool"): a
  // reserved word or a literal.
  std::optional<std::string> plain() const;
};

struct ShellNode {
  enum class Kind {
    Simple,       // assignments, then words
    Sequence,     // children run one after another (`;`, newline, `&`)
    AndOr,        // children joined by ops ("&&", "||")
    Pipeline,     // children joined by "|"; `negated` for "!"
    If,           // children: condition, body, [condition, body]..., [else body]
    Case,         // words[0] the subject; children the bodies, patterns[i] their patterns
    For,          // name, words the list (`listGiven`), children[0] the body
    While,        // children: condition, body; `until` for until
    Group,        // { children[0] }
    Subshell,     // ( children[0] )
    FunctionDef,  // name, children[0] the body
  };
  Kind kind = Kind::Simple;
  int line = 0;      // where it starts
  std::string text;  // the command as written (Simple), the condition (If/While), the subject (Case)
  std::vector<std::pair<std::string, ShellWord>> assignments;
  std::vector<ShellWord> words;
  std::vector<ShellNode> children;
  std::vector<std::string> ops;
  std::vector<std::vector<ShellWord>> patterns;
  std::string name;
  bool negated = false;
  bool background = false;
  bool listGiven = true;
  bool until = false;
  bool hasElse = false;
};

struct ShellScript {
  ShellNode body;  // a Sequence of the commands read
  // Where and why the reading stopped before the end; nothing when the
  // whole script was read.
  struct Stop {
    int line = 0;
    std::string what;
  };
  std::optional<Stop> stop;
};

// Nesting deeper than this is not read (hostile input cannot exhaust the
// stack).
inline constexpr int kShellNestingLimit = 64;

ShellScript parseShellScript(std::string_view text);

}  // namespace netrouse
