/*
 * Checks which Wake-on-LAN writes are found in a shell script and how certain each one is, by
 * comparing short text summaries with expected lines. A table row pairs a script with a caller;
 * runCases passes it to scriptTextWrites together with a fixture tree of files and programs, and
 * summary() flattens the returned writes into lines. Files started without a shell go through
 * programFileWrites instead. The last test limits how many writes may come from scripts that
 * recurse or loop over long lists. Each test builds its own tree, so none depends on another.
 */
#include "collect/linux/shell_run.h"

#include <gtest/gtest.h>

#include "tests/support/fixture_tree.h"

namespace netrouse {
namespace {

using testing::FixtureTree;

// An unknown value shows as "?", so a value that really is "?" would look the same; no row here
// uses one.
std::string valueText(const ShellValue& v) { return v ? *v : "?"; }

// There is no default branch, so a compiler can warn when a ShellDoubt value is added and not
// named here. The last return serves only a value outside the enum.
const char* doubtWord(ShellDoubt d) {
  switch (d) {
    case ShellDoubt::None: return "";
    case ShellDoubt::Condition: return "condition";
    case ShellDoubt::Loop: return "loop";
    case ShellDoubt::Variable: return "variable";
    case ShellDoubt::Unread: return "unread";
    case ShellDoubt::Interpreter: return "interpreter";
    case ShellDoubt::Stopped: return "stopped";
  }
  return "";
}

// The words carry their own leading blank, so summary() can append the result as it is; for
// ShellNever::No nothing is added.
const char* neverWord(ShellNever n) {
  switch (n) {
    case ShellNever::No: return "";
    case ShellNever::AfterExit: return " never:after-exit";
    case ShellNever::NoProgram: return " never:no-program";
    case ShellNever::NoInterpreter: return " never:no-interpreter";
  }
  return "";
}

// "line device letters" with what makes it never happen or doubtful:
// "3 eth0 g", "5 ? ? variable($DEV)", "7 eth0 g condition(@2 [ -x /x ])".
std::vector<std::string> summary(const std::vector<ShellWrite>& writes) {
  // The lines keep the order of the writes, so the expected lists check that order too. file,
  // text, program and doubtFile do not appear in a line: a wrong value there does not make these
  // comparisons fail.
  std::vector<std::string> out;
  for (const auto& w : writes) {
    std::string s = std::to_string(w.line) + " " + valueText(w.device) + " " + valueText(w.letters) + neverWord(w.never);
    if (w.doubt != ShellDoubt::None) {
      s += std::string(" ") + doubtWord(w.doubt) + "(" + (w.doubtLine ? "@" + std::to_string(w.doubtLine) + " " : "") +
           w.doubtDetail + ")";
    }
    out.push_back(s);
  }
  return out;
}

using Lines = std::vector<std::string>;

// Every case runs with ethtool installed in /usr/sbin and the caller's
// arguments and environment as given.
struct Case {
  const char* label;
  const char* script;
  Lines writes;
  // Left out, this means no arguments and an environment that is not complete, so a variable the
  // script does not set is unknown rather than empty.
  ShellCall call = {};
};

void runCases(const std::vector<Case>& cases, FixtureTree& t) {
  const RootedFiles files(t.root());
  for (const auto& c : cases) {
    ShellCall call = c.call;
    // The rows leave path empty and get kSystemPath, which holds the fixture's /usr/sbin. The row
    // without ethtool in PATH changes PATH inside its script instead.
    if (call.path.empty()) call.path = kSystemPath;
    // EXPECT_EQ lets the remaining rows run after a failure, and the label tells which row it was.
    EXPECT_EQ(summary(scriptTextWrites(c.script, "/etc/x", call, files)), c.writes) << c.label;
  }
}

TEST(ShellRun, WhatRunsAndWhatCannotBeKnown) {
  FixtureTree t;
  // The row that tests `[ -x /usr/local/bin/ready ]` needs the executable mode set here. No file
  // named absent is created, so the row that tests for it ends at its exit 0.
  t.program("/usr/sbin/ethtool").program("/usr/local/bin/ready").mode("/usr/local/bin/ready", 0755);
  // With environmentComplete set, a variable that is not listed is known to be unset. That is why
  // the hook row without IF_ETHERNET_WOL expects no write at all instead of a doubtful one.
  ShellCall eth0Up;
  eth0Up.arguments = {"eth0", "up"};
  eth0Up.environment = {{"IFACE", "eth0"}};
  eth0Up.environmentComplete = true;
  // Two arguments are passed but their values are not known, which is different from passing none.
  ShellCall unknownCard;
  unknownCard.arguments = {std::nullopt, std::nullopt};
  const std::vector<Case> cases = {
      {"a plain write", "#!/bin/sh\nethtool -s eth0 wol g\n", {"2 eth0 g"}},
      {"a full path", "/usr/sbin/ethtool --change eth0 wol d\n", {"1 eth0 d"}},
      {"a query is no write", "ethtool eth0\nethtool -i eth0\nethtool -s eth0 speed 100\n", {}},
      {"the caller's card", "ethtool -s \"$IFACE\" wol g\nethtool -s $1 wol g\n", {"1 eth0 g", "2 eth0 g"}, eth0Up},
      {"a card nobody names", "ethtool -s $1 wol g\n", {"1 ? g variable(@1 $1)"}, unknownCard},
      {"a variable set in the script", "DEV=eth1\nMODE=g\nethtool -s $DEV wol $MODE\n", {"3 eth1 g"}},
      {"a default", "ethtool -s ${IF:-eth2} wol g\n", {"1 eth2 g"}, eth0Up},
      {"a command's output", "ethtool -s $(ls /sys/class/net | head -1) wol g\n",
       {"1 ? g variable(@1 $(ls /sys/class/net | head -1))"}},
      {"a condition on the caller's card",
       "if [ \"$1\" = eth0 ] && [ \"$2\" = up ]; then\n  ethtool -s eth0 wol g\nfi\n"
       "[ \"$IFACE\" = eth9 ] && ethtool -s eth9 wol d\n"
       "[ \"$IFACE\" != eth0 ] || ethtool -s eth0 wol p\n",
       {"2 eth0 g", "5 eth0 p"}, eth0Up},
      {"a condition on the running system",
       "if ip link show eth0 | grep -q UP; then\n  ethtool -s eth0 wol g\nfi\n",
       {"2 eth0 g condition(@1 ip link show eth0 | grep -q UP)"}},
      {"[[ ]] with a pattern", "[[ $IFACE == eth* && $2 == up ]] && ethtool -s $IFACE wol g\n", {"1 eth0 g"}, eth0Up},
      {"case on the action", "case \"$2\" in\n  up) ethtool -s \"$1\" wol g ;;\n  down) ethtool -s \"$1\" wol d ;;\nesac\n",
       {"2 eth0 g"}, eth0Up},
      {"case on what is not known", "case \"$2\" in\n  up) ethtool -s eth0 wol g ;;\nesac\n",
       {"2 eth0 g condition(@1 case \"$2\")"}, unknownCard},
      {"a loop over named cards", "for i in eth0 eth1; do ethtool -s $i wol g; done\n", {"1 eth0 g", "1 eth1 g"}},
      {"a loop over what is found", "for i in /sys/class/net/*; do ethtool -s ${i##*/} wol g; done\n",
       {"1 ? g loop(@1 for i in /sys/class/net/*)"}},
      {"a while loop", "while read dev; do ethtool -s $dev wol g; done < /etc/cards\n",
       {"1 ? g loop(@1 read dev)"}},
      {"after exit", "ethtool -s eth0 wol g\nexit 0\nethtool -s eth0 wol d\n", {"1 eth0 g", "3 eth0 d never:after-exit"}},
      {"exit in one branch", "[ -x /usr/local/bin/ready ] || exit 0\nethtool -s eth0 wol g\n", {"2 eth0 g"}},
      {"exit when a file is missing", "[ -x /usr/local/bin/absent ] || exit 0\nethtool -s eth0 wol g\n",
       {"2 eth0 g never:after-exit"}},
      {"exit on a condition not known", "grep -q wol /proc/cmdline || exit 0\nethtool -s eth0 wol g\n",
       {"2 eth0 g condition(@1 grep -q wol /proc/cmdline)"}},
      {"a function", "wol() { ethtool -s \"$1\" wol \"$2\"; }\nwol eth0 g\nwol eth1 d\n", {"1 eth0 g", "1 eth1 d"}},
      {"return ends only the function", "f() { return 0; ethtool -s eth0 wol d; }\nf\nethtool -s eth0 wol g\n",
       {"3 eth0 g"}},
      {"sh -c", "sh -c 'ethtool -s eth0 wol g'\n/bin/bash -c \"ethtool -s $IFACE wol d\"\n", {"1 eth0 g", "2 eth0 d"},
       eth0Up},
      {"wrappers", "sudo ethtool -s eth0 wol g\nexec /usr/sbin/ethtool -s eth0 wol d\nethtool -s eth0 wol p\n",
       {"1 eth0 g", "2 eth0 d", "3 eth0 p never:after-exit"}},
      {"a here-document is text", "cat <<EOF\nethtool -s eth0 wol d\nEOF\n", {}},
      {"the ethtool of a variable", "ETHTOOL=/usr/sbin/ethtool\n$ETHTOOL -s eth0 wol g\n", {"2 eth0 g"}},
      {"a program named by what is not known", "$TOOL -s eth0 wol g\n", {"1 ? ? variable(@1 $TOOL)"}},
      {"no ethtool in PATH", "PATH=/bin\nethtool -s eth0 wol g\n", {"2 eth0 g never:no-program"}},
      {"ethtool where it is not", "/sbin/ethtool -s eth0 wol g\n", {"1 eth0 g never:no-program"}},
      {"the rest cannot be read", "ethtool -s eth0 wol g\n(( n = 1 ))\nethtool -s eth0 wol d\n",
       {"1 eth0 g", "2 ? ? stopped(@2 arithmetic (( )) is not read)"}},
      {"set -- from a value", "set -- $IF_ETHERNET_WOL\nethtool -s eth0 wol $1\n", {"2 eth0 ? variable(@2 $1)"}},
      {"the ethtool package's hook", "set -- $IF_ETHERNET_WOL\nS=\"${1:+ wol $1}${2:+ sopass $2}\"\n"
                                     "[ -z \"$S\" ] || ethtool --change \"$IFACE\" $S\n",
       {"3 eth0 g"}, [] {
         ShellCall c;
         c.environment = {{"IFACE", "eth0"}, {"IF_ETHERNET_WOL", "g"}};
         c.environmentComplete = true;
         return c;
       }()},
      {"the same hook where ethernet-wol is not set", "set -- $IF_ETHERNET_WOL\nS=\"${1:+ wol $1}\"\n"
                                                     "[ -z \"$S\" ] || ethtool --change \"$IFACE\" $S\n",
       {}, eth0Up},
      {"set -- from text", "set -- g x\nethtool -s eth0 wol $1\n", {"2 eth0 g"}},
  };
  runCases(cases, t);
}

TEST(ShellRun, FilesItFollows) {
  FixtureTree t;
  // /bin/sh and /usr/bin/python3 are created because #! lines name them. /bin/zsh-missing is not,
  // which is what the missing interpreter row rests on.
  t.program("/usr/sbin/ethtool")
      .write("/etc/default/wol", "WOL_DEV=eth3\n")
      .write("/usr/local/sbin/set-wol", "#!/bin/sh\nethtool -s \"$1\" wol g\n")
      .mode("/usr/local/sbin/set-wol", 0755)
      .write("/usr/local/sbin/wol.py", "#!/usr/bin/python3\nsubprocess.run(['ethtool', '-s', 'eth0', 'wol', 'g'])\n")
      .program("/usr/bin/python3")
      .write("/usr/local/sbin/no-shebang", "ethtool -s eth5 wol g\n")
      .write("/usr/local/sbin/bad-interpreter", "#!/bin/zsh-missing\nethtool -s eth6 wol g\n")
      .write("/etc/hooks.d/10-wol", "#!/bin/sh\nethtool -s \"$IFACE\" wol g\n")
      .mode("/etc/hooks.d/10-wol", 0755)
      .write("/etc/hooks.d/wol.sh", "#!/bin/sh\nethtool -s \"$IFACE\" wol d\n")  // a dot: run-parts skips it
      .mode("/etc/hooks.d/wol.sh", 0755)
      .write("/etc/hooks.d/20-off", "#!/bin/sh\nethtool -s \"$IFACE\" wol d\n")  // not executable
      .program("/bin/sh");
  ShellCall eth0;
  eth0.environment = {{"IFACE", "eth0"}};
  const std::vector<Case> cases = {
      {"a sourced file sets the card", ". /etc/default/wol\nethtool -s $WOL_DEV wol g\n", {"2 eth3 g"}},
      {"a missing sourced file writes nothing", "[ -f /etc/default/none ] && . /etc/default/none\n", {}},
      {"a script it runs", "/usr/local/sbin/set-wol eth4\nset-wol eth7\n", {"2 eth4 g", "2 eth7 g"}},
      {"another language that names ethtool", "/usr/local/sbin/wol.py\n", {"2 ? ? interpreter(@2 python3)"}},
      {"a file without #! run by a shell", "/usr/local/sbin/no-shebang\n", {"1 eth5 g"}},
      {"a missing interpreter", "/usr/local/sbin/bad-interpreter\n", {"2 ? ? never:no-interpreter"}},
      {"run-parts", "export IFACE\nrun-parts /etc/hooks.d\n", {"2 eth0 g"}, eth0},
      {"run-parts with options not read here", "run-parts --regex '^[0-9]' /etc/hooks.d\n",
       {"1 ? ? variable(@1 run-parts --regex '^[0-9]' /etc/hooks.d)"}},
  };
  runCases(cases, t);
  // Started directly, a file without #! does not run at all.
  const RootedFiles files(t.root());
  // This caller gives no PATH either, yet the set-wol write below is expected without a no-program
  // mark.
  ShellCall none;
  EXPECT_EQ(summary(programFileWrites("/usr/local/sbin/no-shebang", none, ShellStart::Exec, files)),
            (Lines{"1 ? ? never:no-interpreter"}));
  none.arguments = {"eth8"};
  EXPECT_EQ(summary(programFileWrites("/usr/local/sbin/set-wol", none, ShellStart::Exec, files)), (Lines{"2 eth8 g"}));
}

// In both recursive scripts the call to itself comes before the ethtool command, so following it
// without a limit would not return at all. The 20 is a ceiling, not an expected count.
TEST(ShellRun, HostileScriptsEndInBoundedTime) {
  FixtureTree t;
  t.program("/usr/sbin/ethtool");
  const RootedFiles files(t.root());
  // A function that calls itself, and one that sources itself.
  EXPECT_LE(scriptTextWrites("f() { f; ethtool -s eth0 wol g; }\nf\n", "/x", {}, files).size(), 20u);
  t.write("/etc/self", ". /etc/self\nethtool -s eth0 wol g\n");
  EXPECT_LE(scriptTextWrites(". /etc/self\n", "/x", {}, files).size(), 20u);
  // Loops over long literal lists are not unrolled.
  std::string items;
  // Each name brings its own leading blank, which also separates the first one from "in".
  for (int i = 0; i < 1000; ++i) items += " eth" + std::to_string(i);
  // One write stands for the whole loop instead of a thousand.
  EXPECT_EQ(summary(scriptTextWrites("for i in" + items + "; do ethtool -s $i wol g; done\n", "/x", {}, files)).size(),
            1u);
}

}  // namespace
}  // namespace netrouse
