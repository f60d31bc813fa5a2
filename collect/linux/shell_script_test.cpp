/*
 * Checks parseShellScript by comparing what it returns with short expected values. shape() walks
 * the tree recursively and prints it as one line, so a whole script's structure is compared as a
 * single string; the test of word parts looks into the tree directly, because shape() shows words
 * only as written. The last test covers input that cannot be read to the end, where the line of
 * the stop and the number of commands kept before it both count.
 */
#include "collect/linux/shell_script.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// The tree as one line: kinds, words as written, conditions.
std::string shape(const ShellNode& n) {
  // The children are indexed without a check, so a tree must hold what its kind promises: at least
  // one child for an AndOr, two for a While, and one pattern list for each body of a Case.
  switch (n.kind) {
    case ShellNode::Kind::Simple: {
      std::string out;
      // The separator is left out while out is empty, so the first piece gets no leading space
      // whether it is an assignment or a word.
      for (const auto& [name, value] : n.assignments) out += (out.empty() ? "" : " ") + name + "=" + value.written;
      for (const auto& w : n.words) out += (out.empty() ? "" : " ") + w.written;
      return out + (n.background ? " &" : "");
    }
    case ShellNode::Kind::Sequence: {
      std::string out;
      for (const auto& c : n.children) out += (out.empty() ? "" : "; ") + shape(c);
      return out;
    }
    case ShellNode::Kind::AndOr: {
      std::string out = shape(n.children[0]);
      // ops holds one entry fewer than children: for "a && b || c" the ops are "&&" and "||", and
      // ops[i - 1] stands before child i.
      for (std::size_t i = 1; i < n.children.size(); ++i) out += " " + n.ops[i - 1] + " " + shape(n.children[i]);
      return out;
    }
    case ShellNode::Kind::Pipeline: {
      std::string out = n.negated ? "! " : "";
      for (std::size_t i = 0; i < n.children.size(); ++i) out += (i ? " | " : "") + shape(n.children[i]);
      return out;
    }
    case ShellNode::Kind::If: {
      std::string out = "if{";
      // Conditions and bodies lie flat in one list, so if a, then b, elif c, then d, else e prints
      // as [a][b][c][d][e]. Only hasElse tells that the last one is an else body.
      for (const auto& c : n.children) out += "[" + shape(c) + "]";
      return out + (n.hasElse ? "+else}" : "}");
    }
    case ShellNode::Kind::Case: {
      std::string out = "case " + n.words[0].written + "{";
      for (std::size_t i = 0; i < n.children.size(); ++i) {
        // The bar follows the last pattern too, which is why the expected text reads
        // "up|vpn-up|)".
        for (const auto& p : n.patterns[i]) out += p.written + "|";
        out += ")" + shape(n.children[i]) + ";";
      }
      return out + "}";
    }
    case ShellNode::Kind::For: {
      std::string out = "for " + n.name + " in";
      for (const auto& w : n.words) out += " " + w.written;
      return out + "{" + shape(n.children[0]) + "}";
    }
    case ShellNode::Kind::While:
      return std::string(n.until ? "until" : "while") + "[" + shape(n.children[0]) + "]{" + shape(n.children[1]) + "}";
    case ShellNode::Kind::Group: return "{" + shape(n.children[0]) + "}";
    case ShellNode::Kind::Subshell: return "(" + shape(n.children[0]) + ")";
    case ShellNode::Kind::FunctionDef: return n.name + "()" + shape(n.children[0]);
  }
  return "?";
}

