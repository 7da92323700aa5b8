#pragma once
// Index key bytes of each value type, ordered so that memcmp gives the value order.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/core/value.h"
#include "platform/text/collation.h"

namespace platform::db::keys {

// The 8-byte numeric key of the format: the IEEE double big-endian, sign bit flipped for positives and
// every bit inverted for negatives.
inline void appendNumber(double v, std::string& out) {
  if (v == 0) v = 0;  // -0 keys like 0
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  bits = (bits & 0x8000000000000000ULL) ? ~bits : (bits | 0x8000000000000000ULL);
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((bits >> (i * 8)) & 0xFF));
}

inline double decodeNumber(std::string_view k) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<uint8_t>(k[i]);
  bits = (bits & 0x8000000000000000ULL) ? (bits & ~0x8000000000000000ULL) : ~bits;
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// Dates key as their Julian day number in the numeric form (empty date = 0).
inline void appendDate(const text::Date& d, std::string& out) { appendNumber(d.julian(), out); }

inline void appendLogical(bool b, std::string& out) { out.push_back(b ? 'T' : 'F'); }

// Key of a value of the tag's type; text keys are collated (2 bytes per character).
inline void appendValue(const expr::Value& v, std::string& out) {
  switch (v.type) {
    case expr::Type::Char: text::appendSpanishKey(v.str, out); break;
    case expr::Type::Num: appendNumber(v.num, out); break;
    case expr::Type::Date: appendDate(v.date, out); break;
    case expr::Type::Logical: appendLogical(v.log, out); break;
    case expr::Type::Nil: break;
  }
}

}  // namespace platform::db::keys
