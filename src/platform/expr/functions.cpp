// The built-in functions of expressions.
#include <QDate>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/expr/internal.h"
#include "platform/text/codepage.h"
#include "platform/text/collation.h"
#include "platform/text/rounding.h"

namespace platform::expr::detail {

namespace {

using text::Date;

// A whole count from a number argument, clamped so that a wild value cannot overflow an int.
int whole(double n) { return static_cast<int>(std::clamp(std::trunc(n), -2.0e9, 2.0e9)); }

// Takes a double so that a width or product is checked before any cast to size_t can wrap it; a
// result above kMaxText throws a Fault at the call's position.
void checkLength(int pos, double n) {
  if (n > kMaxText) throw Fault{pos, "el texto resultante es demasiado largo"};
}

// Space, tab, CR and LF all count as blank, so EMPTY holds for a text of only line breaks and VAL
// skips them before the number.
bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// A number as it reads naturally: no padding, no trailing zeros, at most ten decimals.
void appendNatural(std::string& out, double n) {
  // Infinity and NaN print as a single '*' rather than as digits.
  if (!std::isfinite(n)) {
    out += '*';
    return;
  }
  // Rounding to ten decimals before the shortest fixed form drops binary noise: 0.1 + 0.2 prints
  // "0.3" and 5.0 prints "5".
  double r = text::roundHalfAway(n, 10);
  // A tiny negative such as -1e-12 rounds to -0, which compares equal to 0; assigning 0 makes it
  // print "0".
  if (r == 0) r = 0;  // no "-0"
  // Fixed notation of a double near 1e308 runs past 300 digits, hence the size; a conversion that
  // still fails prints '*'.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed);
  if (res.ec != std::errc{}) {
    out += '*';
    return;
  }
  out.append(buf, res.ptr);
}

// Slices the yyyymmdd text into dd-mm-yyyy: bytes 6-7 are the day, 4-5 the month, 0-3 the year. An
// empty date keeps the same ten-character width, so columns line up.
void appendDtoc(std::string& out, Date d) {
  if (d.isEmpty()) {
    out += "  -  -    ";
    return;
  }
  const std::string s = d.dtos();  // yyyymmdd
  out.append(s, 6, 2);
  out += '-';
  out.append(s, 4, 2);
  out += '-';
  out.append(s, 0, 4);
}

// Appends any value as text (PADL and friends take numbers and dates too).
void appendAsText(const Ctx& c, const Node& n, std::string& out) {
  switch (n.type) {
    case Type::Char: n.str(c, out); break;
    case Type::Num: appendNatural(out, n.num(c)); break;
    case Type::Date: appendDtoc(out, n.date(c)); break;
    case Type::Logical: out += n.log(c) ? 'T' : 'F'; break;
    case Type::Nil: break;
  }
}

// Reads a leading number and ignores whatever follows it: "  12.5abc" gives 12.5, and "abc" gives
// 0. Leading blanks and one '+' are skipped, then an optional '-', digits, and an optional
// fraction.
double parseVal(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  // The '+' is skipped before `from` because from_chars does not take a leading plus; the '-'
  // stays inside the parsed span.
  if (i < s.size() && s[i] == '+') ++i;
  const size_t from = i;
  if (i < s.size() && s[i] == '-') ++i;
  const size_t digitsFrom = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  // Integer and fraction digits are counted together. With none at all ("", "-", ".") the result
  // is 0 without calling from_chars.
  size_t digits = i - digitsFrom;
  if (i < s.size() && s[i] == '.') {
    const size_t dot = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    digits += i - dot;
    if (i == dot) --i;  // "12." reads as 12
  }
  if (digits == 0) return 0;
  double v = 0;
  auto r = std::from_chars(s.data() + from, s.data() + i, v);
  // A conversion from_chars rejects, such as a value out of double range, reads as 0.
  return r.ec == std::errc{} ? v : 0;
}

// ---------------------------------------------------------------------------------------------

struct Call {
  std::string_view name;
  int pos;
  Args args;
  // A reference into the caller's vector, so a Call is only valid inside buildCall.
  const std::vector<int>& argPos;
  const Environment* env;

