#pragma once
// A value of an xBase expression: character text (Windows-1252 bytes), number, date or
// logical. Character values are bytes so that keys are built without conversions.
#include <cstdint>
#include <string>

#include "platform/text/date.h"

namespace platform::expr {

enum class Type : uint8_t { Nil, Char, Num, Date, Logical };

struct Value {
  Type type = Type::Nil;
  std::string str;     // Char: Windows-1252 bytes
  double num = 0;      // Num
  text::Date date;     // Date
  bool log = false;    // Logical

  static Value ofChar(std::string s) { Value v; v.type = Type::Char; v.str = std::move(s); return v; }
  static Value ofNum(double n) { Value v; v.type = Type::Num; v.num = n; return v; }
  static Value ofDate(text::Date d) { Value v; v.type = Type::Date; v.date = d; return v; }
  static Value ofLogical(bool b) { Value v; v.type = Type::Logical; v.log = b; return v; }
};

}  // namespace platform::expr
