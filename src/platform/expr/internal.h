#pragma once
// Pieces shared by the parser and the function library of the expression compiler. Not part of
// the interface: code outside this folder includes expr.h only.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/expr/expr.h"

namespace platform::expr::detail {

// What a node needs while it runs. `scratch` is a per-thread buffer used as a stack: a node that
// needs the text of an operand appends it at the end, uses it and cuts the buffer back to the
// size it found, so a key is built without allocations once the buffer has grown.
struct Ctx {
  const Record* record = nullptr;
  std::string* scratch = nullptr;
};

// A fault found while compiling or evaluating. Expression turns it into an ExprError whose
// message names the expression text, which the nodes do not keep.
struct Fault {
  int pos;
  std::string detail;
};

// Cuts the scratch buffer back to where it was when the mark was made.
class ScratchMark {
 public:
  explicit ScratchMark(std::string& s) : s_(s), base_(s.size()) {}
  ~ScratchMark() { s_.resize(base_); }
  ScratchMark(const ScratchMark&) = delete;
  ScratchMark& operator=(const ScratchMark&) = delete;
  size_t base() const { return base_; }

 private:
  std::string& s_;
  size_t base_;
};

// The longest text an expression may build (SPACE, REPLICATE, PADL...): a typing slip must not
// ask for gigabytes.
inline constexpr double kMaxText = 1 << 20;

}  // namespace platform::expr::detail

namespace platform::expr {

struct Expression::Node {
  Type type = Type::Nil;
  int pos = 1;          // where the node starts in the text, for run-time faults
  bool pure = true;     // depends on its arguments only (folded when they are constants)
  bool constant = false;
  // A '+' chain of texts (its operands are the args), and DESCEND() of a text (its one arg is
  // what it wraps): the two shapes an index key is made of (see Expression::keyParts).
  bool concat = false;
  bool descendText = false;
  std::vector<std::unique_ptr<Node>> args;

  virtual ~Node() = default;
  // Only the accessor of the node's own type is called; the others are never reached.
  virtual double num(const detail::Ctx&) const { return 0; }
  virtual bool log(const detail::Ctx&) const { return false; }
  virtual text::Date date(const detail::Ctx&) const { return {}; }
  virtual void str(const detail::Ctx&, std::string&) const {}
  // Date nodes that read a field as stored: its "yyyymmdd" text, when the record has it.
  virtual bool dateText(const detail::Ctx&, std::string_view&) const { return false; }

  void value(const detail::Ctx& c, Value& out) const;
};

}  // namespace platform::expr

namespace platform::expr::detail {

using Node = Expression::Node;
using NodeP = std::unique_ptr<Node>;
using Args = std::vector<NodeP>;

// Nodes built from a lambda over the arguments: f(ctx, args) for numbers, logicals and dates,
// f(ctx, args, out) appending for text.
template <class F>
struct NumNode final : Node {
  F f;
  explicit NumNode(F fn) : f(fn) {}
  double num(const Ctx& c) const override { return f(c, args); }
};
template <class F>
struct LogNode final : Node {
  F f;
  explicit LogNode(F fn) : f(fn) {}
  bool log(const Ctx& c) const override { return f(c, args); }
};
template <class F>
struct DateNode final : Node {
  F f;
  explicit DateNode(F fn) : f(fn) {}
  text::Date date(const Ctx& c) const override { return f(c, args); }
};
template <class F>
struct StrNode final : Node {
  F f;
  explicit StrNode(F fn) : f(fn) {}
  void str(const Ctx& c, std::string& out) const override { f(c, args, out); }
};

template <template <class> class N, class F>
NodeP makeNode(Type type, int pos, Args args, F f, bool pure) {
  auto n = std::make_unique<N<F>>(f);
  n->type = type;
  n->pos = pos;
  n->pure = pure;
  n->args = std::move(args);
  return n;
}
template <class F>
NodeP numNode(int pos, Args args, F f, bool pure = true) {
  return makeNode<NumNode>(Type::Num, pos, std::move(args), f, pure);
}
template <class F>
NodeP logNode(int pos, Args args, F f, bool pure = true) {
  return makeNode<LogNode>(Type::Logical, pos, std::move(args), f, pure);
}
template <class F>
NodeP dateNode(int pos, Args args, F f, bool pure = true) {
  return makeNode<DateNode>(Type::Date, pos, std::move(args), f, pure);
}
template <class F>
NodeP strNode(int pos, Args args, F f, bool pure = true) {
  return makeNode<StrNode>(Type::Char, pos, std::move(args), f, pure);
}

// The text of two Char nodes side by side at the end of the scratch buffer, for as long as the
// object lives. Nothing may be appended to the buffer meanwhile.
struct TwoTexts {
  ScratchMark mark;
  std::string_view a, b;
  TwoTexts(const Ctx& c, const Node& l, const Node& r) : mark(*c.scratch) {
    std::string& s = *c.scratch;
    l.str(c, s);
    const size_t mid = s.size();
    r.str(c, s);
    a = std::string_view(s.data() + mark.base(), mid - mark.base());
    b = std::string_view(s.data() + mid, s.size() - mid);
  }
};

NodeP constNode(Value v, int pos);
// Replaces a pure node whose arguments are all constants by its value.
NodeP fold(NodeP n);

// Text comparisons as xBase makes them with SET EXACT OFF: the left side is cut to the length
// of the right one first, so "ABC" = "AB" holds and "AB" = "ABC" does not. Ordering follows the
// Spanish order of the index keys, so a FOR condition and a key range agree.
bool charEquals(std::string_view a, std::string_view b);
int charCompare(std::string_view a, std::string_view b);

// Three-way comparison and '=' equality of two nodes of the same type.
int compareNodes(const Ctx& c, const Node& l, const Node& r);
bool equalNodes(const Ctx& c, const Node& l, const Node& r);

const char* typeName(Type t);

// Builds a call of a built-in function; throws Fault for an unknown name, a wrong number of
// arguments or arguments of the wrong type.
NodeP buildCall(std::string_view name, int pos, Args args, const std::vector<int>& argPos,
                const Environment* env);

// Appends `n` as STR(n, len, dec) shows it.
void appendStr(std::string& out, double n, int len, int dec);

// Builds the message of an ExprError.
std::string message(std::string_view text, int pos, std::string_view detail);
// Text of the expression (Windows-1252) for a message (UTF-8).
std::string toUtf8(std::string_view bytes);

}  // namespace platform::expr::detail