  Type t(size_t i) const { return args[i]->type; }
  // Throws at the position of argument i, so the message points at the offending argument rather
  // than at the function name.
  [[noreturn]] void mismatch(size_t i) const {
    throw Fault{argPos[i], "tipos incompatibles en " + std::string(name)};
  }
};

// IIF: evaluates only the branch it takes.
struct IifNode final : Node {
  // The condition is evaluated on every call, and only the chosen branch runs. A fault in the
  // untaken branch is therefore never raised.
  const Node& pick(const Ctx& c) const { return args[0]->log(c) ? *args[1] : *args[2]; }
  double num(const Ctx& c) const override { return pick(c).num(c); }
  bool log(const Ctx& c) const override { return pick(c).log(c); }
  Date date(const Ctx& c) const override { return pick(c).date(c); }
  void str(const Ctx& c, std::string& out) const override { pick(c).str(c, out); }
};

// MAX and MIN of texts: the winner is found on the scratch buffer, then written again into
// `out`, which may be that same buffer.
struct TextExtremeNode final : Node {
  bool max = true;
  // The comparison sits in its own block so that TwoTexts is gone before the winner is written;
  // `out` may be the scratch it used. On a tie both MAX and MIN pick the first argument. The
  // winner is evaluated twice, once to compare and once to write.
  void str(const Ctx& c, std::string& out) const override {
    bool first;
    {
      TwoTexts t(c, *args[0], *args[1]);
      const int cmp = text::compareSpanish(t.a, t.b);
      first = max ? cmp >= 0 : cmp <= 0;
    }
    (first ? args[0] : args[1])->str(c, out);
  }
};

using Builder = NodeP (*)(Call&);

// sig: one letter per argument, C N D L or * (any); lower case = optional; a trailing '+'
// repeats the last one.
struct Builtin {
  const char* name;
  // buildCall counts and type-checks the arguments from this string before `build` runs.
  const char* sig;
  Builder build;
};

// The signature already requires a logical condition. Both branches must share a type, which
// becomes the node's type, and a mismatch is reported at the third argument.
NodeP buildIif(Call& k) {
  if (k.t(1) != k.t(2)) k.mismatch(2);
  auto n = std::make_unique<IifNode>();
  n->type = k.t(1);
  n->pos = k.pos;
  n->args = std::move(k.args);
  return n;
}

// Numbers and dates pick with std::max or std::min. Texts need TextExtremeNode because a text is
// appended rather than returned. Logicals fall through to a mismatch at the first argument.
NodeP buildExtreme(Call& k, bool max) {
  const Type t = k.t(0);
  if (k.t(1) != t) k.mismatch(1);
  if (t == Type::Num) {
    if (max) return numNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) { return std::max(a[0]->num(c), a[1]->num(c)); });
    return numNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) { return std::min(a[0]->num(c), a[1]->num(c)); });
  }
  if (t == Type::Date) {
    if (max) return dateNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) { return std::max(a[0]->date(c), a[1]->date(c)); });
    return dateNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) { return std::min(a[0]->date(c), a[1]->date(c)); });
  }
  if (t == Type::Char) {
    auto n = std::make_unique<TextExtremeNode>();
    n->type = Type::Char;
    n->pos = k.pos;
    n->max = max;
    n->args = std::move(k.args);
    return n;
  }
  // mismatch is [[noreturn]], so no value is returned after it.
  k.mismatch(0);
}

