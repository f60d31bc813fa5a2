// The command-line parser every program shares: options with one or two
// dashes, values after "=" or in the next argument, booleans that take a
// value only after "=", integers within the bounds each option names, and
// the usage text built from the options. --help and --version are answered
// here, once for every program.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace netrouse {

struct FlagSpec {
  enum class Kind { Text, Integer, Boolean };
  const char* name;
  Kind kind;
  std::string help;
  std::string defaultText = {};  // shown in the usage when not the zero value
  // Integer: the values taken, both ends included, and the unit the
  // message names ("秒"); the diagnosis's options have no bounds.
  std::int64_t least = std::numeric_limits<std::int64_t>::min();
  std::int64_t most = std::numeric_limits<std::int64_t>::max();
  const char* unit = "";
  // Left out of the usage listing (which a contract may fix byte for
  // byte); the manual page documents it.
  bool hidden = false;
};

// The words of the parser's own errors. Go: the diagnosis's command line,
// whose messages are Go's flag package's, word for word. Chinese: our own
// programs.
enum class FlagWording { Go, Chinese };

// The options a program takes, in byte order of their names (the order of
// the usage listing), and the texts around the listing.
struct FlagSet {
  std::vector<FlagSpec> options;
  std::string banner;    // before the listing
  std::string examples;  // after it
  // Whether arguments that are not options are the program's operands
  // (netrouse-wake's targets) rather than errors; they may stand between
  // options, and everything after "--" is one.
  bool operands = false;
  // Integers in decimal only ("010" is ten), as our own programs read
  // them; otherwise Go's literals (0x.., 0o.., a leading 0 for octal), which
  // the diagnosis's command line keeps.
  bool decimalOnly = false;
  FlagWording wording = FlagWording::Chinese;
  // What --version prints on standard output (a line of its own).
  std::string version = {};
};

struct FlagValues {
  std::map<std::string, std::string> texts;  // the last value of each
  std::map<std::string, std::int64_t> integers;
  std::map<std::string, bool> booleans;
  // Every value of a text option, in order, for options that may repeat.
  std::map<std::string, std::vector<std::string>> textLists;
  std::vector<std::string> operands;

  // Each sets the field when the option was given, and says whether it was.
  bool take(const char* name, std::string& field) const;
  bool take(const char* name, std::int64_t& field) const;
  bool take(const char* name, bool& field) const;
  bool given(const char* name) const;
};

// How a command line ends: the program runs, or the parser has answered.
enum class FlagOutcomeKind { Ok, Help, Version, Error };

// A command line read into a program's configuration.
template <class Config>
struct CommandLine {
  FlagOutcomeKind kind = FlagOutcomeKind::Ok;
  Config config{};
  // Help: the usage (standard error); Version: the version line (standard
  // output); Error: the message, then the usage (standard error).
  std::string text;
};

using FlagOutcome = CommandLine<FlagValues>;

// Parses the arguments that follow the program name.
FlagOutcome parseFlagSet(const FlagSet& set, const std::vector<std::string>& args);

std::string flagUsage(const FlagSet& set);

// A program's own refusal of what the parser accepted: the message, then
// the usage.
template <class Config>
CommandLine<Config> flagError(const FlagSet& set, const std::string& message) {
  return {FlagOutcomeKind::Error, Config{}, message + "\n" + flagUsage(set)};
}

// The message for an option's value the program refuses, in the set's
// words: `why` says what the option takes.
std::string invalidFlagValue(const FlagSet& set, std::string_view name, std::string_view value, std::string_view why);

// The parse as the program's configuration, the parser's answers passed on.
template <class Config>
CommandLine<Config> passOn(const FlagOutcome& o) {
  return {o.kind, Config{}, o.text};
}

// What --version prints for a program of this build:
// "netrouse-wake 0.2.0（构建于 2027-01-04，目标系统 linux/amd64）".
std::string versionLine(std::string_view program);

}  // namespace netrouse
