#pragma once
// The xBase expression compiler: text compiled once into a tree of closures, then evaluated per
// record. Used for index keys and FOR conditions, filters, report conditions and the desk
// calculator's arithmetic.
//
// The expression text is Windows-1252 bytes, like the tables and the index headers that store it,
// so a string literal compares byte for byte with a field. Positions count bytes from 1.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

namespace platform::expr {

// Compile or evaluation error. The message is Spanish and names the expression and the
// (1-based) character position where the problem was found.
class ExprError : public std::runtime_error {
 public:
  ExprError(const std::string& message, int position) : std::runtime_error(message), position_(position) {}
  int position() const { return position_; }

 private:
  int position_;
};

// What the compiler knows of a field it is given by name.
struct FieldInfo {
  int index = -1;      // handed back to Record::field
  Type type = Type::Nil;
  int length = 0;
  int decimals = 0;
};

// Where field names are looked up at compile time (case-insensitive; the first field of a
// repeated name). An alias prefix "ALIAS->FIELD" is passed whole to `find`.
class Schema {
 public:
  virtual ~Schema() = default;
  virtual std::optional<FieldInfo> find(std::string_view name) const = 0;
};

// The record an expression is evaluated on.
class Record {
 public:
  virtual ~Record() = default;
  virtual Value field(int index) const = 0;
  // Appends the bytes of a Char field to `out`. Index keys read Char fields through this, so an
  // engine that keeps the record buffer can override it and save a string per field and key.
  virtual void appendChar(int index, std::string& out) const { out += field(index).str; }
  // The stored "yyyymmdd" text of a Date field when the engine keeps it (DTOS of a field then
  // needs no date arithmetic); false when it does not.
  virtual bool dateText(int index, std::string_view& out) const {
    (void)index;
    (void)out;
    return false;
  }
  virtual bool deleted() const = 0;
  virtual uint32_t recno() const = 0;
};

// Variables and user functions the program offers to expressions (the calculator's memory,
// report conditions). Optional.
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<Value> variable(std::string_view name) const { (void)name; return std::nullopt; }
  // What DATE() returns; the system date unless the program wires its clock.
  virtual text::Date today() const;
};

class Expression {
 public:
  // Throws ExprError on a syntax error, an unknown field or function, or mixed types that can
  // never be evaluated (e.g. "NOMBRE + 1").
  static Expression compile(std::string_view text, const Schema* schema = nullptr,
                            const Environment* env = nullptr);

  // Throws ExprError on a run-time fault (wrong argument type reaching a function).
  Value eval(const Record* record = nullptr) const;
  // Same, into `out`, reusing the capacity of out.str (the per-key path of index builds).
  void eval(const Record* record, Value& out) const;

  Type type() const;             // result type, known at compile time
  const std::string& text() const;

  // A text expression as an index key is made of: the operands of its top-level "+" chain (or
  // the whole expression), in order, each marked when it is DESCEND() of a text and then
  // standing for the text DESCEND wraps. The index stores such a part inverted after collating
  // it, so that it sorts in reverse whatever the collation of the rest of the key. Evaluating
  // DESCEND() itself (outside keys) inverts the bytes. Empty for other types.
  struct KeyPart;
  std::vector<KeyPart> keyParts() const;

  struct Node;

 private:
  std::shared_ptr<const Node> root_;
  std::string text_;
  Type type_ = Type::Nil;
};

struct Expression::KeyPart {
  Expression text;
  bool descending = false;
};

}  // namespace platform::expr