NodeP buildPad(Call& k, int side) {  // side: -1 left, 0 centre, 1 right
  // Only logicals are refused; texts, numbers and dates are turned into text by appendAsText.
  if (k.t(0) == Type::Logical) k.mismatch(0);
  const int pos = k.pos;
  auto pad = [pos](const Ctx& c, const Args& a, std::string& out, int where) {
    // The width is truncated and floored at zero, then checked against kMaxText before it becomes
    // a size_t.
    const double want = std::max(0.0, std::trunc(a[1]->num(c)));
    checkLength(pos, want);
    const size_t width = static_cast<size_t>(want);
    char fill = ' ';
    // The fill is the first byte of the optional third argument. An empty fill text keeps the
    // space.
    if (a.size() > 2) {
      ScratchMark m(*c.scratch);
      a[2]->str(c, *c.scratch);
      if (c.scratch->size() > m.base()) fill = (*c.scratch)[m.base()];
    }
    const size_t from = out.size();
    appendAsText(c, *a[0], out);
    const size_t len = out.size() - from;
    // A value longer than the width is cut at the right whichever side pads it: PADL("ABCDEF", 3)
    // gives "ABC".
    if (len >= width) {
      out.resize(from + width);
      return;
    }
    const size_t gap = width - len;
    // Centring puts the smaller half first. PADC("AB", 7) has a gap of 5, so 2 fills go before and
    // 3 after: "  AB   ".
    const size_t before = where < 0 ? gap : where == 0 ? gap / 2 : 0;
    // Inserts at `from`, not at 0, because `out` may already hold earlier text of the same
    // expression.
    out.insert(from, before, fill);
    out.append(gap - before, fill);
  };
  // The side is fixed by which lambda is built, so nothing about it is decided per record.
  if (side < 0) return strNode(pos, std::move(k.args), [pad](const Ctx& c, const Args& a, std::string& out) { pad(c, a, out, -1); });
  if (side == 0) return strNode(pos, std::move(k.args), [pad](const Ctx& c, const Args& a, std::string& out) { pad(c, a, out, 0); });
  return strNode(pos, std::move(k.args), [pad](const Ctx& c, const Args& a, std::string& out) { pad(c, a, out, 1); });
}

// The length defaults to 10 and the decimals to 0. Decimals are clamped to 0..18, the same range
// appendStr accepts.
void strArgs(const Ctx& c, const Args& a, double& n, int& len, int& dec) {
  n = a[0]->num(c);
  len = a.size() > 1 ? whole(a[1]->num(c)) : 10;
  dec = a.size() > 2 ? std::clamp(whole(a[2]->num(c)), 0, 18) : 0;
}

NodeP buildStr(Call& k) {
  const int pos = k.pos;
  return strNode(pos, std::move(k.args), [pos](const Ctx& c, const Args& a, std::string& out) {
    double n;
    int len, dec;
    strArgs(c, a, n, len, dec);
    checkLength(pos, len);
    appendStr(out, n, len, dec);
  });
}

// STRZERO(-5, 4): appendStr writes "  -5", the blanks become "00-5", then the '-' found at index 2
// turns into '0' and the first byte into '-', giving "-005".
NodeP buildStrZero(Call& k) {
  const int pos = k.pos;
  return strNode(pos, std::move(k.args), [pos](const Ctx& c, const Args& a, std::string& out) {
    double n;
    int len, dec;
    strArgs(c, a, n, len, dec);
    checkLength(pos, len);
    const size_t from = out.size();
    appendStr(out, n, len, dec);
    // Nothing is changed when the length is zero or less (nothing was written) or when the number
    // overflowed into stars.
    if (out.size() == from || out[from] == '*') return;
    for (size_t i = from; i < out.size(); ++i) {
      if (out[i] == ' ') out[i] = '0';
    }
    const size_t minus = out.find('-', from);
    if (minus != std::string::npos) {
      out[minus] = '0';
      out[from] = '-';
    }
  });
}

