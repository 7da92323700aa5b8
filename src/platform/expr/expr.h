#pragma once
// The xBase expression compiler: text compiled once into a tree of closures, then evaluated per
// record. Used for index keys and FOR conditions, filters, report conditions and the desk
// calculator's arithmetic.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expr/value.h"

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
  virtual bool deleted() const = 0;
  virtual uint32_t recno() const = 0;
};

// Variables and user functions the program offers to expressions (the calculator's memory,
// report conditions). Optional.
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<Value> variable(std::string_view name) const { (void)name; return std::nullopt; }
};

class Expression {
 public:
  // Throws ExprError on a syntax error, an unknown field or function, or mixed types that can
  // never be evaluated (e.g. "NOMBRE + 1").
  static Expression compile(std::string_view text, const Schema* schema = nullptr,
                            const Environment* env = nullptr);

  // Throws ExprError on a run-time fault (wrong argument type reaching a function).
  Value eval(const Record* record = nullptr) const;

  Type type() const;             // result type, known at compile time
  const std::string& text() const;

  struct Node;

 private:
  std::shared_ptr<const Node> root_;
  std::string text_;
  Type type_ = Type::Nil;
};

}  // namespace platform::expr
