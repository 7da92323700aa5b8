/*
 * Turns expression text into a typed tree of nodes and evaluates that tree against a record. The
 * Lexer scans the whole text into tokens with 1-based positions. The Parser then descends by
 * precedence, from OR at the loosest, through AND, NOT, relations, + and -, * / %, ^, and unary
 * signs, down to primaries. At each operator it checks the operand types and folds any pure node
 * whose children are all constant into a ConstNode. Errors travel inside as Fault (a position and
 * a detail) until compile or eval turns them into ExprError with a message that quotes the text.
 * Evaluation dispatches on each node's compiled type, and text is appended into a per-thread
 * scratch buffer.
 */
#include "platform/expr/expr.h"

#include <QDate>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/core/strings.h"
#include "platform/expr/internal.h"
#include "platform/text/codepage.h"
#include "platform/text/collation.h"
#include "platform/text/rounding.h"

namespace platform::expr {

using namespace detail;

// Reads the local date from Qt's clock and rebuilds it as a text::Date from its year, month and
// day.
text::Date Environment::today() const {
  const QDate d = QDate::currentDate();
  return text::Date::fromYmd(d.year(), d.month(), d.day());
}

// Every member of `out` is reset first, so a reused Value carries nothing from an earlier
// evaluation. This matters because str() appends to out.str instead of replacing it. Only the
// member that matches the compiled type is then filled, and Nil leaves them all reset.
void Expression::Node::value(const Ctx& c, Value& out) const {
  out.type = type;
  out.str.clear();
  out.num = 0;
  out.date = {};
  out.log = false;
  switch (type) {
    case Type::Char: str(c, out.str); break;
    case Type::Num: out.num = num(c); break;
    case Type::Date: out.date = date(c); break;
    case Type::Logical: out.log = log(c); break;
    case Type::Nil: break;
  }
}

namespace detail {

namespace {

// Holds a value computed when the expression was compiled. str() appends rather than assigns, like
// every node, so a constant can sit inside a concatenation.
struct ConstNode final : Node {
  Value v;
  double num(const Ctx&) const override { return v.num; }
  bool log(const Ctx&) const override { return v.log; }
  text::Date date(const Ctx&) const override { return v.date; }
  void str(const Ctx&, std::string& out) const override { out += v.str; }
};

// Checks only bit patterns. A lead byte gives the count of continuation bytes: 0 below 0x80, 1 for
// 110xxxxx, 2 for 1110xxxx and 3 for 11110xxx. Any other lead, such as a stray continuation byte,
// gives 9, which means invalid. Each continuation byte must then match 10xxxxxx.
bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t more = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
    // A multibyte lead needs all its continuation bytes inside the string. For "\xC3\xA9" (size 2,
    // i 0, more 1) the test is 1 >= 2, so it passes. A lone "\xC3" gives 1 >= 1 and fails. For
    // ASCII the +1 makes the test always false.
    if (more == 9 || i + more >= s.size() + (more == 0 ? 1 : 0)) return false;
    for (size_t k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += more + 1;
  }
  return true;
}

}  // namespace

// Plain ASCII is valid UTF-8 and so is returned unchanged; only invalid bytes go through the
// Windows-1252 decoder.
std::string toUtf8(std::string_view bytes) {
  // The text should be Windows-1252; a caller that hands UTF-8 still gets a readable message.
  if (validUtf8(bytes)) return std::string(bytes);
  return text::decode(bytes, text::CodePage::Win1252).toStdString();
}

// For "1 +" the End token sits at position 4, so the result reads: Error en la expresión "1 +"
// (posición 4): expresión incompleta.
std::string message(std::string_view text, int pos, std::string_view detail) {
  std::string m = "Error en la expresión \"";
  m += toUtf8(text);
  m += "\" (posición ";
  m += std::to_string(pos);
  m += "): ";
  m += detail;
  m += '.';
  return m;
}

// Gives the Spanish type noun used in field messages; Nil gives "sin tipo".
const char* typeName(Type t) {
  switch (t) {
    case Type::Char: return "carácter";
    case Type::Num: return "numérico";
    case Type::Date: return "fecha";
    case Type::Logical: return "lógico";
    case Type::Nil: break;
  }
  return "sin tipo";
}

// The node is flagged constant so that fold() leaves it alone and its parents can fold over it.
NodeP constNode(Value v, int pos) {
  auto n = std::make_unique<ConstNode>();
  n->type = v.type;
  n->pos = pos;
  n->constant = true;
  n->v = std::move(v);
  return n;
}

// Because the parser calls this bottom-up, a whole constant subtree collapses one level at a time.
// In "2*3+1", 2*3 becomes 6, then 6+1 becomes 7. Fields and variables are built with pure false,
// so a subtree that holds them is never folded, and the null record in the Ctx is never read here.
// A Fault thrown while folding surfaces from compile as an ExprError.
NodeP fold(NodeP n) {
  if (!n->pure || n->constant) return n;
  for (const auto& a : n->args) {
    if (!a->constant) return n;
  }
  std::string scratch;
  Ctx c{nullptr, &scratch};
  Value v;
  n->value(c, v);
  return constNode(std::move(v), n->pos);
}

// Text '=' is a prefix test: a equals b when b is a prefix of a. So "ABC" = "AB" is true and "AB"
// = "ABC" is false, and an empty right side matches any left side.
bool charEquals(std::string_view a, std::string_view b) {
  return b.size() <= a.size() && std::memcmp(a.data(), b.data(), b.size()) == 0;
}

// Only as many characters of the left side as the right side has take part in the Spanish
// collation. This keeps ordering consistent with the prefix rule of charEquals.
int charCompare(std::string_view a, std::string_view b) {
  if (b.size() < a.size()) a = a.substr(0, b.size());
  return text::compareSpanish(a, b);
}

namespace {

// Uses only '<', so any ordered type fits; with doubles, a NaN on either side gives 0.
template <class T>
int threeWay(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Dispatches on the left type alone, which is safe because relational() rejects operands of
// different types. Dates are ordered by Julian day number, and Nil compares as 0.
int compareNodes(const Ctx& c, const Node& l, const Node& r) {
  switch (l.type) {
    case Type::Num: return threeWay(l.num(c), r.num(c));
    case Type::Date: return threeWay(l.date(c).julian(), r.date(c).julian());
    case Type::Logical: return threeWay(int(l.log(c)), int(r.log(c)));
    case Type::Char: {
      TwoTexts t(c, l, r);
      return charCompare(t.a, t.b);
    }
    case Type::Nil: break;
  }
  return 0;
}

// The same dispatch as compareNodes; text uses the prefix rule, and Nil counts as equal.
bool equalNodes(const Ctx& c, const Node& l, const Node& r) {
  switch (l.type) {
    case Type::Num: return l.num(c) == r.num(c);
    case Type::Date: return l.date(c) == r.date(c);
    case Type::Logical: return l.log(c) == r.log(c);
    case Type::Char: {
      TwoTexts t(c, l, r);
      return charEquals(t.a, t.b);
    }
    case Type::Nil: break;
  }
  return true;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Tokens

enum class Tok {
  // Several spellings share a kind: '#', '!=' and '<>' are all Ne, '^' and '**' are both Pow, and
  // '!' and .NOT. are both Not.
  End, Num, Str, Date, Logical, Ident, LParen, RParen, Comma,
  Plus, Minus, Star, Slash, Percent, Pow,
  Eq, EqEq, Ne, Lt, Le, Gt, Ge, Dollar,
  Not, And, Or,
};

// pos is the 1-based position of the token's first character; the End token carries the text
// length plus one.
struct Token {
  Tok kind = Tok::End;
  int pos = 1;
  std::string text;  // Str: the contents; Ident: the name as typed (alias included)
  double num = 0;
  text::Date date;
  bool log = false;
};

// These classes cover ASCII only, so a byte above 0x7F outside a string or date is rejected as an
// unexpected character.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isIdentStart(char c) { return isAlpha(c) || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }

using core::upperAscii;

// Wraps a piece of the source in guillemets for messages, after converting it to UTF-8.
std::string quoted(std::string_view bytes) { return "«" + toUtf8(bytes) + "»"; }

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  // The list always ends with one End token, so the parser can look one token ahead without bounds
  // checks. A blank or empty text gives End alone.
  std::vector<Token> run() {
    std::vector<Token> out;
    while (true) {
      skipBlanks();
      if (i_ >= s_.size()) break;
      out.push_back(next());
    }
    Token end;
    end.pos = static_cast<int>(s_.size()) + 1;
    out.push_back(end);
    return out;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;

  // Returns '\0' past the end; since that byte matches no character class, lookahead needs no
  // bounds checks.
  char at(size_t k) const { return k < s_.size() ? s_[k] : '\0'; }
  int posOf(size_t k) const { return static_cast<int>(k) + 1; }
  // Thrown as Fault and turned into ExprError by compile().
  [[noreturn]] void fail(size_t k, std::string detail) const { throw Fault{posOf(k), std::move(detail)}; }

  void skipBlanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
  }

  size_t identEnd(size_t k) const {
    while (k < s_.size() && isIdentChar(s_[k])) ++k;
    return k;
  }

  // The first character picks the scanner. A '.' followed by a digit starts a number, so ".5" is a
  // number, while any other '.' opens a dot word such as .AND.
  Token next() {
    const size_t start = i_;
    Token t;
    t.pos = posOf(start);
    const char ch = s_[i_];
    if (isDigit(ch) || (ch == '.' && isDigit(at(i_ + 1)))) return number(t);
    if (ch == '.') return dotWord(t);
    if (isIdentStart(ch)) return ident(t);
    if (ch == '"' || ch == '\'' || ch == '[') return string(t);
    if (ch == '{') return dateLiteral(t);
    ++i_;
    const char n = at(i_);
    // Consumes the second character of a two-character operator.
    auto two = [&](Tok k) { ++i_; t.kind = k; return t; };
    switch (ch) {
      case '+': t.kind = Tok::Plus; return t;
      case '-': t.kind = Tok::Minus; return t;
      case '*': if (n == '*') return two(Tok::Pow); t.kind = Tok::Star; return t;
      case '/': t.kind = Tok::Slash; return t;
      case '%': t.kind = Tok::Percent; return t;
      case '^': t.kind = Tok::Pow; return t;
      case '$': t.kind = Tok::Dollar; return t;
      case '#': t.kind = Tok::Ne; return t;
      case '(': t.kind = Tok::LParen; return t;
      case ')': t.kind = Tok::RParen; return t;
      case ',': t.kind = Tok::Comma; return t;
      case '=': if (n == '=') return two(Tok::EqEq); t.kind = Tok::Eq; return t;
      case '!': if (n == '=') return two(Tok::Ne); t.kind = Tok::Not; return t;
      case '<':
        if (n == '=') return two(Tok::Le);
        if (n == '>') return two(Tok::Ne);
        t.kind = Tok::Lt;
        return t;
      case '>': if (n == '=') return two(Tok::Ge); t.kind = Tok::Gt; return t;
      default: break;
    }
    // Every case of the switch returns, so reaching this line means no token starts with this
    // character.
    fail(start, "carácter inesperado " + quoted(s_.substr(start, 1)));
  }

  // Accepts digits with an optional fraction, with no sign and no exponent; a leading '-' is a
  // unary operator. A dot directly followed by a letter is left for the next token. So in
  // "1.AND.X" the number is 1, while in "1." the dot is consumed and then dropped before
  // conversion.
  Token number(Token t) {
    size_t k = i_;
    while (isDigit(at(k))) ++k;
    if (at(k) == '.') {
      if (isDigit(at(k + 1))) {
        ++k;
        while (isDigit(at(k))) ++k;
      } else if (!isAlpha(at(k + 1))) {
        ++k;  // "1." is a number; "1.AND." is 1 followed by an operator
      }
    }
    std::string digits(s_.substr(i_, k - i_));
    if (digits.back() == '.') digits.pop_back();
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), t.num);
    // from_chars reports a range error for values too large for a double, and the finiteness test
    // also turns those away.
    if (r.ec != std::errc{} || !std::isfinite(t.num)) fail(i_, "número no válido");
    i_ = k;
    t.kind = Tok::Num;
    return t;
  }

