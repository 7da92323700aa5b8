#pragma once
// A party's lines on registers, covers and documents: parts joined only when given, so a party
// with nothing stored prints nothing rather than stray separators ("-", "- ()").
#include <QString>

namespace ui {

// `a` + `separator` + `b` when both are given, the one given alone, empty when neither is.
inline QString joinParts(const QString& a, const QString& separator, const QString& b) {
  const QString x = a.trimmed(), y = b.trimmed();
  if (x.isEmpty() || y.isEmpty()) return x.isEmpty() ? y : x;
  return x + separator + y;
}

// "postal code-town (province)", each part only when given.
inline QString placeText(const QString& postalCode, const QString& town, const QString& province) {
  const QString place = joinParts(postalCode, QStringLiteral("-"), town);
  const QString p = province.trimmed();
  if (p.isEmpty()) return place;
  return place.isEmpty() ? QStringLiteral("(") + p + QLatin1Char(')') : place + QStringLiteral(" (") + p + QLatin1Char(')');
}

}  // namespace ui
