/*
 * Computes the control letter of a DNI, the two control digits of Social Security numbers and the
 * missing part of a date span, with no widgets involved.
 */
#include "ui/otroscal_logic.h"

#include <cstdlib>

namespace ui {

namespace {

// Digit by digit, so that no length of number can overflow.
int modulo(const QString& digits, int m) {
  int r = 0;
  for (QChar c : digits)
    if (c.isDigit()) r = (r * 10 + c.digitValue()) % m;
  return r;
}

QString socialSecurityControl(const QString& province, const QString& number, int length) {
  const QString p = province.trimmed();
  QString n = number.trimmed();
  if (n.isEmpty()) return QStringLiteral("  ");
  // The number is padded with leading zeros to the length, or loses one extra leading zero; e.g.
  // province 28, number 1234567, length 7 gives 281234567 mod 97 = 42, shown as "42".
  if (n.size() < length)
    n = n.rightJustified(length, QLatin1Char('0'));
  else if (n.size() == length + 1 && n.front() == QLatin1Char('0'))
    n.remove(0, 1);
  return QString::number(modulo(p + n, 97)).rightJustified(2, QLatin1Char('0'));
}

}  // namespace

QString nifLetter(const QString& dni) {
  static const QString kLetters = QStringLiteral("TRWAGMYFPDXBNJZSQVHLCKE");
  const QString t = dni.trimmed();
  // Text starting with a letter gives a blank; digits stop at the first non-digit, and with none
  // the remainder is 0.
  if (t.isEmpty() || t.front().isLetter()) return QStringLiteral(" ");
  QString digits;
  for (QChar c : t) {
    if (!c.isDigit()) break;
    digits += c;
  }
  return QString(kLetters.at(modulo(digits, 23)));
}

QString nafControl(const QString& province, const QString& number) {
  return socialSecurityControl(province, number, 7);
}

QString cccControl(const QString& province, const QString& number) {
  return socialSecurityControl(province, number, 6);
}

DateSpan completeDateSpan(DateSpan s) {
  // Only when days is set and exactly one date is empty. The count is inclusive, so days 10 from
  // the 1st gives the 10th.
  if (s.days != 0 && s.first.isEmpty() != s.second.isEmpty()) {
    if (s.second.isEmpty())
      s.second = s.first.addDays(s.days - 1);
    else
      s.first = s.second.addDays(-(s.days - 1));
  }
  // With both dates set, days is always recomputed, overriding a typed count.
  if (!s.first.isEmpty() && !s.second.isEmpty())
    s.days = std::abs(s.second.julian() - s.first.julian()) + 1;
  return s;
}

}  // namespace ui