  // The word between the dots is upper-cased, so .t. and .and. are accepted. A word that is not
  // followed by a closing dot, as in ".X", fails with an unexpected '.'. An unknown word closed by
  // a dot, as in ".XY.", fails as an unknown operator.
  Token dotWord(Token t) {
    const size_t start = i_;
    const size_t end = identEnd(start + 1);
    const std::string word = upperAscii(s_.substr(start + 1, end - start - 1));
    if (at(end) == '.') {
      i_ = end + 1;
      if (word == "T" || word == "Y") { t.kind = Tok::Logical; t.log = true; return t; }
      if (word == "F" || word == "N") { t.kind = Tok::Logical; t.log = false; return t; }
      if (word == "AND") { t.kind = Tok::And; return t; }
      if (word == "OR") { t.kind = Tok::Or; return t; }
      if (word == "NOT") { t.kind = Tok::Not; return t; }
      fail(start, "operador desconocido " + quoted(s_.substr(start, end + 1 - start)));
    }
    fail(start, "carácter inesperado «.»");
  }

  // Takes NAME, ALIAS->FIELD or ALIAS.FIELD as one token, keeping the text as typed. In "A.AND.B"
  // the dot opens an operator, so the token is just "A". "M->X" and "M.X" also arrive here whole
  // and are split later by name().
  Token ident(Token t) {
    size_t k = identEnd(i_);
    if (at(k) == '-' && at(k + 1) == '>' && isIdentStart(at(k + 2))) {
      k = identEnd(k + 2);
    } else if (at(k) == '.' && isIdentStart(at(k + 1))) {
      // ALIAS.FIELD, unless the dot opens an operator as in "A.AND.B".
      const size_t end = identEnd(k + 1);
      const std::string word = upperAscii(s_.substr(k + 1, end - k - 1));
      const bool op = at(end) == '.' && (word == "AND" || word == "OR" || word == "NOT");
      if (!op) k = end;
    }
    t.kind = Tok::Ident;
    t.text = std::string(s_.substr(i_, k - i_));
    i_ = k;
    return t;
  }