// Redirections and the text of here-documents must not show up in the words: "done < /etc/x"
// leaves no trace, and "cat <<EOF" comes out as plain "cat".
TEST(ShellScript, Commands) {
  const struct {
    const char* text;
    const char* shape;
  } cases[] = {
      {"ethtool -s eth0 wol g\n", "ethtool -s eth0 wol g"},
      {"# a comment\n/sbin/ethtool -s eth0 wol g # and one after\n", "/sbin/ethtool -s eth0 wol g"},
      {"a=1 b=\"x y\" cmd arg\n", "a=1 b=\"x y\" cmd arg"},
      {"x=1\ny=2; z=3\n", "x=1; y=2; z=3"},
      {"cmd \\\n  arg\n", "cmd arg"},
      {"a && b || c\n", "a && b || c"},
      {"a &&\n  b\n", "a && b"},
      {"! a | b\n", "! a | b"},
      {"sleep 5 &\nb\n", "sleep 5 &; b"},
      {"if [ \"$1\" = eth0 ]; then ethtool -s eth0 wol g; fi\n", "if{[[ \"$1\" = eth0 ]][ethtool -s eth0 wol g]}"},
      {"if a\nthen b\nelif c; then d\nelse e\nfi\n", "if{[a][b][c][d][e]+else}"},
      {"case \"$2\" in\n  up|vpn-up) a ;;\n  *) b\nesac\n", "case \"$2\"{up|vpn-up|)a;*|)b;}"},
      {"case $x in (a) b;; esac\n", "case $x{a|)b;}"},
      {"for i in eth0 eth1; do ethtool -s $i wol g; done\n", "for i in eth0 eth1{ethtool -s $i wol g}"},
      {"while read l; do echo $l; done < /etc/x\n", "while[read l]{echo $l}"},
      {"until false; do :; done\n", "until[false]{:}"},
      {"{ a; b; } > /dev/null 2>&1\n", "{a; b}"},
      {"(cd /tmp && make)\n", "(cd /tmp && make)"},
      {"f() { ethtool -s \"$1\" wol g; }\nf eth0\n", "f(){ethtool -s \"$1\" wol g}; f eth0"},
      {"function g { a; }\n", "g(){a}"},
      {"cat <<EOF\nethtool -s eth0 wol d\nEOF\nb\n", "cat; b"},
      {"cat <<-EOF >x\n\tline\n\tEOF\nb\n", "cat; b"},
      {"echo \"$(ip link | grep x)\" `date` ${X:-y}\n", "echo \"$(ip link | grep x)\" `date` ${X:-y}"},
      {"[[ $a == eth* && -n $b ]] && c\n", "[[ $a == eth* && -n $b ]] && c"},
      {"exit 0\n", "exit 0"},
  };
  for (const auto& c : cases) {
    const ShellScript s = parseShellScript(c.text);
    // The message reads s.stop->what only when the check fails, which is when stop holds a value.
    EXPECT_FALSE(s.stop) << c.text << " stops: " << s.stop->what;
    EXPECT_EQ(shape(s.body), c.shape) << c.text;
  }
}

TEST(ShellScript, WordParts) {
  const ShellScript s = parseShellScript("cmd 'a b' \"$IFACE\" ${1} ${X:-eth0} ${X#y} $(date) pre$v\n");
  // An ASSERT and not an EXPECT, since the lines below index into what it has counted.
  ASSERT_EQ(s.body.children.size(), 1u);
  const auto& w = s.body.children[0].words;
  ASSERT_EQ(w.size(), 8u);
  EXPECT_EQ(w[1].parts[0].text, "a b");
  EXPECT_TRUE(w[1].parts[0].quoted);
  // For a quoted "$IFACE" the variable is expected at index 1, while the unquoted ${1} below is at
  // index 0.
  EXPECT_EQ(w[2].parts[1].kind, ShellWordPart::Kind::Variable);
  EXPECT_EQ(w[2].parts[1].text, "IFACE");
  EXPECT_EQ(w[3].parts[0].text, "1");
  EXPECT_EQ(w[4].parts[0].kind, ShellWordPart::Kind::Default);
  EXPECT_EQ(w[4].parts[0].word[0].text, "eth0");
  EXPECT_EQ(w[5].parts[0].kind, ShellWordPart::Kind::Opaque);
  EXPECT_EQ(w[6].parts[0].kind, ShellWordPart::Kind::Opaque);
  // The literal "pre" and the variable v are separate parts of one word.
  EXPECT_EQ(w[7].parts.size(), 2u);
  EXPECT_EQ(w[0].plain(), "cmd");
  EXPECT_FALSE(w[1].plain());
}

TEST(ShellScript, ReadingStopsWhereItCannotGoOn) {
  const struct {
    const char* text;
    int line;      // where the reading stops
    std::size_t commands;  // read before it
  } cases[] = {
      {"a\nb 'open\nc\n", 2, 1},
      {"a\nif b; then\nc\n", 4, 1},          // fi never comes: the end of the file
      {"a\n(( i++ ))\nb\n", 2, 1},
      {"a\nfor ((i=0;i<3;i++)); do b; done\n", 2, 1},
      {"a\ncat <<EOF\nno end\n", 2, 1},
      {"a\necho $(unclosed\n", 2, 1},
      {"a\nfi\n", 2, 1},
  };
  for (const auto& c : cases) {
    const ShellScript s = parseShellScript(c.text);
    ASSERT_TRUE(s.stop) << c.text;
    EXPECT_EQ(s.stop->line, c.line) << c.text << ": " << s.stop->what;
    // The broken command adds no node, but the "a" before it is kept.
    EXPECT_EQ(s.body.children.size(), c.commands) << c.text;
  }
  // Nesting beyond the bound stops the reading, not the program.
  std::string deep;
  // 5000 levels lie far above kShellNestingLimit, which is 64.
  for (int i = 0; i < 5000; ++i) deep += "{ ";
  EXPECT_TRUE(parseShellScript(deep + "a\n").stop);
  std::string subshells(5000, '(');
  EXPECT_TRUE(parseShellScript(subshells).stop);
}

}  // namespace
}  // namespace netrouse