NodeP buildDescend(Call& k) {
  switch (k.t(0)) {
    case Type::Char: {
      // Each byte c becomes (256 - c) mod 256, so a plain byte order of the results is the
      // reverse of the originals' (a prefix aside). Index keys do not use these bytes: they
      // collate what DESCEND wraps and invert that (Expression::keyParts).
      NodeP n = strNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a, std::string& out) {
        const size_t from = out.size();
        a[0]->str(c, out);
        for (size_t i = from; i < out.size(); ++i) {
          out[i] = static_cast<char>((256 - static_cast<unsigned char>(out[i])) & 0xFF);
        }
      });
      // The flag marks this node as a DESCEND of text, the case that the header's key-part rules
      // treat specially.
      n->descendText = true;
      return n;
    }
    case Type::Num:
      return numNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) { return -a[0]->num(c); });
    case Type::Date:
      // A date descends as its negated Julian day, so the result here is a Num, not a Date.
      return numNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) { return -double(a[0]->date(c).julian()); });
    case Type::Logical:
      return logNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) { return !a[0]->log(c); });
    case Type::Nil: break;
  }
  k.mismatch(0);
}

NodeP buildEmpty(Call& k) {
  switch (k.t(0)) {
    case Type::Char:
      return logNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) {
        ScratchMark m(*c.scratch);
        a[0]->str(c, *c.scratch);
        // The text is true when every byte is blank; a zero-length text is also true, since all_of
        // over an empty range holds.
        return std::all_of(c.scratch->begin() + static_cast<std::ptrdiff_t>(m.base()), c.scratch->end(), isBlank);
      });
    case Type::Num:
      return logNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) { return a[0]->num(c) == 0; });
    case Type::Date:
      return logNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) { return a[0]->date(c).isEmpty(); });
    case Type::Logical:
      return logNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) { return !a[0]->log(c); });
    case Type::Nil: break;
  }
  k.mismatch(0);
}

// Both bounds must have the first argument's type. The test is inclusive at both ends, using
// compareNodes.
NodeP buildBetween(Call& k) {
  for (size_t i = 1; i < k.args.size(); ++i) {
    if (k.t(i) != k.t(0)) k.mismatch(i);
  }
  return logNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) {
    return compareNodes(c, *a[0], *a[1]) >= 0 && compareNodes(c, *a[0], *a[2]) <= 0;
  });
}

// The signature requires at least two arguments, all of the first one's type. The search stops at
// the first equal value.
NodeP buildInlist(Call& k) {
  for (size_t i = 1; i < k.args.size(); ++i) {
    if (k.t(i) != k.t(0)) k.mismatch(i);
  }
  return logNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) {
    for (size_t i = 1; i < a.size(); ++i) {
      if (equalNodes(c, *a[0], *a[i])) return true;
    }
    return false;
  });
}

// Text functions that rewrite their argument's bytes where they were appended.
template <class F>
NodeP textInPlace(Call& k, F f) {
  return strNode(k.pos, std::move(k.args), [f](const Ctx& c, const Args& a, std::string& out) {
    const size_t from = out.size();
    a[0]->str(c, out);
    f(out, from);
  });
}

// Only spaces are removed, never tabs, and never below `from`.
void trimRight(std::string& s, size_t from) {
  size_t end = s.size();
  while (end > from && s[end - 1] == ' ') --end;
  s.resize(end);
}
void trimLeft(std::string& s, size_t from) {
  size_t i = from;
  while (i < s.size() && s[i] == ' ') ++i;
  s.erase(from, i - from);
}

// UPPER and LOWER run on every key of an index build: a table lookup per byte, filled once.
struct CaseTables {
  char upper[256];
  char lower[256];
  // A function-local static, so the tables are filled once on first use, from the same upper1252
  // and lower1252 mapping for each of the 256 bytes.
  CaseTables() {
    for (int c = 0; c < 256; ++c) {
      upper[c] = static_cast<char>(text::upper1252(static_cast<uint8_t>(c)));
      lower[c] = static_cast<char>(text::lower1252(static_cast<uint8_t>(c)));
    }
  }
};
const CaseTables& caseTables() {
  static const CaseTables tables;
  return tables;
}
// The cast to unsigned char keeps bytes of 128 and above from becoming negative indexes.
void mapBytes(std::string& s, size_t from, const char (&table)[256]) {
  for (size_t i = from; i < s.size(); ++i) s[i] = table[static_cast<unsigned char>(s[i])];
}

