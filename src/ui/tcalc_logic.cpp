/*
 * TCalc is a tape calculator driven by button ids: press dispatches each id to a step that either
 * edits the entry text and number or applies an operator to the running result and appends rows to
 * the tape. cUltimaop_ holds the last operation ("+", "-", "*", "/", "=", "R" after a clear, "AP"
 * and "AE" after a conversion) and decides how the next entry combines; after "=" or a conversion
 * the next digit, point, sign change or delete starts a fresh calculation. Tape values are
 * formatted by the picture engine with cPatronSalida_, or kTapePattern when that is empty.
 */
#include "ui/tcalc_logic.h"

#include <cmath>

#include "platform/core/value.h"
#include "platform/text/picture.h"
#include "platform/text/rounding.h"

namespace ui {

namespace {

// The pesetas pictures have no decimals; the tape one pads with spaces where the line one writes
// "pts".
const QString kPesetasTape = QStringLiteral("@E 999,999,999,999      ");
const QString kPesetasLine = QStringLiteral("@E 999,999,999,999 pts");
const QString kEurosLine = QStringLiteral("@E 999,999,999,999.99 €");

// Beyond this many digits a double no longer holds what was typed.
constexpr int kMaxDigits = 15;

bool isArithmetic(const QString& op) {
  return op == QLatin1String("+") || op == QLatin1String("-") || op == QLatin1String("*") || op == QLatin1String("/");
}

int digitCount(const QString& s) {
  int n = 0;
  for (QChar c : s) n += c.isDigit();
  return n;
}

// The decimal text of a number as typed: no exponent, no trailing zeros.
QString plainText(double v) {
  // Zero, including negative zero, gives "0" rather than "-0.0000000000".
  if (v == 0) return QStringLiteral("0");
  // Ten decimals, then trimmed: -12.5 gives "-12.5000000000" and then "-12.5"; 3 gives "3." and
  // then "3".
  QString s = QString::number(v, 'f', 10);
  if (s.contains(QLatin1Char('.'))) {
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  }
  return s;
}

}  // namespace

QString calcFormat(double value, const QString& picture) {
  return platform::text::Picture::parse(picture, 'N').display(platform::expr::Value::ofNum(value));
}

void TCalc::New() {
  nResult_ = 0;
  aRolloCalc_ = {{QStringLiteral("C"), QStringLiteral(" ")}};
  cUltima_.clear();
  cUltimaop_.clear();
}

// Applies the pending operator to n; with no arithmetic operator pending the result stays as it
// is, and division goes through safeDiv.
void TCalc::nCalculadigual(double n) {
  if (cUltimaop_ == QLatin1String("-")) nResult_ -= n;
  else if (cUltimaop_ == QLatin1String("+")) nResult_ += n;
  else if (cUltimaop_ == QLatin1String("*")) nResult_ *= n;
  else if (cUltimaop_ == QLatin1String("/")) nResult_ = platform::text::safeDiv(nResult_, n);
}

// Maps a typed key, upper or lower case alike, to a button id; 0 for a key with no button.
int TCalc::TCalc_Teclas(QChar key) {
  const QChar k = key.toUpper();
  if (k >= QLatin1Char('0') && k <= QLatin1Char('9')) return calc::kDigit0 + k.digitValue();
  switch (k.unicode()) {
    case '.':
    case ',':  // the point of the numeric keypad on a Spanish keyboard
      return calc::kPoint;
    case ' ': return calc::kSign;
    case '-': return calc::kSubtract;
    case '+': return calc::kAdd;
    case '*': return calc::kMultiply;
    case '/': return calc::kDivide;
    case '=': return calc::kEquals;
    case 'R': return calc::kClearAll;
    case '\b': return calc::kDeleteLast;
    case 'E': return calc::kToPesetas;
    case 'P': return calc::kToEuros;
    case 'S': return calc::kExit;
    default: return 0;
  }
}

void TCalc::beginOpening() {
  // An unset output picture falls back to kTapePattern before the window first shows the tape.
  if (cPatronSalida_.isEmpty()) cPatronSalida_ = kTapePattern;
  entryText_.clear();
  entryNumber_ = 0;
  saved_ = 0;
}

bool TCalc::press(int id) {
  // Digit ids follow kDigit0 in order, so kDigit0 + 7 types a 7.
  if (id >= calc::kDigit0 && id <= calc::kDigit0 + 9) {
    digit(id - calc::kDigit0);
    return true;
  }
  switch (id) {
    case calc::kPoint: point(); break;
    case calc::kSign: changeSign(); break;
    case calc::kSubtract: subtract(); break;
    case calc::kAdd: add(); break;
    case calc::kMultiply: multiply(); break;
    case calc::kDivide: divide(); break;
    case calc::kEquals: equals(); break;
    case calc::kToPesetas: toPesetas(); break;
    case calc::kToEuros: toEuros(); break;
    case calc::kClearAll: clearAll(); break;
    case calc::kDeleteLast: deleteLast(); break;
    // Ids without a case, kExit included, change nothing and return false.
    default: return false;
  }
  return true;
}

void TCalc::freshStart() {
  // Only after "=" or a conversion; the pushed row is a blank line on the tape between
  // calculations.
  if (cUltimaop_ != QLatin1String("=") && cUltimaop_ != QLatin1String("AP") && cUltimaop_ != QLatin1String("AE")) return;
  cUltimaop_.clear();
  nResult_ = 0;
  aRolloCalc_.push_back({QStringLiteral(" "), QStringLiteral(" ")});
}

void TCalc::setEntry(const QString& text) {
  entryText_ = text;
  bool ok = false;
  // Text that does not parse, such as the empty text, counts as 0.
  const double v = text.toDouble(&ok);
  entryNumber_ = ok ? v : 0;
}

void TCalc::digit(int d) {
  freshStart();
  const QChar c = QChar(u'0' + d);
  cUltima_ = c;
  // No leading zeros: a 0 counts only after another digit or the point.
  if (d == 0 && entryNumber_ == 0 && !entryText_.contains(QLatin1Char('.'))) return;
  // At 15 digits further digits are dropped; the point and the sign do not count towards the
  // limit.
  if (digitCount(entryText_) >= kMaxDigits) return;
  setEntry(entryText_ + c);
}

bool TCalc::pointEnabled() const {
  // Enabled only for a whole entry that has no point yet.
  return std::trunc(entryNumber_) == entryNumber_ && !entryText_.contains(QLatin1Char('.'));
}

void TCalc::point() {
  freshStart();
  cUltima_ = QStringLiteral(".");
  // A second point would make the entry unreadable.
  if (!pointEnabled()) return;
  setEntry(entryText_ + QLatin1Char('.'));
}

void TCalc::changeSign() {
  freshStart();
  cUltima_ = QStringLiteral("signo");
  // The text is rebuilt from the number, so a sign change drops a trailing point: "5." becomes
  // "-5".
  entryNumber_ = -entryNumber_;
  entryText_ = plainText(entryNumber_);
}

void TCalc::deleteLast() {
  freshStart();
  cUltima_ = QStringLiteral("CE");
  // An entry whose number is 0 has nothing deleted.
  if (entryNumber_ == 0) return;
  QString text = entryText_;
  text.chop(1);
  setEntry(text);
}

QString TCalc::onTape(double value) const {
  return calcFormat(value, cPatronSalida_.isEmpty() ? kTapePattern : cPatronSalida_);
}

// No operation yet since the start, the last clear or the last fresh start.
bool TCalc::firstOfCalculation() const { return cUltimaop_.isEmpty() || cUltimaop_ == QLatin1String("R"); }

void TCalc::endOperator() {
  entryText_.clear();
  entryNumber_ = 0;
}

void TCalc::addOrSubtract(bool minus) {
  const QString sign = minus ? QStringLiteral("-") : QStringLiteral("+");
  const double k = minus ? -1 : 1;
  // A typed number becomes the remembered operand that a later + or - with no entry repeats.
  if (entryNumber_ != 0) {
    saved_ = entryNumber_;
    aRolloCalc_.push_back({onTape(entryNumber_), sign});
  } else {
    // Pressed again without a number: the last operand once more, or the result it follows.
    nResult_ += k * saved_;
    aRolloCalc_.push_back({onTape(cUltimaop_ == QLatin1String("=") ? nResult_ : saved_), sign});
  }
  // The first number of a calculation only sets the result; a running result of 0 is a result.
  if (firstOfCalculation()) nResult_ = entryNumber_;
  else nResult_ += k * entryNumber_;
  cUltimaop_ = sign;
  endOperator();
}

void TCalc::multiplyOrDivide(bool divide) {
  const QString sign = divide ? QStringLiteral("/") : QStringLiteral("x");
  // With no entry after a nonzero result, the tape shows the result as the operand; the result
  // itself changes only for a nonzero entry.
  if (entryNumber_ == 0 && nResult_ != 0) aRolloCalc_.push_back({onTape(nResult_), sign});
  else aRolloCalc_.push_back({onTape(entryNumber_), sign});
  if (firstOfCalculation()) nResult_ = entryNumber_;
  else if (entryNumber_ != 0) nResult_ = divide ? nResult_ / entryNumber_ : nResult_ * entryNumber_;
  // The tape writes "x" while cUltimaop_ keeps "*", the form nCalculadigual and isArithmetic test.
  cUltimaop_ = divide ? QStringLiteral("/") : QStringLiteral("*");
  endOperator();
}

void TCalc::equals() {
  // A pending entry gets a blank sign after an arithmetic operator, or the last operation's text
  // otherwise, such as "AP"; the result row follows with "=".
  if (entryNumber_ != 0) aRolloCalc_.push_back({onTape(entryNumber_), isArithmetic(cUltimaop_) ? QStringLiteral(" ") : cUltimaop_});
  nCalculadigual(entryNumber_);
  aRolloCalc_.push_back({onTape(nResult_), QStringLiteral("=")});
  cUltimaop_ = QStringLiteral("=");
  // Clearing saved_ means a + or - right after "=" repeats nothing remembered.
  saved_ = 0;
  endOperator();
}

void TCalc::clearAll() {
  aRolloCalc_ = {{QStringLiteral(" "), QStringLiteral("C")}};
  nResult_ = 0;
  cUltimaop_ = QStringLiteral("R");
  // Nothing of the cleared calculations comes back with a later + or -.
  saved_ = 0;
  endOperator();
}

void TCalc::toPesetas() {
  // The entry is converted when one is typed, otherwise the result; the product is rounded half
  // away from zero to whole pesetas.
  nResult_ = platform::text::roundHalfAway((entryNumber_ != 0 ? entryNumber_ : nResult_) * kPesetasPerEuro, 0);
  aRolloCalc_.push_back({calcFormat(nResult_, kPesetasTape), QStringLiteral("pts")});
  cUltimaop_ = QStringLiteral("AP");
  endOperator();
}

void TCalc::toEuros() {
  // Rounded half away from zero to two decimals, and shown on the tape with the euro sign.
  nResult_ = platform::text::roundHalfAway((entryNumber_ != 0 ? entryNumber_ : nResult_) / kPesetasPerEuro, 2);
  aRolloCalc_.push_back({calcFormat(nResult_, kTapePattern), QStringLiteral(" €")});
  cUltimaop_ = QStringLiteral("AE");
  endOperator();
}

QString TCalc::resultLine() const {
  // After a clear the window shows a plain "0" rather than a formatted zero.
  if (cUltimaop_ == QLatin1String("R")) return QStringLiteral("0");
  if (cUltimaop_ == QLatin1String("AP")) return calcFormat(nResult_, kPesetasLine).trimmed();
  if (cUltimaop_ == QLatin1String("AE")) return calcFormat(nResult_, kEurosLine).trimmed();
  // Any other state shows the result in the tape picture, trimmed of its padding.
  return onTape(nResult_).trimmed();
}

}  // namespace ui
