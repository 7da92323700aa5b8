/*
 * Checks numeric values against fixed-width table fields and narrows edit pictures to match.
 * fitsField formats the rounded value as fixed text and measures it, pictureMaximum reads the
 * largest number a picture lets the user type, and narrowPicture strips integer digits until that
 * maximum passes fitsField. firstMisfit uses fitsField to build the refusal message before a save,
 * and xbaseVal parses text the way VAL does.
 */
#include "economics/money.h"

#include <charconv>
#include <cmath>


namespace economics {

bool fitsField(double value, int width, int decimals) {
  if (!std::isfinite(value)) return false;
  const double v = platform::text::roundHalfAway(value, decimals);
  char buf[400];
  // A negative zero left by rounding (-0.001 at two decimals) is written as 0.0, so it does not
  // cost a character for a "-" sign.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v == 0 ? 0.0 : v, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return false;
  std::string_view s(buf, static_cast<size_t>(end - buf));
  // The table writes a pure fraction without its leading zero when that makes it fit.
  if (static_cast<int>(s.size()) > width && decimals > 0 && (s.substr(0, 2) == "0." || s.substr(0, 3) == "-0."))
    return static_cast<int>(s.size()) - 1 <= width;
  return static_cast<int>(s.size()) <= width;
}

namespace {

// The picture's template: what follows "@X " functions, or the whole text.
std::pair<QString, QString> split(const QString& picture) {
  if (!picture.startsWith(QLatin1Char('@'))) return {QString(), picture};
  const int blank = picture.indexOf(QLatin1Char(' '));
  // A picture such as "@E" with no blank is all functions and has an empty template.
  if (blank < 0) return {picture, QString()};
  return {picture.left(blank + 1), picture.mid(blank + 1)};
}

}  // namespace

double pictureMaximum(const QString& picture) {
  const QString tmpl = split(picture).second;
  QString digits;
  for (QChar c : tmpl) {
    // '#' counts as a digit, and commas and other characters are dropped, so "@E 99,999.99" reads
    // as "99999.99", which is 99999.99.
    if (c == QLatin1Char('9') || c == QLatin1Char('#')) digits += QLatin1Char('9');
    else if (c == QLatin1Char('.')) digits += QLatin1Char('.');
  }
  return digits.toDouble();
}

QString narrowPicture(const QString& picture, int width, int decimals) {
  auto [functions, tmpl] = split(picture);
  while (!fitsField(pictureMaximum(functions + tmpl), width, decimals)) {
    const int first = tmpl.indexOf(QLatin1Char('9'));
    const int point = tmpl.indexOf(QLatin1Char('.'));
    // Decimal digits are never removed, so the result may still not fit. Example: "999.99" with
    // width 5 and 2 decimals gives a maximum of 999.99, which is 6 characters; dropping one '9'
    // gives "99.99", which fits.
    if (first < 0 || (point >= 0 && first > point)) break;  // only decimals left
    tmpl.remove(first, 1);
    // A group separator left in front of the number goes with its digit.
    while (!tmpl.isEmpty() && tmpl.at(0) == QLatin1Char(',')) tmpl.remove(0, 1);
  }
  return functions + tmpl;
}

double xbaseVal(const QString& text) {
  const QString t = text.trimmed();
  int i = 0;
  QString number;
  if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) number += t.at(i++);
  bool point = false;
  for (; i < t.size(); ++i) {
    const QChar c = t.at(i);
    // Only ASCII digits count; other Unicode digits that isDigit accepts end the number.
    if (c.isDigit() && c.unicode() < 128) number += c;
    else if (c == QLatin1Char('.') && !point) {
      point = true;
      number += c;
    } else break;
  }
  bool ok = false;
  const double v = number.toDouble(&ok);
  // Empty text or a lone sign fails to convert and gives 0.
  return ok ? v : 0.0;
}

QString fittedPicture(const platform::db::Field<double>& field, const QString& picture) {
  return narrowPicture(picture, field.width, field.decimals);
}

std::optional<QString> firstMisfit(const std::vector<FieldValue>& values) {
  for (const FieldValue& fv : values) {
    const int width = fv.field.width;
    const int decimals = fv.field.decimals;
    if (fitsField(fv.value, width, decimals)) continue;
    // The largest value is the all-nines number that fills the width minus the point and decimals.
    // Example: width 8 with 2 decimals gives 10^5 - 0.01 = 99999.99; width 5 with 0 decimals gives
    // 99999.
    const double largest = std::pow(10.0, width - (decimals > 0 ? decimals + 1 : 0)) - std::pow(10.0, -decimals);
    return QStringLiteral("El valor de \"%1\" (%2) es demasiado grande: el mayor que puede guardarse es %3.\n"
                          "Corrija las cantidades; no se ha grabado nada.")
        .arg(fv.label, QString::number(fv.value, 'f', decimals), QString::number(largest, 'f', decimals));
  }
  return std::nullopt;
}

}  // namespace economics
