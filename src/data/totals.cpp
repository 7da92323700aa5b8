#include "data/totals.h"

#include <cmath>

#include "platform/text/rounding.h"

namespace data {

QString spanishNumber(double value, int decimals) {
  const QString plain = QString::number(std::fabs(platform::text::roundHalfAway(value, decimals)), 'f', decimals);
  const qsizetype point = decimals > 0 ? plain.indexOf(QLatin1Char('.')) : plain.size();
  QString whole = plain.left(point);
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char('.'));
  QString out = (value < 0 && platform::text::roundHalfAway(value, decimals) != 0 ? QStringLiteral("-") : QString()) + whole;
  if (decimals > 0) out += QLatin1Char(',') + plain.mid(point + 1);
  return out;
}

double largestIn(const platform::db::Field<double>& field) {
  const int integers = field.width - (field.decimals > 0 ? field.decimals + 1 : 0);
  return std::pow(10.0, integers) - std::pow(10.0, -field.decimals);
}

std::optional<QString> totalMisfit(const QString& what, double value, const platform::db::Field<double>& field,
                                   const QString& unit) {
  const double largest = largestIn(field);
  const double stored = platform::text::roundHalfAway(value, field.decimals);
  // The minus takes one of the places of the whole part.
  const int integers = field.width - (field.decimals > 0 ? field.decimals + 1 : 0);
  const double smallest = -platform::text::roundHalfAway(std::pow(10.0, integers - 1) - std::pow(10.0, -field.decimals), field.decimals);
  if (stored <= platform::text::roundHalfAway(largest, field.decimals) && stored >= smallest) return std::nullopt;
  return what + QStringLiteral(" sería ") + spanishNumber(value, field.decimals) + unit +
         QStringLiteral(" y el programa solo puede guardar hasta ") + spanishNumber(largest, field.decimals) + unit +
         QLatin1Char('.');
}

}  // namespace data