// A number from a Char argument, read on the scratch buffer.
template <class F>
NodeP numOfText(Call& k, F f) {
  // The argument is written after the scratch mark, and substr(m.base()) views only those bytes.
  // `f` reads them before the mark goes out of scope.
  return numNode(k.pos, std::move(k.args), [f](const Ctx& c, const Args& a) {
    ScratchMark m(*c.scratch);
    a[0]->str(c, *c.scratch);
    return f(std::string_view(*c.scratch).substr(m.base()));
  });
}

template <class F>
NodeP numOfNum(Call& k, F f) {
  return numNode(k.pos, std::move(k.args), [f](const Ctx& c, const Args& a) { return f(a[0]->num(c)); });
}

template <class F>
NodeP numOfDate(Call& k, F f) {
  return numNode(k.pos, std::move(k.args), [f](const Ctx& c, const Args& a) {
    const Date d = a[0]->date(c);
    // An empty date gives 0 for YEAR, MONTH, DAY and DOW instead of calling into the date.
    return d.isEmpty() ? 0.0 : double(f(d));
  });
}

double roundTo(double n, int d) {
  if (d >= 0) return text::roundHalfAway(n, std::min(d, 10));
  const double p = std::pow(10.0, std::min(-d, 20));
  return text::roundHalfAway(n / p, 0) * p;
}