  // A string has no escapes and ends at the first matching closer, so it cannot hold its own
  // delimiter. [It's] is one way to write an apostrophe, and the contents are kept byte for byte.
  Token string(Token t) {
    const char close = s_[i_] == '[' ? ']' : s_[i_];
    const size_t end = s_.find(close, i_ + 1);
    if (end == std::string_view::npos) fail(i_, "falta cerrar una cadena");
    t.kind = Tok::Str;
    t.text = std::string(s_.substr(i_ + 1, end - i_ - 1));
    i_ = end + 1;
    return t;
  }

  // A body made only of blanks and the separators "-/." is a valid empty date. A body starting
  // with '^' is read as year, month, day, and any other body goes to text::Date::parse. Whatever
  // the path, a result that is still empty is an error.
  Token dateLiteral(Token t) {
    const size_t start = i_;
    const size_t end = s_.find('}', start + 1);
    if (end == std::string_view::npos) fail(start, "falta cerrar una fecha");
    std::string_view body = s_.substr(start + 1, end - start - 1);
    i_ = end + 1;
    t.kind = Tok::Date;
    if (body.find_first_not_of(" -/.") == std::string_view::npos) return t;  // {} or {  -  -    }
    while (!body.empty() && body.front() == ' ') body.remove_prefix(1);
    while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
    if (!body.empty() && body.front() == '^') {
      int parts[3] = {0, 0, 0};
      size_t k = 1;
      bool ok = true;
      for (int p = 0; p < 3 && ok; ++p) {
        const size_t from = k;
        while (k < body.size() && isDigit(body[k])) parts[p] = parts[p] * 10 + (body[k++] - '0');
        // Each part must have between one and four digits, and the first two parts must each be
        // followed by '-', '/' or '.'. After the third part nothing may remain, or the date stays
        // empty and is reported.
        ok = k > from && k - from <= 4;
        if (p < 2 && ok) {
          ok = k < body.size() && (body[k] == '-' || body[k] == '/' || body[k] == '.');
          ++k;
        }
      }
      if (ok && k == body.size()) t.date = text::Date::fromYmd(parts[0], parts[1], parts[2]);
    } else {
      // The body is handed to the date parser as Latin-1 text.
      const QString q = QString::fromLatin1(body.data(), static_cast<qsizetype>(body.size()));
      if (auto d = text::Date::parse(q)) t.date = *d;
    }
    if (t.date.isEmpty()) fail(start, "fecha no válida " + quoted(s_.substr(start, end + 1 - start)));
    return t;
  }
};

// ---------------------------------------------------------------------------------------------
// Fields and variables

struct FieldNode : Node {
  // This is the record's field index taken from the schema at compile time; name is kept as typed
  // for messages.
  int index = -1;
  std::string name;

