/*
 * Turns the text of a shell script into a tree of ShellNode commands without running or expanding
 * anything. The Lexer first cuts the whole text into tokens, splitting words into parts that
 * remember quoting and expansions; the Parser then walks the tokens by recursive descent, from
 * lists down to simple commands, and uses their offsets to quote the source. Both throw
 * StopReading at what they cannot read. Parser::script catches the Parser's own stops and keeps
 * the commands already complete, while parseShellScript catches the Lexer's and retries on the
 * lines before the failure. A stop reaches the caller as data in ShellScript, not as an exception.
 */
#include "collect/linux/shell_script.h"

#include <cstddef>
#include <utility>

namespace netrouse {

// Gives the text only when the word is a single unquoted piece, so a quoted or escaped "if" is an
// ordinary word and not a keyword. A word with no parts, with an expansion or with several parts
// gives nothing: i"f" has an unquoted and a quoted part.
std::optional<std::string> ShellWord::plain() const {
  if (parts.size() != 1 || parts[0].kind != ShellWordPart::Kind::Text || parts[0].quoted) return std::nullopt;
  return parts[0].text;
}

namespace {

// ---- Tokens ----------------------------------------------------------

struct Token {
  enum class Type { Word, Op, Newline, End };
  Type type = Type::End;
  ShellWord word;
  std::string op;  // ";", ";;", "&", "&&", "|", "||", "(", ")", or "redirect"
  int line = 0;
  // The range is half open, and Parser::source cuts the script text with it, so the Lexer and the
  // Parser must be given the same text.
  std::size_t begin = 0, end = 0;  // offsets in the text
};

// Thrown by the Lexer and the Parser alike. The line should be where the trouble begins, such as
// that of an opening quote, because parseShellScript keeps only the lines before it.
struct StopReading {
  int line;
  std::string what;
};

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
// A carriage return counts as a blank, so it does not stick to the last word of a line that ends
// in CR LF.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// These characters end an unquoted word. "#" is not among them: eth0#1 stays one word, and a
// comment starts only where next() looks for a new token.
bool isMeta(char c) { return isBlank(c) || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '<' || c == '>'; }

// Reads its text once from front to back, so one object serves one call of all(). It holds only a
// view, which the text must outlive; the tokens own copies of their text.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : t_(text) {}

  // The list ends with exactly one End token. Parser::peek and Parser::take rely on it, as they
  // stay on the last token and do not test for an empty list.
  std::vector<Token> all() {
    std::vector<Token> out;
    for (;;) {
      Token tok = next();
      const bool end = tok.type == Token::Type::End;
      out.push_back(std::move(tok));
      if (end) return out;
    }
  }

 private:
  // Past the end this gives '\0', so look-ahead needs no bounds check. A lone backslash at the end
  // of the text moves p_ one past the size, which this also covers.
  char at(std::size_t i) const { return i < t_.size() ? t_[i] : '\0'; }

  void fail(const std::string& what) const { throw StopReading{line_, what}; }

  Token next() {
    // Blanks, comments and line continuations between tokens.
    for (;;) {
      while (isBlank(at(p_))) ++p_;
      // An escaped line end between tokens joins two lines: no Newline token is made, so the
      // command goes on, but the line count still moves.
      if (at(p_) == '\\' && at(p_ + 1) == '\n') {
        p_ += 2;
        ++line_;
        continue;
      }
      // The newline after the comment is left in place, since it also ends the command before the
      // comment.
      if (at(p_) == '#') {
        while (p_ < t_.size() && t_[p_] != '\n') ++p_;
      }
      break;
    }
    Token tok;
    tok.line = line_;
    tok.begin = p_;
    if (p_ >= t_.size()) {
      tok.type = Token::Type::End;
      tok.end = p_;
      return tok;
    }
    const char c = t_[p_];
    if (c == '\n') {
      ++p_;
      ++line_;
      // Here-document bodies begin on the line after their operator, so they are skipped as soon
      // as that line's newline is consumed. Otherwise their text would be read as commands.
      readHereDocuments();
      tok.type = Token::Type::Newline;
      tok.end = p_;
      return tok;
    }
    if (isMeta(c)) return operatorToken(tok);
    // A word of digits right before < or > is the descriptor of a redirection.
    std::size_t q = p_;
    while (at(q) >= '0' && at(q) <= '9') ++q;
    // In "2>&1" q stops on ">" and the 2 goes with the operator. In "2 >x" the blank keeps the 2
    // an ordinary word.
    if (q > p_ && (at(q) == '<' || at(q) == '>')) {
      p_ = q;
      return operatorToken(tok);
    }
    tok.type = Token::Type::Word;
    tok.word = word();
    tok.end = p_;
    tok.word.written = std::string(t_.substr(tok.begin, p_ - tok.begin));
    return tok;
  }