const Builtin kBuiltins[] = {
    // Dates
    {"DTOS", "D", [](Call& k) {
       return strNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a, std::string& out) {
         // A field's stored text is its DTOS when it reads as a date (index keys hit this).
         std::string_view raw;
         // Only an 8-byte stored text is used. One that does not read as a date gives eight
         // blanks, not its raw bytes.
         if (a[0]->dateText(c, raw) && raw.size() == 8) {
           if (Date::fromDtos(raw).isEmpty())
             out.append(8, ' ');
           else
             out += raw;
           return;
         }
         // When the engine keeps no text, the date value itself is formatted.
         out += a[0]->date(c).dtos();
       });
     }},
    {"DTOC", "D", [](Call& k) {
       return strNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a, std::string& out) { appendDtoc(out, a[0]->date(c)); });
     }},
    {"CTOD", "C", [](Call& k) {
       return dateNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) {
         ScratchMark m(*c.scratch);
         a[0]->str(c, *c.scratch);
         std::string_view s = std::string_view(*c.scratch).substr(m.base());
         while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
         while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
         // A blank text gives the empty date without trying to parse.
         if (s.empty()) return Date{};
         // The bytes are handed to Date::parse as Latin-1; text that does not parse gives the
         // empty date rather than an error.
         const std::optional<Date> d = Date::parse(QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())));
         return d ? *d : Date{};
       });
     }},
    {"STOD", "C", [](Call& k) {
       return dateNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) {
         ScratchMark m(*c.scratch);
         a[0]->str(c, *c.scratch);
         // The text is passed untrimmed to fromDtos.
         return Date::fromDtos(std::string_view(*c.scratch).substr(m.base()));
       });
     }},
    {"DATE", "", [](Call& k) {
       // The environment is captured at compile time; without one, the system date is read on each
       // evaluation.
       const Environment* env = k.env;
       return dateNode(k.pos, std::move(k.args), [env](const Ctx&, const Args&) {
         if (env) return env->today();
         const QDate d = QDate::currentDate();
         return Date::fromYmd(d.year(), d.month(), d.day());
       }, false);
     }},
    {"YEAR", "D", [](Call& k) { return numOfDate(k, [](Date d) { return d.year(); }); }},
    {"MONTH", "D", [](Call& k) { return numOfDate(k, [](Date d) { return d.month(); }); }},
    {"DAY", "D", [](Call& k) { return numOfDate(k, [](Date d) { return d.day(); }); }},
    // 1 = Sunday ... 7 = Saturday
    {"DOW", "D", [](Call& k) { return numOfDate(k, [](Date d) { return d.dayOfWeek() % 7 + 1; }); }},
    {"GOMONTH", "DN", [](Call& k) {
       return dateNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) {
         const Date d = a[0]->date(c);
         // The month count is clamped to ±120000 before addMonths, and an empty date stays empty.
         const int n = std::clamp(whole(a[1]->num(c)), -120000, 120000);
         return d.isEmpty() ? d : d.addMonths(n);
       });
     }},
    // Text
    {"UPPER", "C", [](Call& k) {
       return textInPlace(k, [](std::string& s, size_t from) { mapBytes(s, from, caseTables().upper); });
     }},
    {"LOWER", "C", [](Call& k) {
       return textInPlace(k, [](std::string& s, size_t from) { mapBytes(s, from, caseTables().lower); });
     }},
    {"TRIM", "C", [](Call& k) { return textInPlace(k, trimRight); }},
    {"RTRIM", "C", [](Call& k) { return textInPlace(k, trimRight); }},
    {"LTRIM", "C", [](Call& k) { return textInPlace(k, trimLeft); }},
    {"ALLTRIM", "C", [](Call& k) {
       return textInPlace(k, [](std::string& s, size_t from) { trimRight(s, from); trimLeft(s, from); });
     }},
    {"LEFT", "CN", [](Call& k) {
       return strNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a, std::string& out) {
         const int n = whole(a[1]->num(c));
         const size_t from = out.size();
         a[0]->str(c, out);
         // A negative count keeps nothing, and a count past the end keeps the whole text.
         out.resize(from + std::min(out.size() - from, static_cast<size_t>(std::max(n, 0))));
       });
     }},
    {"RIGHT", "CN", [](Call& k) {
       return strNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a, std::string& out) {
         const int n = whole(a[1]->num(c));
         const size_t from = out.size();
         a[0]->str(c, out);
         const size_t len = out.size() - from;
         const size_t keep = std::min(len, static_cast<size_t>(std::max(n, 0)));
         // RIGHT("ABCDE", 2): len 5, keep 2, so the first 3 bytes are erased, leaving "DE".
         out.erase(from, len - keep);
       });
     }},
    {"SUBSTR", "CNn", [](Call& k) {
       return strNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a, std::string& out) {
         int start = whole(a[1]->num(c));
         const bool counted = a.size() > 2;
         const int count = counted ? whole(a[2]->num(c)) : 0;
         const size_t from = out.size();
         a[0]->str(c, out);
         const long len = static_cast<long>(out.size() - from);
         // 0 reads as 1; a negative start counts from the end.
         long first = start > 0 ? start - 1L : start == 0 ? 0L : std::max(0L, len + start);
         // A start past the end, or a given count of zero or less, yields an empty text.
         if (first >= len || (counted && count <= 0)) {
           out.resize(from);
           return;
         }
         const long n = counted ? std::min<long>(count, len - first) : len - first;
         out.erase(from, static_cast<size_t>(first));
         out.resize(from + static_cast<size_t>(n));
       });
     }},
    {"LEN", "C", [](Call& k) { return numOfText(k, [](std::string_view s) { return double(s.size()); }); }},
    {"VAL", "C", [](Call& k) { return numOfText(k, parseVal); }},
    {"ASC", "C", [](Call& k) {
       // An empty text gives 0. The first byte is read unsigned, so bytes above 127 give 128..255.
       return numOfText(k, [](std::string_view s) { return s.empty() ? 0.0 : double(static_cast<unsigned char>(s[0])); });
     }},
    {"CHR", "N", [](Call& k) {
       return strNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a, std::string& out) {
         // The code wraps in both directions: CHR(-1) is byte 255 and CHR(300) is byte 44.
         out += static_cast<char>(((whole(a[0]->num(c)) % 256) + 256) % 256);
       });
     }},
    {"AT", "CC", [](Call& k) {
       return numNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) {
         // The first argument is searched for in the second. The result is 1-based, with 0 for not
         // found or an empty search text.
         TwoTexts t(c, *a[0], *a[1]);
         if (t.a.empty()) return 0.0;
         const size_t at = t.b.find(t.a);
         return at == std::string_view::npos ? 0.0 : double(at + 1);
       });
     }},
    {"SPACE", "N", [](Call& k) {
       const int pos = k.pos;
       return strNode(pos, std::move(k.args), [pos](const Ctx& c, const Args& a, std::string& out) {
         const double n = std::max(0.0, std::trunc(a[0]->num(c)));
         checkLength(pos, n);
         out.append(static_cast<size_t>(n), ' ');
       });
     }},
    {"REPLICATE", "CN", [](Call& k) {
       const int pos = k.pos;
       return strNode(pos, std::move(k.args), [pos](const Ctx& c, const Args& a, std::string& out) {
         const double times = std::max(0.0, std::trunc(a[1]->num(c)));
         const size_t from = out.size();
         a[0]->str(c, out);
         const size_t len = out.size() - from;
         if (times == 0 || len == 0) {
           out.resize(from);
           return;
         }
         // The total size is checked before any copy is made.
         checkLength(pos, times * double(len));
         // Starts at 1 because one copy is already in place; each pass appends the first copy from
         // `out` itself.
         for (size_t i = 1; i < static_cast<size_t>(times); ++i) out.append(out, from, len);
       });
     }},
    {"PADL", "*Nc", [](Call& k) { return buildPad(k, -1); }},
    {"PADR", "*Nc", [](Call& k) { return buildPad(k, 1); }},
    {"PADC", "*Nc", [](Call& k) { return buildPad(k, 0); }},
    {"STR", "Nnn", buildStr},
    {"STRZERO", "Nnn", buildStrZero},
    // Numbers
    {"ABS", "N", [](Call& k) { return numOfNum(k, [](double x) { return std::fabs(x); }); }},
    {"INT", "N", [](Call& k) { return numOfNum(k, [](double x) { return std::trunc(x); }); }},
    {"CEILING", "N", [](Call& k) { return numOfNum(k, [](double x) { return std::ceil(x); }); }},
    {"FLOOR", "N", [](Call& k) { return numOfNum(k, [](double x) { return std::floor(x); }); }},
    {"SQRT", "N", [](Call& k) { return numOfNum(k, [](double x) { return x > 0 ? std::sqrt(x) : 0.0; }); }},
    {"ROUND", "NN", [](Call& k) {
       return numNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) {
         // The place count is clamped to ±20.
         return roundTo(a[0]->num(c), std::clamp(whole(a[1]->num(c)), -20, 20));
       });
     }},
    {"MOD", "NN", [](Call& k) {
       return numNode(k.pos, std::move(k.args), [](const Ctx& c, const Args& a) {
         const double x = a[0]->num(c), y = a[1]->num(c);
         // The result takes the divisor's sign. MOD(-7, 3) is -7 - 3 * floor(-2.33) = 2, and
         // MOD(7, -3) is -2. A divisor of 0 gives 0.
         return y == 0 ? 0.0 : x - y * std::floor(x / y);
       });
     }},
    {"MAX", "**", [](Call& k) { return buildExtreme(k, true); }},
    {"MIN", "**", [](Call& k) { return buildExtreme(k, false); }},
    // Any type
    {"IIF", "L**", buildIif},
    {"EMPTY", "*", buildEmpty},
    {"DESCEND", "*", buildDescend},
    {"BETWEEN", "***", buildBetween},
    {"INLIST", "**+", buildInlist},
    // The record
    {"DELETED", "", [](Call& k) {
       // With no record, DELETED() is false and RECNO() is 0.
       return logNode(k.pos, std::move(k.args), [](const Ctx& c, const Args&) { return c.record && c.record->deleted(); }, false);
     }},
    {"RECNO", "", [](Call& k) {
       return numNode(k.pos, std::move(k.args), [](const Ctx& c, const Args&) { return c.record ? double(c.record->recno()) : 0.0; }, false);
     }},
};

