// The command-line option parser both programs share: options with one or
// two dashes, values after "=" or in the next argument, booleans that take
// a value only after "=", integer literals in the usual bases, no
// positional arguments, and the usage text built from the options.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace netrouse {

struct FlagSpec {
  enum class Kind { Text, Integer, Boolean };
  const char* name;
  Kind kind;
  const char* help;
  const char* defaultText;  // shown in the usage when not the zero value
};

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
};

struct FlagValues {
  std::map<std::string, std::string> texts;  // the last value of each
  std::map<std::string, std::int64_t> integers;
  std::map<std::string, bool> booleans;
  // Every value of a text option, in order, for options that may repeat.
  std::map<std::string, std::vector<std::string>> textLists;
  std::vector<std::string> operands;
};

struct FlagOutcome {
  enum class Kind { Ok, Help, Error };
  Kind kind = Kind::Ok;
  FlagValues values;      // the options given, the last value of each
  std::string stderrText;  // message and usage for Help and Error
};

// Parses the arguments that follow the program name.
FlagOutcome parseFlagSet(const FlagSet& set, const std::vector<std::string>& args);

std::string flagUsage(const FlagSet& set);

}  // namespace netrouse