  // Longer operators are tried before their first character alone; the other way round "&&" would
  // come out as two "&".
  Token operatorToken(Token& tok) {
    tok.type = Token::Type::Op;
    const char c = t_[p_], d = at(p_ + 1);
    auto take = [&](std::size_t n, std::string op) {
      p_ += n;
      tok.op = std::move(op);
      tok.end = p_;
      return tok;
    };
    if (c == ';') {
      if (d == ';') return take(at(p_ + 2) == '&' ? 3 : 2, ";;");
      if (d == '&') return take(2, ";;");  // bash's fall-through ends an item too
      return take(1, ";");
    }
    if (c == '&') {
      if (d == '&') return take(2, "&&");
      if (d == '>') return redirection(tok);  // bash's &> and &>>
      return take(1, "&");
    }
    if (c == '|') {
      if (d == '|') return take(2, "||");
      if (d == '&') return take(2, "|");  // bash's |& pipes standard error too
      return take(1, "|");
    }
    if (c == '(') return take(1, "(");
    if (c == ')') return take(1, ")");
    return redirection(tok);
  }

  // <, >, >>, <&, >&, <>, >|, <<, <<-, <<<, &>, &>>: the word after it is
  // the file, which the parser drops. A here-document's text follows the
  // line and is skipped there.
  Token redirection(Token& tok) {
    // For bash's "&>" p_ still stands on the "&"; stepping over it lets the rest be read like a
    // plain ">".
    if (t_[p_] == '&') ++p_;
    const char first = t_[p_++];
    bool hereDocument = false, stripTabs = false;
    if (first == '<' && at(p_) == '<') {
      ++p_;
      if (at(p_) == '<') {
        ++p_;  // a here-string: the next word is the text
      } else {
        hereDocument = true;
        if (at(p_) == '-') {
          stripTabs = true;
          ++p_;
        }
      }
    } else if (at(p_) == '>' || at(p_) == '&' || at(p_) == '|' || (first == '<' && at(p_) == '>')) {
      // The second character belongs to the operator. In "2>&1" this leaves "1" as the next word,
      // which the parser drops like a file name.
      ++p_;
    }
    tok.type = Token::Type::Op;
    tok.op = "redirect";
    tok.end = p_;
    if (hereDocument) {
      while (isBlank(at(p_))) ++p_;
      // Joining the text parts removes the quotes, so <<'EOF' and <<EOF wait for the same line.
      // Quoting only decides whether the body is expanded, which does not matter for a body that
      // is dropped.
      const ShellWord delimiter = word();
      std::string text;
      for (const auto& part : delimiter.parts) text += part.kind == ShellWordPart::Kind::Text ? part.text : "";
      if (text.empty()) fail("here-document without a delimiter");
      pendingDocuments_.push_back({text, stripTabs});
      // A missing end shows only at the end of the text, far below the operator that the message
      // has to name.
      documentLine_ = line_;
      // The delimiter is consumed here, with the operator.
      tok.end = p_;
      // The separate name tells the parser that no file word follows, unlike after "redirect".
      tok.op = "heredoc";
    }
    return tok;
  }

  // Several here-documents on one line are taken in the order of their operators, each body
  // starting after the previous delimiter. Only a whole line equal to the delimiter ends a body;
  // for "<<-" its leading tabs are removed before comparing.
  void readHereDocuments() {
    for (const auto& [delimiter, stripTabs] : pendingDocuments_) {
      for (;;) {
        if (p_ >= t_.size()) {
          // Going back to the operator's line makes parseShellScript cut the text before it, so
          // the commands above are still read.
          line_ = documentLine_;
          fail("here-document not ended by " + delimiter);
        }
        std::size_t eol = t_.find('\n', p_);
        if (eol == std::string_view::npos) eol = t_.size();
        std::string_view lineText = t_.substr(p_, eol - p_);
        if (stripTabs) {
          while (!lineText.empty() && lineText[0] == '\t') lineText.remove_prefix(1);
        }
        // The last line may lack a newline; p_ then stops at the size of the text, and a delimiter
        // on that line still counts.
        p_ = eol < t_.size() ? eol + 1 : eol;
        ++line_;
        if (lineText == delimiter) break;
      }
    }
    pendingDocuments_.clear();
  }