  // The record's value must have the type the field had when compiled. A Nil value is let through,
  // and any other mismatch is a Fault at the field's position.
  Value read(const Ctx& c) const {
    if (!c.record) throw Fault{pos, "no hay registro para leer el campo " + name};
    Value v = c.record->field(index);
    if (v.type != type && v.type != Type::Nil) {
      throw Fault{pos, "el campo " + name + " no trae un valor " + typeName(type)};
    }
    return v;
  }
};
// Appends straight from the record through appendChar, without building a Value.
struct FieldChar final : FieldNode {
  void str(const Ctx& c, std::string& out) const override {
    if (!c.record) throw Fault{pos, "no hay registro para leer el campo " + name};
    c.record->appendChar(index, out);
  }
};
struct FieldNum final : FieldNode {
  double num(const Ctx& c) const override { return read(c).num; }
};
struct FieldDate final : FieldNode {
  text::Date date(const Ctx& c) const override { return read(c).date; }
  // Reports false when there is no record or when the record gives no stored text for the field.
  bool dateText(const Ctx& c, std::string_view& out) const override {
    return c.record && c.record->dateText(index, out);
  }
};
struct FieldLog final : FieldNode {
  bool log(const Ctx& c) const override { return read(c).log; }
};

// A variable is read again at each evaluation (the calculator's memory changes between uses)
// but keeps the type it had when the expression was compiled.
struct VarNode final : Node {
  // This pointer does not own the environment, which must outlive the expression because read()
  // uses it on every evaluation.
  const Environment* env = nullptr;
  std::string name;

  // Returns a copy on every call. It is a Fault when the variable is gone or its type differs from
  // the compiled one.
  Value read() const {
    std::optional<Value> v = env->variable(name);
    if (!v) throw Fault{pos, "la variable " + name + " ya no existe"};
    if (v->type != type) throw Fault{pos, "la variable " + name + " ha cambiado de tipo"};
    return std::move(*v);
  }
  double num(const Ctx&) const override { return read().num; }
  bool log(const Ctx&) const override { return read().log; }
  text::Date date(const Ctx&) const override { return read().date; }
  void str(const Ctx&, std::string& out) const override { out += read().str; }
};

// Consecutive '+' of texts in one node: index keys are mostly such chains.
struct ConcatNode final : Node {
  // Appends each part in turn into the same buffer, so a key of many pieces builds no temporary
  // strings.
  void str(const Ctx& c, std::string& out) const override {
    for (const auto& a : args) a->str(c, out);
  }
};

// Truncates toward zero, so 2.9 moves two days and -2.9 moves back two.
int dayCount(double n) {
  // A date moves by whole days; the clamp keeps absurd counts from overflowing.
  return static_cast<int>(std::clamp(std::trunc(n), -4.0e6, 4.0e6));
}

// ---------------------------------------------------------------------------------------------
// Parser

class Parser {
 public:
  // The whole text is lexed in the constructor, so a lexical error is reported before any parse
  // error.
  Parser(std::string_view text, const Schema* schema, const Environment* env)
      : toks_(Lexer(text).run()), schema_(schema), env_(env) {}

