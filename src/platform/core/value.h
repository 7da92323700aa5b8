#pragma once
// A value of an xBase expression: character text (Windows-1252 bytes), number, date or
// logical. Character values are bytes so that keys are built without conversions.
// It sits below the text and expression layers, which both speak it.
#include <cstdint>
#include <string>

#include "platform/core/date.h"

namespace platform::core {

enum class Type : uint8_t { Nil, Char, Num, Date, Logical };

// The type's letter as field layouts and pictures write it; nil counts as character.
constexpr char typeLetter(Type t) {
  switch (t) {
    case Type::Num: return 'N';
    case Type::Date: return 'D';
    case Type::Logical: return 'L';
    default: return 'C';
  }
}

struct Value {
  Type type = Type::Nil;
  std::string str;     // Char: Windows-1252 bytes
  double num = 0;      // Num
  Date date;           // Date
  bool log = false;    // Logical

  static Value ofChar(std::string s) { Value v; v.type = Type::Char; v.str = std::move(s); return v; }
  static Value ofNum(double n) { Value v; v.type = Type::Num; v.num = n; return v; }
  static Value ofDate(Date d) { Value v; v.type = Type::Date; v.date = d; return v; }
  static Value ofLogical(bool b) { Value v; v.type = Type::Logical; v.log = b; return v; }
};

}  // namespace platform::core

// The expression layer's own spelling, used throughout.
namespace platform::expr {
using core::Type;
using core::typeLetter;
using core::Value;
}  // namespace platform::expr