  // A character joins the last part only when that is text with the same quoting, so eth"0"x
  // becomes three parts. The borders matter because plain() and isAssignment() depend on which
  // characters were quoted.
  void addText(ShellWord& w, char c, bool quoted) {
    if (w.parts.empty() || w.parts.back().kind != ShellWordPart::Kind::Text || w.parts.back().quoted != quoted) {
      w.parts.push_back({ShellWordPart::Kind::Text, "", quoted, {}});
    }
    w.parts.back().text += c;
  }

  // Pieces that touch form one word: "$DEV":1 is a single word of several parts. Reading stops in
  // front of the first unquoted separator.
  ShellWord word() {
    ShellWord w;
    while (p_ < t_.size() && !isMeta(t_[p_])) {
      const char c = t_[p_];
      if (c == '\\') {
        if (at(p_ + 1) == '\n') {
          p_ += 2;
          ++line_;
          continue;
        }
        // An escaped character counts as quoted, which keeps \if from being a keyword and an
        // escaped blank inside the word.
        if (p_ + 1 < t_.size()) addText(w, t_[p_ + 1], true);
        p_ += 2;
      } else if (c == '\'') {
        const std::size_t close = t_.find('\'', p_ + 1);
        if (close == std::string_view::npos) fail("quote ' left open");
        // The quoted text is copied in one go, so its newlines are counted apart to keep later
        // line numbers right.
        for (std::size_t i = p_ + 1; i < close; ++i) {
          if (t_[i] == '\n') ++line_;
        }
        w.parts.push_back({ShellWordPart::Kind::Text, std::string(t_.substr(p_ + 1, close - p_ - 1)), true, {}});
        p_ = close + 1;
      } else if (c == '"') {
        ++p_;
        doubleQuoted(w);
      } else if (c == '$') {
        dollar(w, false);
      } else if (c == '`') {
        backquoted(w, false);
      } else {
        addText(w, c, false);
        ++p_;
      }
    }
    return w;
  }

  void doubleQuoted(ShellWord& w) {
    const int startLine = line_;
    // An empty "" still makes a word.
    w.parts.push_back({ShellWordPart::Kind::Text, "", true, {}});
    for (;;) {
      if (p_ >= t_.size()) {
        // The message names the line of the opening quote, not the end of the text where the
        // search gave up.
        line_ = startLine;
        fail("quote \" left open");
      }
      const char c = t_[p_];
      if (c == '"') {
        ++p_;
        return;
      }
      // Inside double quotes a backslash escapes only these five characters. Before another one,
      // as in "a\n", it falls to the last branch and stays in the text.
      if (c == '\\' && (at(p_ + 1) == '$' || at(p_ + 1) == '`' || at(p_ + 1) == '"' || at(p_ + 1) == '\\' ||
                        at(p_ + 1) == '\n')) {
        if (at(p_ + 1) == '\n') {
          ++line_;
        } else {
          addText(w, t_[p_ + 1], true);
        }
        p_ += 2;
      } else if (c == '$') {
        dollar(w, true);
      } else if (c == '`') {
        backquoted(w, true);
      } else {
        if (c == '\n') ++line_;
        addText(w, c, true);
        ++p_;
      }
    }
  }

  // The end of a $( ... ), ${ ... } or `...` that starts at `from`, quotes
  // and nesting respected.
  std::size_t skipBalanced(std::size_t from, char open, char close) {
    const int startLine = line_;
    // The count starts at 0 because `from` is the opening character itself. For $((n+1)) it goes
    // 1, 2, 1, 0, and the offset after the last ")" is returned.
    int depth = 0;
    for (std::size_t i = from; i < t_.size(); ++i) {
      const char c = t_[i];
      if (c == '\n') ++line_;
      if (c == '\\') {
        ++i;
      } else if (c == '\'' && open != '{') {
        const std::size_t q = t_.find('\'', i + 1);
        if (q == std::string_view::npos) break;
        i = q;
      } else if (c == open) {
        ++depth;
      } else if (c == close && --depth == 0) {
        return i + 1;
      }
    }
    line_ = startLine;
    fail(std::string("expansion left open: ") + open + " without " + close);
    return t_.size();
  }

  // Keeps the expansion as written, with its marks. p_ must already stand behind it, since the
  // text is cut from `from` to p_.
  void opaque(ShellWord& w, std::size_t from, bool quoted) {
    w.parts.push_back({ShellWordPart::Kind::Opaque, std::string(t_.substr(from, p_ - from)), quoted, {}});
  }

  void backquoted(ShellWord& w, bool quoted) {
    const int startLine = line_;
    const std::size_t from = p_;
    std::size_t i = p_ + 1;
    for (; i < t_.size() && t_[i] != '`'; ++i) {
      // An escaped backquote does not end the substitution. The newline test follows the step, so
      // an escaped line end is counted too.
      if (t_[i] == '\\') ++i;
      if (i < t_.size() && t_[i] == '\n') ++line_;
    }
    if (i >= t_.size()) {
      line_ = startLine;
      fail("` left open");
    }
    p_ = i + 1;
    opaque(w, from, quoted);
  }