  // After the tree is built, any token left over is classified. "1 2" fails with "falta un
  // operador" at position 3, "(1))" fails with "sobra un paréntesis", and "1 )" fails the same
  // way.
  NodeP parse() {
    if (peek().kind == Tok::End) throw Fault{1, "expresión vacía"};
    // Operators chain without recursion in the parser but nest in the tree; the cap keeps
    // evaluating and freeing it well inside the stack.
    if (toks_.size() > kMaxTokens) throw Fault{toks_[kMaxTokens].pos, "expresión demasiado larga"};
    NodeP n = parseOr();
    const Token& t = peek();
    if (t.kind == Tok::End) return n;
    if (t.kind == Tok::RParen) throw Fault{t.pos, "sobra un paréntesis"};
    if (startsOperand(t.kind)) throw Fault{t.pos, "falta un operador"};
    throw Fault{t.pos, "operador inesperado"};
  }

 private:
  std::vector<Token> toks_;
  size_t k_ = 0;
  const Schema* schema_;
  const Environment* env_;
  // This counts the nesting frames now open in parseOr, parseNot and parseUnary through the Depth
  // guard.
  int depth_ = 0;

  static constexpr int kMaxDepth = 200;
  static constexpr size_t kMaxTokens = 4096;

  const Token& peek() const { return toks_[k_]; }
  // Never moves past the final End token, so taking at the end keeps returning End. The reference
  // stays valid because toks_ is not changed after construction.
  const Token& take() { return toks_[k_ < toks_.size() - 1 ? k_++ : k_]; }
  bool accept(Tok k) {
    if (peek().kind != k) return false;
    take();
    return true;
  }

  static bool startsOperand(Tok k) {
    return k == Tok::Num || k == Tok::Str || k == Tok::Date || k == Tok::Logical || k == Tok::Ident ||
           k == Tok::LParen;
  }

  [[noreturn]] static void mismatch(int pos) { throw Fault{pos, "tipos incompatibles"}; }

  // Counts up on entry and back down on scope exit, even while a Fault unwinds. Every '(' goes
  // through parseOr, and the outermost parseOr already counts one. So 199 nested parentheses pass
  // and 200 fail.
  struct Depth {
    Parser& p;
    explicit Depth(Parser& parser, int pos) : p(parser) {
      if (++p.depth_ > kMaxDepth) throw Fault{pos, "expresión demasiado anidada"};
    }
    ~Depth() { --p.depth_; }
  };

  // OR binds loosest and chains to the left, and both sides must be logical.
  NodeP parseOr() {
    Depth d(*this, peek().pos);
    NodeP l = parseAnd();
    while (peek().kind == Tok::Or) {
      const int pos = take().pos;
      NodeP r = parseAnd();
      if (l->type != Type::Logical || r->type != Type::Logical) mismatch(pos);
      l = fold(logNode(pos, pair(std::move(l), std::move(r)),
                       [](const Ctx& c, const Args& a) { return a[0]->log(c) || a[1]->log(c); }));
    }
    return l;
  }

  NodeP parseAnd() {
    NodeP l = parseNot();
    while (peek().kind == Tok::And) {
      const int pos = take().pos;
      NodeP r = parseNot();
      if (l->type != Type::Logical || r->type != Type::Logical) mismatch(pos);
      l = fold(logNode(pos, pair(std::move(l), std::move(r)),
                       [](const Ctx& c, const Args& a) { return a[0]->log(c) && a[1]->log(c); }));
    }
    return l;
  }

  // Recurses so that NOT NOT X works, and each NOT costs one level of depth.
  NodeP parseNot() {
    if (peek().kind != Tok::Not) return parseRel();
    const int pos = take().pos;
    Depth d(*this, pos);
    NodeP x = parseNot();
    if (x->type != Type::Logical) mismatch(pos);
    Args a;
    a.push_back(std::move(x));
    return fold(logNode(pos, std::move(a), [](const Ctx& c, const Args& a) { return !a[0]->log(c); }));
  }

  static bool isRelational(Tok k) {
    return k == Tok::Eq || k == Tok::EqEq || k == Tok::Ne || k == Tok::Lt || k == Tok::Le ||
           k == Tok::Gt || k == Tok::Ge || k == Tok::Dollar;
  }

  // Relations chain to the left, so "1<2 = .T." compares the logical result of 1<2 with .T.
  NodeP parseRel() {
    NodeP l = parseAdd();
    while (isRelational(peek().kind)) {
      const Token& op = take();
      const Tok kind = op.kind;
      const int pos = op.pos;
      NodeP r = parseAdd();
      l = fold(relational(kind, pos, std::move(l), std::move(r)));
    }
    return l;
  }

  static Args pair(NodeP l, NodeP r) {
    Args a;
    a.push_back(std::move(l));
    a.push_back(std::move(r));
    return a;
  }

