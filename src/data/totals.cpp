/*
 * Formats numbers as the windows show them and checks whether a computed total fits a numeric
 * field of a given width and decimals. totalMisfit takes its upper bound from largestIn and writes
 * both figures of its message with spanishNumber.
 */
#include "data/totals.h"

#include <cmath>

#include "platform/text/picture.h"
#include "platform/text/rounding.h"

namespace data {

QString spanishNumber(double value, int decimals) {
  // The program's own picture, wide enough for any field of a table.
  QString picture = QStringLiteral("@E 999,999,999,999,999");
  // Positive decimals add a point and that many nines. Zero or negative decimals leave a
  // whole-number picture.
  if (decimals > 0) picture += QLatin1Char('.') + QString(decimals, QLatin1Char('9'));
  return platform::text::Picture::parse(picture, 'N').display(platform::expr::Value::ofNum(value)).trimmed();
}

double largestIn(const platform::db::Field<double>& field) {
  // One place goes to the point when there are decimals. For N 8,4 that gives 8 - 5 = 3 whole
  // places, so 10^3 - 10^-4 = 999.9999. For N 5,0 it gives 99999.
  const int integers = field.width - (field.decimals > 0 ? field.decimals + 1 : 0);
  return std::pow(10.0, integers) - std::pow(10.0, -field.decimals);
}

std::optional<QString> totalMisfit(const QString& what, double value, const platform::db::Field<double>& field,
                                   const QString& unit) {
  const double largest = largestIn(field);
  // The value is rounded as the field would store it, so with 4 decimals 999.99995 becomes
  // 1000.0000 and is refused.
  const double stored = platform::text::roundHalfAway(value, field.decimals);
  // The minus takes one of the places of the whole part.
  const int integers = field.width - (field.decimals > 0 ? field.decimals + 1 : 0);
  // For N 8,4 the whole places are 3, one of them taken by the minus, so the floor is -99.9999.
  const double smallest = -platform::text::roundHalfAway(std::pow(10.0, integers - 1) - std::pow(10.0, -field.decimals), field.decimals);
  // The bound is rounded too, so both sides are compared at the field's decimals.
  if (stored <= platform::text::roundHalfAway(largest, field.decimals) && stored >= smallest) return std::nullopt;
  return what + QStringLiteral(" sería ") + spanishNumber(value, field.decimals) + unit +
         QStringLiteral(" y el programa solo puede guardar hasta ") + spanishNumber(largest, field.decimals) + unit +
         QLatin1Char('.');
}

}  // namespace data