  // Starts with p_ on the "$" and leaves it behind the expansion. Where nothing known follows, as
  // in "5$", the "$" is plain text and only that character is consumed.
  void dollar(ShellWord& w, bool quoted) {
    const std::size_t from = p_;
    const char d = at(p_ + 1);
    if (d == '(') {
      p_ = skipBalanced(p_ + 1, '(', ')');
      opaque(w, from, quoted);
    } else if (d == '{') {
      p_ = skipBalanced(p_ + 1, '{', '}');
      braced(w, from, quoted);
    } else if (isNameStart(d)) {
      std::size_t e = p_ + 1;
      while (isNameChar(at(e))) ++e;
      w.parts.push_back({ShellWordPart::Kind::Variable, std::string(t_.substr(p_ + 1, e - p_ - 1)), quoted, {}});
      p_ = e;
    } else if ((d >= '0' && d <= '9') || d == '@' || d == '*' || d == '#' || d == '?' || d == '$' || d == '!' ||
               d == '-') {
      // Only one digit is taken: $10 is $1 followed by the text 0, as in the shell.
      w.parts.push_back({ShellWordPart::Kind::Variable, std::string(1, d), quoted, {}});
      p_ += 2;
    } else if (d == '\'' && !quoted) {
      // bash's $'...': C escapes, not read here.
      const std::size_t close = t_.find('\'', p_ + 2);
      if (close == std::string_view::npos) fail("quote $' left open");
      p_ = close + 1;
      // bash's $'...' is itself a quoted string, so the part is marked quoted although it stands
      // outside double quotes.
      opaque(w, from, true);
    } else {
      addText(w, '$', quoted);
      ++p_;
    }
  }

  // ${NAME}, ${NAME:-word}, ${NAME-word}, ${NAME:+word}, ${NAME+word};
  // anything else is opaque.
  void braced(ShellWord& w, std::size_t from, bool quoted) {
    // p_ is already behind the "}", so "${" and "}" make the three characters taken off.
    // "${IF:-eth2}" has 11 characters and leaves the 8 of "IF:-eth2".
    const std::string_view inner = t_.substr(from + 2, p_ - from - 3);
    std::size_t n = 0;
    if (!inner.empty() && ((inner[0] >= '0' && inner[0] <= '9') || inner[0] == '@' || inner[0] == '*')) {
      // A digit name is one character long, so ${10} leaves a "0" over and ends up opaque.
      n = 1;
    } else {
      while (n < inner.size() && isNameChar(inner[n])) ++n;
    }
    const std::string name(inner.substr(0, n));
    if (!name.empty() && n == inner.size()) {
      w.parts.push_back({ShellWordPart::Kind::Variable, name, quoted, {}});
      return;
    }
    std::string_view rest = inner.substr(n);
    if (!rest.empty() && rest[0] == ':') rest.remove_prefix(1);
    if (name.empty() || rest.empty() || (rest[0] != '-' && rest[0] != '+')) {
      opaque(w, from, quoted);
      return;
    }
    const auto kind = rest[0] == '-' ? ShellWordPart::Kind::Default : ShellWordPart::Kind::Alternate;
    // The word after the operator can hold quotes and expansions of its own, so a second Lexer
    // reads it, with the current line for its messages.
    Lexer nested(rest.substr(1));
    nested.line_ = line_;
    ShellWord word = nested.content(quoted);
    w.parts.push_back({kind, name, quoted, std::move(word.parts)});
  }

  // All the text as the word of ${NAME:-word}: quotes and expansions read,
  // blanks kept.
  ShellWord content(bool quoted) {
    // Unlike in word(), separators do not end the reading: in ${1:+ wol $1} the result is the text
    // " wol " with both blanks, then the variable 1.
    ShellWord w;
    while (p_ < t_.size()) {
      const char c = t_[p_];
      if (c == '\\' && p_ + 1 < t_.size()) {
        addText(w, t_[p_ + 1], true);
        p_ += 2;
      } else if (c == '\'' && !quoted) {
        const std::size_t close = t_.find('\'', p_ + 1);
        if (close == std::string_view::npos) fail("quote ' left open");
        w.parts.push_back({ShellWordPart::Kind::Text, std::string(t_.substr(p_ + 1, close - p_ - 1)), true, {}});
        p_ = close + 1;
      } else if (c == '"' && !quoted) {
        ++p_;
        doubleQuoted(w);
      } else if (c == '$') {
        dollar(w, quoted);
      } else if (c == '`') {
        backquoted(w, quoted);
      } else {
        addText(w, c, quoted);
        ++p_;
      }
    }
    return w;
  }