  // Both sides must have the same type. '$' is true when a non-empty left text occurs in the right
  // one, so "" $ "X" is false. '==' on text demands full equality, while '=' and '#' keep the
  // prefix rule, so "ABC" # "AB" is false. On the other types '==' is the same as '='.
  static NodeP relational(Tok kind, int pos, NodeP l, NodeP r) {
    if (l->type != r->type) mismatch(pos);
    const Type t = l->type;
    Args a = pair(std::move(l), std::move(r));
    if (kind == Tok::Dollar) {
      if (t != Type::Char) mismatch(pos);
      return logNode(pos, std::move(a), [](const Ctx& c, const Args& a) {
        TwoTexts x(c, *a[0], *a[1]);
        return !x.a.empty() && x.b.find(x.a) != std::string_view::npos;
      });
    }
    switch (kind) {
      case Tok::Eq:
        return logNode(pos, std::move(a), [](const Ctx& c, const Args& a) { return equalNodes(c, *a[0], *a[1]); });
      case Tok::Ne:
        return logNode(pos, std::move(a), [](const Ctx& c, const Args& a) { return !equalNodes(c, *a[0], *a[1]); });
      case Tok::EqEq:
        if (t == Type::Char) {
          return logNode(pos, std::move(a), [](const Ctx& c, const Args& a) {
            TwoTexts x(c, *a[0], *a[1]);
            return x.a == x.b;
          });
        }
        return logNode(pos, std::move(a), [](const Ctx& c, const Args& a) { return equalNodes(c, *a[0], *a[1]); });
      case Tok::Lt:
        return logNode(pos, std::move(a), [](const Ctx& c, const Args& a) { return compareNodes(c, *a[0], *a[1]) < 0; });
      case Tok::Le:
        return logNode(pos, std::move(a), [](const Ctx& c, const Args& a) { return compareNodes(c, *a[0], *a[1]) <= 0; });
      case Tok::Gt:
        return logNode(pos, std::move(a), [](const Ctx& c, const Args& a) { return compareNodes(c, *a[0], *a[1]) > 0; });
      case Tok::Ge:
        return logNode(pos, std::move(a), [](const Ctx& c, const Args& a) { return compareNodes(c, *a[0], *a[1]) >= 0; });
      default: break;
    }
    // Not reached for the kinds listed by isRelational, since every one of them returns above.
    mismatch(pos);
  }

  NodeP parseAdd() {
    NodeP l = parseMul();
    while (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
      const Token& op = take();
      const bool plus = op.kind == Tok::Plus;
      const int pos = op.pos;
      NodeP r = parseMul();
      l = fold(plus ? add(pos, std::move(l), std::move(r)) : subtract(pos, std::move(l), std::move(r)));
    }
    return l;
  }

  // A number plus a date is allowed in either order, and the swap puts the date first. lt and rt
  // keep the original types, which is why the test that follows checks both orders. An empty date
  // stays empty whatever is added.
  static NodeP add(int pos, NodeP l, NodeP r) {
    const Type lt = l->type, rt = r->type;
    if (lt == Type::Num && rt == Type::Num) {
      return numNode(pos, pair(std::move(l), std::move(r)),
                     [](const Ctx& c, const Args& a) { return a[0]->num(c) + a[1]->num(c); });
    }
    if (lt == Type::Char && rt == Type::Char) {
      // Appending to a non-constant chain on the left keeps "A+B+C" as one node with three parts,
      // which keyParts() later splits.
      if (auto* chain = dynamic_cast<ConcatNode*>(l.get()); chain && !l->constant) {
        chain->args.push_back(std::move(r));
        return l;
      }
      auto n = std::make_unique<ConcatNode>();
      n->concat = true;
      n->type = Type::Char;
      n->pos = pos;
      n->args = pair(std::move(l), std::move(r));
      return n;
    }
    if (lt == Type::Num && rt == Type::Date) std::swap(l, r);
    if ((lt == Type::Date && rt == Type::Num) || (lt == Type::Num && rt == Type::Date)) {
      return dateNode(pos, pair(std::move(l), std::move(r)), [](const Ctx& c, const Args& a) {
        const text::Date d = a[0]->date(c);
        const double n = a[1]->num(c);
        return d.isEmpty() ? d : d.addDays(dayCount(n));
      });
    }
    mismatch(pos);
  }