// Exact name, or (as xBase allows) the first four or more letters of exactly one name.
const Builtin* findBuiltin(std::string_view name) {
  const Builtin* prefix = nullptr;
  int prefixes = 0;
  for (const Builtin& b : kBuiltins) {
    const std::string_view full(b.name);
    if (full == name) return &b;
    // Prefixes need at least four letters, so "SUBS" finds SUBSTR. An exact name returns at once,
    // even after prefixes were counted.
    if (name.size() >= 4 && full.substr(0, name.size()) == name) {
      prefix = &b;
      ++prefixes;
    }
  }
  // A prefix that two or more names share finds nothing.
  return prefixes == 1 ? prefix : nullptr;
}

// '*' and any other letter map to Nil, which buildCall treats as "any type".
Type typeOfSig(char s) {
  switch (s) {
    case 'C': case 'c': return Type::Char;
    case 'N': case 'n': return Type::Num;
    case 'D': case 'd': return Type::Date;
    case 'L': case 'l': return Type::Logical;
    default: return Type::Nil;
  }
}

}  // namespace

NodeP buildCall(std::string_view name, int pos, Args args, const std::vector<int>& argPos,
                const Environment* env) {
  const Builtin* b = findBuiltin(name);
  if (!b) throw Fault{pos, "función desconocida " + std::string(name)};
  const std::string_view sig(b->sig);
  // A trailing '+' lifts the upper limit on arguments. "CNn" requires 2 and allows 3; "**+"
  // requires 2 with no limit.
  const bool repeats = !sig.empty() && sig.back() == '+';
  const std::string_view fixed = repeats ? sig.substr(0, sig.size() - 1) : sig;
  size_t required = 0;
  for (char s : fixed) {
    if (s == '*' || (s >= 'A' && s <= 'Z')) ++required;
  }
  // An empty signature refuses any argument here. So the loop below never reads fixed[fixed.size()
  // - 1] with `fixed` empty.
  if (args.size() < required || (!repeats && args.size() > fixed.size())) {
    throw Fault{pos, "número de argumentos incorrecto en " + std::string(b->name)};
  }
  Call k{b->name, pos, std::move(args), argPos, env};
  for (size_t i = 0; i < k.args.size(); ++i) {
    // Arguments past the fixed letters reuse the last one, so every INLIST argument after the
    // first checks against '*'.
    const char s = fixed[std::min(i, fixed.size() - 1)];
    const Type want = typeOfSig(s);
    if (want != Type::Nil && k.t(i) != want) {
      throw Fault{argPos[i], "tipos incompatibles en " + std::string(b->name) + " (se esperaba un valor " +
                                 typeName(want) + ")"};
    }
  }
  return b->build(k);
}

void appendStr(std::string& out, double n, int len, int dec) {
  // A length of zero or less appends nothing at all.
  if (len <= 0) return;
  dec = std::clamp(dec, 0, 18);
  // Above 10 decimals there is no pre-rounding; to_chars rounds to `dec` places itself. A zero
  // result prints as 0.0 so that no "-" appears.
  const double r = dec <= 10 ? text::roundHalfAway(n, dec) : n;
  char buf[400];
  std::to_chars_result res{buf, std::errc::value_too_large};
  if (std::isfinite(r)) res = std::to_chars(buf, buf + sizeof buf, r == 0 ? 0.0 : r, std::chars_format::fixed, dec);
  const size_t w = static_cast<size_t>(res.ptr - buf);
  // Too wide for `len`, the field is all stars: 123.456 with length 5 and 2 decimals gives
  // "123.46", 6 bytes, so "*****".
  if (res.ec != std::errc{} || w > static_cast<size_t>(len)) {
    out.append(static_cast<size_t>(len), '*');
    return;
  }
  // Right-aligned: 3.14159 with length 6 and 2 decimals gives "  3.14".
  out.append(static_cast<size_t>(len) - w, ' ');
  out.append(buf, w);
}

}  // namespace platform::expr::detail