  std::string_view t_;
  std::size_t p_ = 0;
  int line_ = 1;
  // Here-documents announced on the current line whose bodies are still to come: the delimiter,
  // and whether leading tabs are removed.
  std::vector<std::pair<std::string, bool>> pendingDocuments_;
  int documentLine_ = 0;
};

// ---- Commands --------------------------------------------------------

class Parser {
 public:
  // Decisions look at most two tokens ahead, and the Parser does not go back to tokens it has
  // taken.
  Parser(std::string_view text, std::vector<Token> tokens) : t_(text), tokens_(std::move(tokens)) {}

  // An item is added only after it and its end were read, so a failure inside an "if" drops that
  // whole "if" but keeps what stands above it.
  ShellScript script() {
    ShellScript s;
    s.body.kind = ShellNode::Kind::Sequence;
    s.body.line = 1;
    try {
      for (;;) {
        skipSeparators();
        if (peek().type == Token::Type::End) break;
        // No construct is open at this level, so a stray "fi" or ")" is an error. Without the test
        // andOr() would take "fi" for the name of a command.
        if (isStop()) fail("unexpected " + describe(peek()));
        ShellNode item = andOr();
        endOfItem(item);
        s.body.children.push_back(std::move(item));
      }
    } catch (const StopReading& stop) {
      s.stop = ShellScript::Stop{stop.line, stop.what};
    }
    return s;
  }

