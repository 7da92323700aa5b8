/*
 * Runs the desk calculator as exact decimal arithmetic on text. Each operand is parsed into a
 * CalcuNumber (128-bit units with a decimal scale), combined by calcuEvaluate and written back as
 * text by calcuText. Calcu keeps one CalcuState whose display, operand, accumulator, pending and
 * last strings the buttons read and rewrite. OPERA folds any waiting operation into the
 * accumulator before storing the new one, and IGUAL applies it or repeats the last one. Currency
 * changes and the two lines convert through the fixed rate, and calcuState hands out the one
 * instance for the run.
 */
#include "ui/calcu_logic.h"

#include "platform/text/picture.h"

namespace ui {

namespace {

// Numbers longer than this many digits are not worked with: products of two of them still fit
// the 128-bit units with room to spare.
constexpr int kMaxDigits = 18;
// The display picture holds eleven integer digits.
constexpr int kMaxIntegerDigits = 11;
const QString kLinePicture = QStringLiteral("@E 99,999,999,999.99");

// Multiplies up from 1, so n of 0 or less gives 1.
CalcuInt pow10(int n) {
  CalcuInt p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

CalcuInt abs128(CalcuInt v) { return v < 0 ? -v : v; }

// a / b rounded half away from zero.
CalcuInt divideRounded(CalcuInt a, CalcuInt b) {
  const bool negative = (a < 0) != (b < 0);
  // The sign is worked out apart and the division is done on magnitudes. Adding half the divisor
  // before truncating rounds halves away from zero: 5/2 gives (10+2)/4 = 3, -5/2 gives -3, and
  // 10/3 gives 23/6 = 3.
  const CalcuInt q = (2 * abs128(a) + abs128(b)) / (2 * abs128(b));
  return negative ? -q : q;
}

CalcuNumber rescale(const CalcuNumber& n, int scale) {
  // Raising the scale multiplies exactly: {125,2} (1.25) at scale 3 is {1250,3}. Lowering it
  // divides with rounding, so {125,2} at scale 1 is {13,1}, 1.3.
  if (scale >= n.scale) return {n.units * pow10(scale - n.scale), scale};
  return {divideRounded(n.units, pow10(n.scale - scale)), scale};
}

// The peseta rate as a decimal: 166.386.
const CalcuNumber kRate{166386, 3};

std::optional<CalcuNumber> multiply(const CalcuNumber& a, const CalcuNumber& b) {
  CalcuInt units = 0;
  // The product's scale is the sum of both scales: 1.5 × 2.25 is {15,1}×{225,2} = {3375,3}, 3.375.
  // A product that overflows 128 bits gives nullopt rather than a wrapped value.
  if (__builtin_mul_overflow(a.units, b.units, &units)) return std::nullopt;
  return CalcuNumber{units, a.scale + b.scale};
}

// A quotient: two decimals, half away from zero; 0 for a zero divisor.
std::optional<CalcuNumber> divide(const CalcuNumber& a, const CalcuNumber& b) {
  // Scale 2 keeps the zero in the quotient's form, so calcuText shows it as "0.00".
  if (b.units == 0) return CalcuNumber{0, 2};
  // (A / 10^sa) / (B / 10^sb) * 100 = A * 10^(sb + 2) / (B * 10^sa)
  CalcuInt num = 0, den = 0;
  if (__builtin_mul_overflow(a.units, pow10(b.scale + 2), &num)) return std::nullopt;
  if (__builtin_mul_overflow(b.units, pow10(a.scale), &den)) return std::nullopt;
  // 10 / 3 traces as num = 10 × 10^2 = 1000 and den = 3 × 10^0 = 3, giving 333 at scale 2, which
  // is 3.33.
  return CalcuNumber{divideRounded(num, den), 2};
}

double toDouble(const CalcuNumber& n) {
  const CalcuNumber cents = rescale(n, 2);
  // Rounds to cents first, so the double carries only the two decimals the line picture shows; the
  // units pass through long long on the way.
  return static_cast<double>(static_cast<long long>(cents.units)) / 100.0;
}

QString line(const CalcuNumber& n) {
  // Parsed on first use and kept for the rest of the run.
  static const auto picture = platform::text::Picture::parse(kLinePicture, 'N');
  return picture.display(platform::expr::Value::ofNum(toDouble(n)));
}

// A result the display can show: eleven integer digits at most, as typing allows. Past them
// the lines' figures would no longer hold it.
bool fitsDisplay(const CalcuNumber& n) { return abs128(n.units) / pow10(n.scale) < pow10(kMaxIntegerDigits); }

// A text that does not parse reads as 0 here, so the conversions and lines always have a number to
// work on.
CalcuNumber valueOf(const QString& text) { return parseCalcuNumber(text).value_or(CalcuNumber{}); }

}  // namespace

// Counts every character after the first point: "12.50" gives 2, while "12" and "12." both give
// -1.
int DECIMALES(const QString& text) {
  const QString t = text.trimmed();
  const int point = t.indexOf(QLatin1Char('.'));
  if (point < 0 || point == t.size() - 1) return -1;
  return static_cast<int>(t.size()) - point - 1;
}

std::optional<CalcuNumber> parseCalcuNumber(const QString& text) {
  QString t = text.trimmed();
  bool negative = false;
  if (t.startsWith(QLatin1Char('-'))) {
    negative = true;
    t.remove(0, 1);
  }
  // A text ending in a point is that number with ".0".
  if (t.endsWith(QLatin1Char('.'))) t += QLatin1Char('0');
  // n starts at {0,0}, so a blank text or a lone "-" parses to 0.
  CalcuNumber n;
  bool seenPoint = false;
  int digits = 0;
  for (const QChar c : t) {
    if (c == QLatin1Char('.')) {
      if (seenPoint) return std::nullopt;
      seenPoint = true;
      continue;
    }
    // isDigit also accepts other scripts' digits; the bound on '9' keeps to ASCII 0-9, so the
    // subtraction below yields 0-9.
    if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
    // Integer and decimal digits count together, leading zeros included, so a 19-digit text is
    // refused whatever its value.
    if (++digits > kMaxDigits) return std::nullopt;
    n.units = n.units * 10 + (c.unicode() - '0');
    // Each digit after the point raises the scale, so "-12.50" becomes units -1250 at scale 2 and
    // keeps its trailing zero.
    if (seenPoint) ++n.scale;
  }
  if (negative) n.units = -n.units;
  return n;
}

QString calcuText(const CalcuNumber& n) {
  CalcuInt v = abs128(n.units);
  QString digits;
  do {
    // Digits come out least significant first; the do-while makes zero give "0".
    digits.prepend(QChar(static_cast<char>('0' + static_cast<int>(v % 10))));
    v /= 10;
  } while (v > 0);
  while (digits.size() <= n.scale) digits.prepend(QLatin1Char('0'));
  // The padding above leaves at least one digit before the point: {5,2} becomes "005" and then
  // "0.05".
  if (n.scale > 0) digits.insert(digits.size() - n.scale, QLatin1Char('.'));
  if (n.units < 0) digits.prepend(QLatin1Char('-'));
  return digits;
}

std::optional<QString> calcuEvaluate(const QString& left, QChar op, const QString& right) {
  const auto a = parseCalcuNumber(left);
  const auto b = parseCalcuNumber(right);
  // Either text failing to parse refuses the whole operation before anything is computed.
  if (!a || !b) return std::nullopt;
  std::optional<CalcuNumber> r;
  switch (op.unicode()) {
    case '+':
    case '-': {
      // Sums align both operands to the larger scale: 1.5 + 2.25 works on 150 + 225 at scale 2 and
      // gives "3.75".
      const int scale = std::max(a->scale, b->scale);
      const CalcuNumber x = rescale(*a, scale), y = rescale(*b, scale);
      r = CalcuNumber{op == QLatin1Char('+') ? x.units + y.units : x.units - y.units, scale};
      break;
    }
    // Products keep the sum of the scales, so decimals grow: 1.25 * 1.25 gives "1.5625".
    case '*':
      r = multiply(*a, *b);
      break;
    case '/':
      r = divide(*a, *b);
      break;
    default:  // no operation: the left side stands
      r = a;
  }
  // Overflow and a result too large for the display are refused alike; OPERA and IGUAL then return
  // false.
  if (!r || !fitsDisplay(*r)) return std::nullopt;
  return calcuText(*r);
}

void Calcu::reset() {
  const int mode = s_.percentMode;
  const QString percent = s_.percent;
  // Replacing the whole state resets currency to euros and every text to "0"; the two percentage
  // fields saved above are put back afterwards.
  s_ = CalcuState{};
  s_.percentMode = mode;
  s_.percent = percent;
}

bool Calcu::DISPLAY(QChar c) {
  // The first key after an operator or "=" starts a fresh number: display and operand become "0"
  // before the key is added.
  if (s_.newNumber) {
    s_.display = s_.operand = QStringLiteral("0");
    s_.newNumber = false;
  }
  QString candidate = s_.display;
  if (c != QLatin1Char('.') && (candidate == QLatin1String("0") || candidate == QLatin1String("-0")))
    candidate.chop(1);  // the digit takes the place of a lone zero
  candidate += c;
  // Pesetas take no decimals and euros two. In pesetas a point is accepted, because DECIMALES is
  // -1 while the point is last, but the digit after it is refused. In euros, a third decimal such
  // as "1.255" is refused.
  const int allowed = s_.currency == kCalcuPesetas ? 0 : 2;
  if (DECIMALES(candidate) > allowed) return false;
  if (candidate.count(QLatin1Char('.')) > 1) return false;
  const QString integer = candidate.section(QLatin1Char('.'), 0, 0).remove(QLatin1Char('-'));
  // The sign is removed before counting, so "-" does not use one of the eleven integer digits.
  if (integer.size() > kMaxIntegerDigits) return false;
  s_.display = candidate;
  // The operand follows the display, so the next OPERA or IGUAL works on what was typed.
  s_.operand = s_.display;
  return true;
}

bool Calcu::OPERA(const QString& op) {
  // When an operator other than "=" is already waiting, it is applied now. For example, 2 + 3 *
  // makes the accumulator 5 before * is stored, and the result shows on the display.
  if (!s_.pending.isEmpty() && s_.pending != QLatin1String("=")) {
    const auto r = calcuEvaluate(s_.accumulator, s_.pending.at(0), s_.operand);
    if (!r) return false;
    s_.accumulator = *r;
    s_.display = *r;
  } else if (s_.pending.isEmpty()) {
    s_.accumulator = s_.display;
  }
  // last takes the entry that was pending, which IGUAL reuses while pending is "=".
  s_.last = s_.pending;
  s_.pending = op;
  s_.newNumber = true;
  return true;
}

bool Calcu::IGUAL() {
  // With nothing pending, "=" only ends the number being typed.
  if (s_.pending.isEmpty()) {
    s_.newNumber = true;
    return true;
  }
  // The stored texts are written in full, so "12." becomes "12.0" in the state itself.
  if (s_.accumulator.endsWith(QLatin1Char('.'))) s_.accumulator += QLatin1Char('0');
  if (s_.operand.endsWith(QLatin1Char('.'))) s_.operand += QLatin1Char('0');
  // A repeated "=" applies last again with the same operand. 2 + 3 = gives 5 (last becomes "+",
  // pending "="), and a second = gives 5 + 3 = 8.
  if (s_.pending == QLatin1String("=")) {
    // With no last operation, the null QChar falls to the default case and the accumulator stands.
    const QChar op = s_.last.isEmpty() ? QChar() : s_.last.at(0);
    const auto r = calcuEvaluate(s_.accumulator, op, s_.operand);
    if (!r) return false;
    s_.accumulator = *r;
  } else {
    const auto r = calcuEvaluate(s_.accumulator, s_.pending.at(0), s_.operand);
    if (!r) return false;
    s_.accumulator = *r;
    s_.last = s_.pending;
    s_.pending = QStringLiteral("=");
  }
  s_.display = s_.accumulator;
  s_.newNumber = true;
  return true;
}

bool Calcu::SIGNO() {
  auto n = parseCalcuNumber(s_.display);
  if (!n) return false;
  // Negating through parse and calcuText rewrites the display in full form: "12." becomes "-12.0",
  // and "0" stays "0" because units 0 has no sign.
  n->units = -n->units;
  s_.display = calcuText(*n);
  s_.operand = s_.display;
  return true;
}

void Calcu::BORRAR() {
  s_.display.chop(1);
  // A point left last goes with the digit removed before it, so "12.5" becomes "12". Deleting the
  // only digit leaves an empty display, which parses as 0.
  if (s_.display.endsWith(QLatin1Char('.'))) s_.display.chop(1);
  s_.operand = s_.display;
}

void Calcu::clear() {
  // Unlike reset, clear leaves currency, newNumber and the percentage settings as they are.
  s_.display = s_.operand = s_.accumulator = QStringLiteral("0");
  s_.pending.clear();
  s_.last.clear();
}

bool Calcu::PORCIEN(int mode, const QString& percent) {
  const auto x = parseCalcuNumber(s_.display);
  const auto p = parseCalcuNumber(percent);
  // A percentage or display that is no number is refused before mode and percentage are stored.
  if (!x || !p) return false;
  s_.percentMode = mode;
  s_.percent = percent.trimmed();
  // 1 + p / 100, exactly.
  const CalcuNumber onePlus{pow10(p->scale + 2) + p->units, p->scale + 2};
  std::optional<CalcuNumber> r;
  // Mode 1 is x·p/100 to two decimals. 200 at 12.5 is {200,0}×{125,1} = {25000,1}, and dividing by
  // 100 gives "25.00".
  if (mode == 1) {
    const auto product = multiply(*x, *p);
    if (product) r = divide(*product, CalcuNumber{100, 0});
  } else if (mode == 2) {
    // p / 100 counts as a quotient (two decimals), so the product has the display's decimals + 2.
    const auto product = multiply(*x, onePlus);
    // 200 at 12.5 is 200 × {1125,3} = {225000,3}, which rescaled to scale 2 gives "225.00".
    if (product) r = rescale(*product, x->scale + 2);
  } else {
    // Any other mode divides by 1 + p/100: 225 at 12.5 gives 22,500,000 / 1125 = 20000 at scale 2,
    // "200.00".
    r = divide(*x, onePlus);
  }
  // A refused result leaves the display untouched, but the mode and percentage stored above stay.
  if (!r || !fitsDisplay(*r)) return false;
  s_.display = calcuText(*r);
  s_.operand = s_.display;
  return true;
}

void Calcu::CAMBIO(int n) {
  // An empty display (BORRAR down to nothing) skips the conversion, but the currency still
  // changes.
  if (!s_.display.isEmpty()) {
    // Converts through the rate. Towards pesetas the product is rounded to whole units, so 10
    // euros gives 1663.86, shown as "1664". Towards euros the quotient has two decimals, so 1664
    // gives "10.00". On overflow the text is kept as it was.
    const auto convert = [n](const QString& text) {
      const CalcuNumber v = valueOf(text);
      if (n == kCalcuPesetas) {
        const auto product = multiply(v, kRate);
        return product ? calcuText(rescale(*product, 0)) : text;
      }
      const auto quotient = divide(v, kRate);
      return quotient ? calcuText(*quotient) : text;
    };
    s_.display = convert(s_.display);
    s_.accumulator = convert(s_.accumulator);
  }
  s_.currency = n;
}

QString Calcu::pesetaLine() const {
  const CalcuNumber v = valueOf(s_.display);
  // The display is shown as is in its own currency and converted otherwise; an overflowing
  // conversion shows 0.
  if (s_.currency == kCalcuPesetas) return line(v);
  return line(multiply(v, kRate).value_or(CalcuNumber{}));
}

QString Calcu::euroLine() const {
  const CalcuNumber v = valueOf(s_.display);
  if (s_.currency == kCalcuEuros) return line(v);
  return line(divide(v, kRate).value_or(CalcuNumber{}));
}

Calcu& calcuState() {
  // A function-local static, built on the first call and shared by every caller.
  static Calcu calcu;
  return calcu;
}

}  // namespace ui