  // Only number minus number, text minus text, date minus number and date minus date are defined;
  // a number minus a date is a type mismatch.
  static NodeP subtract(int pos, NodeP l, NodeP r) {
    const Type lt = l->type, rt = r->type;
    Args a = pair(std::move(l), std::move(r));
    if (lt == Type::Num && rt == Type::Num) {
      return numNode(pos, std::move(a), [](const Ctx& c, const Args& a) { return a[0]->num(c) - a[1]->num(c); });
    }
    if (lt == Type::Char && rt == Type::Char) {
      // The left side's trailing blanks go to the end: "AB  " - "CD" is "ABCD  ".
      return strNode(pos, std::move(a), [](const Ctx& c, const Args& a, std::string& out) {
        const size_t from = out.size();
        a[0]->str(c, out);
        size_t blanks = 0;
        while (out.size() - blanks > from && out[out.size() - blanks - 1] == ' ') ++blanks;
        out.resize(out.size() - blanks);
        a[1]->str(c, out);
        out.append(blanks, ' ');
      });
    }
    if (lt == Type::Date && rt == Type::Num) {
      return dateNode(pos, std::move(a), [](const Ctx& c, const Args& a) {
        const text::Date d = a[0]->date(c);
        const double n = a[1]->num(c);
        return d.isEmpty() ? d : d.addDays(-dayCount(n));
      });
    }
    if (lt == Type::Date && rt == Type::Date) {
      // Days between two dates; with an empty date there is no span to count.
      return numNode(pos, std::move(a), [](const Ctx& c, const Args& a) {
        const text::Date x = a[0]->date(c), y = a[1]->date(c);
        // The result is x minus y in days, so it is negative when x is the earlier date.
        return x.isEmpty() || y.isEmpty() ? 0.0 : double(x.julian()) - double(y.julian());
      });
    }
    mismatch(pos);
  }

  // '%' is a floored modulo with the sign of the divisor: 7 % -2 is 7 - (-2)*floor(-3.5) = -1, and
  // -7 % 2 is 1. A zero divisor gives 0.
  NodeP parseMul() {
    NodeP l = parsePow();
    while (peek().kind == Tok::Star || peek().kind == Tok::Slash || peek().kind == Tok::Percent) {
      const Token& op = take();
      const Tok kind = op.kind;
      const int pos = op.pos;
      NodeP r = parsePow();
      if (l->type != Type::Num || r->type != Type::Num) mismatch(pos);
      Args a = pair(std::move(l), std::move(r));
      if (kind == Tok::Star) {
        l = numNode(pos, std::move(a), [](const Ctx& c, const Args& a) { return a[0]->num(c) * a[1]->num(c); });
      } else if (kind == Tok::Slash) {
        l = numNode(pos, std::move(a),
                    [](const Ctx& c, const Args& a) { return text::safeDiv(a[0]->num(c), a[1]->num(c)); });
      } else {
        l = numNode(pos, std::move(a), [](const Ctx& c, const Args& a) {
          const double x = a[0]->num(c), y = a[1]->num(c);
          if (y == 0) return 0.0;
          return x - y * std::floor(x / y);  // the sign of the divisor, as MOD()
        });
      }
      l = fold(std::move(l));
    }
    return l;
  }

  // '^' binds tighter than '*' but looser than a unary sign, and it chains to the left: 2^3^2 is
  // (2^3)^2 = 64. A non-finite result gives 0, so 0^-1 is 0.
  NodeP parsePow() {
    NodeP l = parseUnary();
    while (peek().kind == Tok::Pow) {
      const int pos = take().pos;
      NodeP r = parseUnary();
      if (l->type != Type::Num || r->type != Type::Num) mismatch(pos);
      l = fold(numNode(pos, pair(std::move(l), std::move(r)), [](const Ctx& c, const Args& a) {
        const double v = std::pow(a[0]->num(c), a[1]->num(c));
        return std::isfinite(v) ? v : 0.0;
      }));
    }
    return l;
  }

  // A unary sign binds tightest, so -2^2 is (-2)^2 = 4. A '+' only checks that its operand is
  // numeric and returns it unchanged.
  NodeP parseUnary() {
    const Tok k = peek().kind;
    if (k != Tok::Minus && k != Tok::Plus) return parsePrimary();
    const int pos = take().pos;
    Depth d(*this, pos);
    NodeP x = parseUnary();
    if (x->type != Type::Num) mismatch(pos);
    if (k == Tok::Plus) return x;
    Args a;
    a.push_back(std::move(x));
    return fold(numNode(pos, std::move(a), [](const Ctx& c, const Args& a) { return -a[0]->num(c); }));
  }

  NodeP parsePrimary() {
    const Token& t = take();
    switch (t.kind) {
      case Tok::Num: return constNode(Value::ofNum(t.num), t.pos);
      case Tok::Str: return constNode(Value::ofChar(t.text), t.pos);
      case Tok::Date: return constNode(Value::ofDate(t.date), t.pos);
      case Tok::Logical: return constNode(Value::ofLogical(t.log), t.pos);
      case Tok::LParen: {
        NodeP e = parseOr();
        if (!accept(Tok::RParen)) throw Fault{peek().pos, "falta un paréntesis"};
        return e;
      }
      case Tok::Not: {
        // "X = !Y": a negation where an operand stands.
        --k_;
        return parseNot();
      }
      case Tok::Ident:
        if (peek().kind == Tok::LParen) return call(t);
        return name(t);
      case Tok::End: throw Fault{t.pos, "expresión incompleta"};
      default: break;
    }
    throw Fault{t.pos, "operador inesperado"};
  }