 private:
  const Token& peek(std::size_t ahead = 0) const {
    const std::size_t i = pos_ + ahead;
    return tokens_[i < tokens_.size() ? i : tokens_.size() - 1];
  }
  // Once on the End token this stays there and returns it again, so reading on at the end of the
  // text cannot leave the list.
  Token take() {
    Token t = peek();
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  [[noreturn]] void fail(const std::string& what) const { throw StopReading{peek().line, what}; }

  static std::string describe(const Token& t) {
    switch (t.type) {
      case Token::Type::Word: return "\"" + t.word.written + "\"";
      case Token::Type::Op: return "\"" + t.op + "\"";
      case Token::Type::Newline: return "end of line";
      case Token::Type::End: return "end of file";
    }
    return "";
  }

  bool isOp(std::string_view op, std::size_t ahead = 0) const {
    return peek(ahead).type == Token::Type::Op && peek(ahead).op == op;
  }
  bool isReserved(std::string_view word) const {
    if (peek().type != Token::Type::Word) return false;
    const auto p = peek().word.plain();
    return p && *p == word;
  }
  void expectReserved(std::string_view word) {
    if (!isReserved(word)) fail(std::string("\"") + std::string(word) + "\" expected, found " + describe(peek()));
    take();
  }
  void skipNewlines() {
    while (peek().type == Token::Type::Newline) take();
  }
  void skipSeparators() {
    while (peek().type == Token::Type::Newline || isOp(";")) take();
  }

  // Where a list ends: a closing reserved word, ")" or ";;".
  bool isStop() const {
    // Asked where a command may begin or has just ended. simple() does not ask, so the "done" in
    // `echo done` is an argument.
    const Token& t = peek();
    if (t.type == Token::Type::End) return true;
    if (t.type == Token::Type::Op) return t.op == ")" || t.op == ";;";
    if (t.type != Token::Type::Word) return false;
    const auto p = t.word.plain();
    return p && (*p == "then" || *p == "elif" || *p == "else" || *p == "fi" || *p == "do" || *p == "done" ||
                 *p == "esac" || *p == "}");
  }

  // A separator is consumed here, but ")", ";;" and closing keywords are left for the construct
  // that waits for them. "&" both separates and marks the item before it.
  void endOfItem(ShellNode& item) {
    if (isOp("&")) {
      take();
      item.background = true;
    } else if (isOp(";") || peek().type == Token::Type::Newline) {
      take();
    } else if (!isStop()) {
      fail("unexpected " + describe(peek()));
    }
  }

  struct Depth {
    // Limits the recursion, so deeply nested text ends in a stop instead of using up the stack.
    // list() and command() each hold one, so a level of ( ) or { } costs two. When the constructor
    // throws, its destructor does not run and the count stays raised, but script() ends the parse
    // then.
    explicit Depth(Parser& p) : p_(p) {
      if (++p_.depth_ > kShellNestingLimit) p_.fail("nested too deeply");
    }
    ~Depth() { --p_.depth_; }
    Parser& p_;
  };

  // Stops in front of the token that ends the list; the caller checks that it is the right one. An
  // empty list is accepted, as for a case branch that does nothing.
  ShellNode list() {
    Depth guard(*this);
    ShellNode seq;
    seq.kind = ShellNode::Kind::Sequence;
    seq.line = peek().line;
    for (;;) {
      skipSeparators();
      if (isStop()) break;
      ShellNode item = andOr();
      endOfItem(item);
      seq.children.push_back(std::move(item));
    }
    return seq;
  }

  // Gives the text on one line: runs of blanks, line ends and joined lines become one space, and
  // trailing ";" are removed. "[ -x /a ]  ;" becomes "[ -x /a ]".
  std::string source(std::size_t begin, std::size_t end) const {
    std::string out;
    bool blank = false;
    // A token ending in a lone backslash at the end of the text has its end one past the size,
    // hence the second bound.
    for (std::size_t i = begin; i < end && i < t_.size(); ++i) {
      char c = t_[i];
      if (c == '\\' && i + 1 < end && t_[i + 1] == '\n') {
        ++i;
        c = ' ';
      }
      if (c == '\n' || c == '\t' || c == '\r') c = ' ';
      if (c == ' ') {
        if (!blank && !out.empty()) out += ' ';
        blank = true;
        continue;
      }
      blank = false;
      out += c;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
    return out;
  }

  // The chain stays flat: ops[i] stands between children[i] and children[i+1]. `a && b || c` gives
  // three children and two ops, which the shell takes from left to right because both bind
  // equally. A single pipeline is returned without an AndOr around it.
  ShellNode andOr() {
    ShellNode first = pipeline();
    if (!isOp("&&") && !isOp("||")) return first;
    ShellNode node;
    node.kind = ShellNode::Kind::AndOr;
    node.line = first.line;
    node.children.push_back(std::move(first));
    while (isOp("&&") || isOp("||")) {
      node.ops.push_back(take().op);
      skipNewlines();
      node.children.push_back(pipeline());
    }
    return node;
  }

  // "!" applies to the whole pipeline, not to its first command. A lone command without "!" is
  // returned as it is, so a Pipeline node has several children or `negated` set.
  ShellNode pipeline() {
    bool negated = false;
    if (isReserved("!")) {
      take();
      negated = true;
    }
    ShellNode first = command();
    if (!isOp("|") && !negated) return first;
    ShellNode node;
    node.kind = ShellNode::Kind::Pipeline;
    node.line = first.line;
    node.negated = negated;
    node.children.push_back(std::move(first));
    while (isOp("|")) {
      take();
      skipNewlines();
      node.children.push_back(command());
    }
    return node;
  }

  // Redirections behind a compound command, as in `done < /etc/cards`, leave no trace in the tree;
  // they are read so that the next item starts in the right place.
  void trailingRedirections() {
    while (isOp("redirect") || isOp("heredoc")) {
      const bool document = take().op == "heredoc";
      if (!document) {
        if (peek().type != Token::Type::Word) fail("redirection without a file");
        take();
      }
    }
  }

  // Tries keywords first, then "(", then NAME ( ), and takes the rest as a simple command. The
  // function test must come before simple(), which would take the name as a word and leave a "("
  // that endOfItem() refuses.
  ShellNode command() {
    Depth guard(*this);
    if (peek().type == Token::Type::Word) {
      const auto p = peek().word.plain();
      if (p) {
        ShellNode node;
        bool compound = true;
        if (*p == "if") {
          node = ifCommand();
        } else if (*p == "case") {
          node = caseCommand();
        } else if (*p == "for") {
          node = forCommand();
        } else if (*p == "while" || *p == "until") {
          node = whileCommand();
        } else if (*p == "{") {
          node = group();
        } else if (*p == "function") {
          node = functionKeyword();
        } else {
          compound = false;
        }
        if (compound) {
          trailingRedirections();
          return node;
        }
      }
    }
    if (isOp("(")) {
      // Without this test `(( n = 1 ))` would pass as a subshell within a subshell that runs a
      // command named n.
      if (isOp("(", 1)) fail("arithmetic (( )) is not read");
      const int line = take().line;
      ShellNode node;
      node.kind = ShellNode::Kind::Subshell;
      node.line = line;
      node.children.push_back(list());
      if (!isOp(")")) fail("\")\" expected, found " + describe(peek()));
      take();
      trailingRedirections();
      return node;
    }
    // NAME ( ) body: a function.
    if (peek().type == Token::Type::Word && isOp("(", 1) && isOp(")", 2)) {
      const auto name = peek().word.plain();
      if (name && !name->empty() && isNameStart((*name)[0])) {
        const int line = take().line;
        take();
        take();
        return functionBody(*name, line);
      }
    }
    return simple();
  }

  // After the keyword the "()" is optional, so `function f {` and `function f() {` give the same
  // node.
  ShellNode functionKeyword() {
    const int line = take().line;
    if (peek().type != Token::Type::Word || !peek().word.plain()) fail("function without a name");
    const std::string name = *take().word.plain();
    if (isOp("(") && isOp(")", 1)) {
      take();
      take();
    }
    return functionBody(name, line);
  }

  ShellNode functionBody(const std::string& name, int line) {
    skipNewlines();
    ShellNode node;
    node.kind = ShellNode::Kind::FunctionDef;
    node.line = line;
    node.name = name;
    node.children.push_back(command());
    return node;
  }

  ShellNode group() {
    const int line = take().line;
    ShellNode node;
    node.kind = ShellNode::Kind::Group;
    node.line = line;
    node.children.push_back(list());
    expectReserved("}");
    return node;
  }

  ShellNode ifCommand() {
    // Children alternate between condition and branch, with the else branch last: `if a; then b;
    // elif c; then d; else e; fi` gives a, b, c, d, e and hasElse. Without hasElse their number is
    // even.
    ShellNode node;
    node.kind = ShellNode::Kind::If;
    node.line = peek().line;
    take();
    for (;;) {
      const std::size_t begin = peek().begin;
      ShellNode condition = list();
      condition.text = source(begin, peek(0).begin);
      // The condition's text stands where the report names it.
      if (node.text.empty()) node.text = condition.text;
      node.children.push_back(std::move(condition));
      expectReserved("then");
      node.children.push_back(list());
      if (isReserved("elif")) {
        take();
        continue;
      }
      if (isReserved("else")) {
        take();
        node.children.push_back(list());
        node.hasElse = true;
      }
      expectReserved("fi");
      return node;
    }
  }

  ShellNode whileCommand() {
    ShellNode node;
    node.kind = ShellNode::Kind::While;
    node.line = peek().line;
    node.until = *take().word.plain() == "until";
    const std::size_t begin = peek().begin;
    node.children.push_back(list());
    // The text is the condition without its keyword, unlike a for loop's text: `while read dev;
    // do` gives "read dev".
    node.text = source(begin, peek().begin);
    expectReserved("do");
    node.children.push_back(list());
    expectReserved("done");
    return node;
  }

  ShellNode forCommand() {
    ShellNode node;
    node.kind = ShellNode::Kind::For;
    node.line = peek().line;
    const std::size_t begin = peek().begin;
    take();
    if (isOp("(")) fail("arithmetic for (( )) is not read");
    if (peek().type != Token::Type::Word || !peek().word.plain()) fail("for without a name");
    node.name = *take().word.plain();
    skipNewlines();
    // Tells `for x; do`, which walks the positional parameters, from `for x in; do`, whose list is
    // empty. `words` is empty in both.
    node.listGiven = false;
    if (isReserved("in")) {
      take();
      node.listGiven = true;
      while (peek().type == Token::Type::Word) node.words.push_back(take().word);
    }
    node.text = source(begin, peek().begin);
    skipSeparators();
    expectReserved("do");
    node.children.push_back(list());
    expectReserved("done");
    return node;
  }

  // words[0] is the value compared, and patterns[i] holds the alternatives that lead to
  // children[i]; the two lists must grow together.
  ShellNode caseCommand() {
    ShellNode node;
    node.kind = ShellNode::Kind::Case;
    node.line = peek().line;
    const std::size_t begin = peek().begin;
    take();
    if (peek().type != Token::Type::Word) fail("case without a word");
    node.words.push_back(take().word);
    node.text = source(begin, peek().begin);
    skipNewlines();
    expectReserved("in");
    for (;;) {
      skipNewlines();
      if (isReserved("esac")) {
        take();
        return node;
      }
      if (isOp("(")) take();
      std::vector<ShellWord> patterns;
      for (;;) {
        if (peek().type != Token::Type::Word) fail("case pattern expected, found " + describe(peek()));
        patterns.push_back(take().word);
        if (isOp("|")) {
          take();
          continue;
        }
        break;
      }
      if (!isOp(")")) fail("\")\" expected after a case pattern, found " + describe(peek()));
      take();
      node.patterns.push_back(std::move(patterns));
      node.children.push_back(list());
      // The last branch may end at "esac" without ";;". The keyword is not consumed here, because
      // the top of the loop takes it and returns.
      if (isOp(";;")) {
        take();
      } else if (!isReserved("esac")) {
        fail("\";;\" or \"esac\" expected, found " + describe(peek()));
      }
    }
  }

  // Splits NAME=value, where the name and "=" must be unquoted text at the start of the word.
  // DEV=$1 has the parts "DEV=" and variable 1; the first is emptied and removed, which leaves the
  // variable alone. "DEV"=x and =x are no assignments, and `DEV=` gives a value without parts.
  // name and value are set only when the result is true.
  static bool isAssignment(const ShellWord& w, std::string& name, ShellWord& value) {
    if (w.parts.empty() || w.parts[0].kind != ShellWordPart::Kind::Text || w.parts[0].quoted) return false;
    const std::string& first = w.parts[0].text;
    const std::size_t eq = first.find('=');
    if (eq == std::string::npos || eq == 0 || !isNameStart(first[0])) return false;
    for (std::size_t i = 0; i < eq; ++i) {
      if (!isNameChar(first[i])) return false;
    }
    name = first.substr(0, eq);
    value = w;
    value.parts[0].text = first.substr(eq + 1);
    if (value.parts[0].text.empty()) value.parts.erase(value.parts.begin());
    value.written = w.written.substr(eq + 1);
    return true;
  }

  ShellNode simple() {
    ShellNode node;
    node.kind = ShellNode::Kind::Simple;
    node.line = peek().line;
    const std::size_t begin = peek().begin;
    std::size_t end = begin;
    bool testBrackets = false;  // bash's [[ ... ]]: && and || inside are words
    for (;;) {
      // take() moves only pos_ and leaves the token list unchanged, so this reference stays valid
      // after it.
      const Token& t = peek();
      if (t.type == Token::Type::Word) {
        // Assignments count only before the first command word: in `env A=b` the A=b is an
        // argument.
        if (node.words.empty() && !testBrackets) {
          std::string name;
          ShellWord value;
          if (isAssignment(t.word, name, value)) {
            node.assignments.emplace_back(name, std::move(value));
            end = take().end;
            continue;
          }
        }
        const auto p = t.word.plain();
        if (node.words.empty() && p && *p == "[[") testBrackets = true;
        if (testBrackets && p && *p == "]]") testBrackets = false;
        node.words.push_back(t.word);
        end = take().end;
        continue;
      }
      if (t.type == Token::Type::Op && (t.op == "redirect" || t.op == "heredoc")) {
        const bool document = t.op == "heredoc";
        end = take().end;
        if (!document && !testBrackets) {
          if (peek().type != Token::Type::Word) fail("redirection without a file");
          end = take().end;
        }
        continue;
      }
      // Inside [[ ]] an operator such as "&&" joins tests of the same command, so it is stored as
      // a word and does not end the command.
      if (testBrackets && t.type == Token::Type::Op) {
        ShellWord w;
        w.parts.push_back({ShellWordPart::Kind::Text, t.op, true, {}});
        w.written = t.op;
        node.words.push_back(std::move(w));
        end = take().end;
        continue;
      }
      break;
    }
    if (testBrackets) fail("[[ without ]]");
    // Keeps a Simple node from having neither word nor assignment, and reports a missing command,
    // as in `a && ;`.
    if (node.words.empty() && node.assignments.empty()) fail("unexpected " + describe(peek()));
    // The range includes redirections, so they show in the text although they are not among the
    // words.
    node.text = source(begin, end);
    return node;
  }

  std::string_view t_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

ShellScript parseShellScript(std::string_view text) {
  // Where the text cannot even be split into words (a quote left open),
  // the commands before that line still count: read the text up to it.
  std::optional<ShellScript::Stop> stop;
  // The Lexer reads the whole text before the Parser starts, so one open quote near the end would
  // lose all commands. Each round cuts the text before the failing line and tries again; four
  // rounds limit the work.
  for (int attempt = 0; attempt < 4; ++attempt) {
    try {
      ShellScript s = Parser(text, Lexer(text).all()).script();
      // The shortened text may hold something the Parser cannot read, so the stop nearer to the
      // start of the script is the one reported.
      if (stop && (!s.stop || s.stop->line > stop->line)) s.stop = stop;
      return s;
    } catch (const StopReading& failure) {
      if (!stop || failure.line < stop->line) stop = ShellScript::Stop{failure.line, failure.what};
      std::size_t cut = 0;
      for (int line = 1; line < failure.line && cut < text.size(); ++line) {
        const std::size_t eol = text.find('\n', cut);
        cut = eol == std::string_view::npos ? text.size() : eol + 1;
      }
      text = text.substr(0, cut);
    }
  }
  // Reached only when all rounds failed: an empty script that carries the earliest stop.
  ShellScript none;
  none.body.kind = ShellNode::Kind::Sequence;
  none.body.line = 1;
  none.stop = stop;
  return none;
}

}  // namespace netrouse