  // Function names are upper-cased, so case does not matter. The position of each argument's first
  // token is kept for buildCall. An empty list is allowed, but a trailing comma, as in "F(1,)",
  // fails with "operador inesperado".
  NodeP call(const Token& fn) {
    const int pos = fn.pos;
    const std::string fname = upperAscii(fn.text);
    take();  // '('
    Args args;
    std::vector<int> argPos;
    if (!accept(Tok::RParen)) {
      while (true) {
        argPos.push_back(peek().pos);
        args.push_back(parseOr());
        if (accept(Tok::Comma)) continue;
        if (accept(Tok::RParen)) break;
        throw Fault{peek().pos, "falta un paréntesis"};
      }
    }
    return fold(buildCall(fname, pos, std::move(args), argPos, env_));
  }

  // An M-> or M. prefix, in any case, forces a variable lookup. Without a prefix, a schema field
  // wins over a variable of the same name. A variable must already hold a value at compile time,
  // and its type is then fixed.
  NodeP name(const Token& t) {
    const std::string upper = upperAscii(t.text);
    std::string_view memvar;
    if (upper.rfind("M->", 0) == 0) memvar = std::string_view(t.text).substr(3);
    if (upper.rfind("M.", 0) == 0) memvar = std::string_view(t.text).substr(2);
    if (memvar.empty() && schema_) {
      if (std::optional<FieldInfo> f = schema_->find(t.text)) return field(t, *f);
    }
    if (env_) {
      const std::string_view vname = memvar.empty() ? std::string_view(t.text) : memvar;
      if (std::optional<Value> v = env_->variable(vname)) {
        if (v->type == Type::Nil) throw Fault{t.pos, "la variable " + std::string(vname) + " no tiene valor"};
        auto n = std::make_unique<VarNode>();
        n->type = v->type;
        n->pos = t.pos;
        n->pure = false;
        n->env = env_;
        n->name = std::string(vname);
        return n;
      }
    }
    if (!memvar.empty()) throw Fault{t.pos, "variable desconocida " + std::string(memvar)};
    throw Fault{t.pos, "campo desconocido " + t.text};
  }

  // Picks the node class from the field type; pure false keeps fold() from evaluating the field
  // without a record.
  static NodeP field(const Token& t, const FieldInfo& f) {
    std::unique_ptr<FieldNode> n;
    switch (f.type) {
      case Type::Char: n = std::make_unique<FieldChar>(); break;
      case Type::Num: n = std::make_unique<FieldNum>(); break;
      case Type::Date: n = std::make_unique<FieldDate>(); break;
      case Type::Logical: n = std::make_unique<FieldLog>(); break;
      case Type::Nil: throw Fault{t.pos, "el campo " + t.text + " es de un tipo que no se puede usar"};
    }
    n->type = f.type;
    n->pos = t.pos;
    n->pure = false;
    n->index = f.index;
    n->name = t.text;
    return n;
  }
};

}  // namespace
}  // namespace detail

// The tree is held as a shared_ptr to const, so copies of an Expression share one immutable tree.
Expression Expression::compile(std::string_view text, const Schema* schema, const Environment* env) {
  Expression e;
  e.text_ = std::string(text);
  try {
    NodeP root = Parser(text, schema, env).parse();
    e.type_ = root->type;
    e.root_ = std::shared_ptr<const Node>(std::move(root));
  } catch (const Fault& f) {
    throw ExprError(message(text, f.pos, f.detail), f.pos);
  }
  return e;
}

Value Expression::eval(const Record* record) const {
  Value v;
  eval(record, v);
  return v;
}

// An Expression without a tree yields a default Value. A null record is allowed until a field is
// read, which raises a Fault reported as ExprError. Exceptions other than Fault pass through
// unchanged.
void Expression::eval(const Record* record, Value& out) const {
  if (!root_) {
    out = Value{};
    return;
  }
  // One buffer per thread, shared by nested evaluations: each use restores its size.
  thread_local std::string scratch;
  ScratchMark mark(scratch);
  try {
    root_->value(Ctx{record, &scratch}, out);
  } catch (const Fault& f) {
    throw ExprError(message(text_, f.pos, f.detail), f.pos);
  }
}

Type Expression::type() const { return type_; }

// Only a text expression yields parts. A concatenated root gives one part per top-level piece, so
// "A+B" gives two, and any other root gives a single part. A node flagged descendText is replaced
// by its first argument and marked descending.
std::vector<Expression::KeyPart> Expression::keyParts() const {
  std::vector<KeyPart> parts;
  if (!root_ || type_ != Type::Char) return parts;
  auto add = [&](const Node* n) {
    KeyPart part;
    if (n->descendText) {
      n = n->args[0].get();
      part.descending = true;
    }
    // The aliasing constructor points at the sub-node while keeping the whole tree alive through
    // root_.
    part.text.root_ = std::shared_ptr<const Node>(root_, n);  // shares the whole tree
    part.text.text_ = text_;
    part.text.type_ = n->type;
    parts.push_back(std::move(part));
  };
  if (root_->concat) {
    for (const auto& a : root_->args) add(a.get());
  } else {
    add(root_.get());
  }
  return parts;
}

const std::string& Expression::text() const { return text_; }

}  // namespace platform::expr
