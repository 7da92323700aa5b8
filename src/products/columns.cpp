/*
 * Writes and reads the fixed-width fields of pick-list lines. Writers pad or cut each value to its
 * exact width. Readers take 1-based slices padded to full width, so a short line still yields
 * blanks.
 */
#include "products/columns.h"

#include "platform/text/rounding.h"

namespace products {

QString column(const QString& text, int width) { return text.leftJustified(width, QLatin1Char(' '), true); }

QString numberColumn(double value, int width, int decimals) {
  // The value is rounded half away from zero, then formatted. For example, 1234.5 with width 6 and
  // 0 decimals becomes "1235" and is padded to "  1235", while 1234567 gives "******". A minus
  // sign counts toward the width.
  const QString s = QString::number(platform::text::roundHalfAway(value, decimals), 'f', decimals);
  if (s.size() > width) return QString(width, QLatin1Char('*'));
  return s.rightJustified(width, QLatin1Char(' '));
}

QString dateColumn(platform::text::Date date) { return date.toText(); }

QString cut(const QString& line, int first, int width) {
  // first is 1-based, hence first - 1. A line shorter than first + width is padded with blanks, so
  // the result is always width characters long.
  return line.mid(first - 1, width).leftJustified(width, QLatin1Char(' '));
}

QString cutTrimmed(const QString& line, int first, int width) { return cut(line, first, width).trimmed(); }

double cutNumber(const QString& line, int first, int width) { return cutTrimmed(line, first, width).toDouble(); }

platform::text::Date cutDate(const QString& line, int first, int width) {
  QString t = cut(line, first, width);
  // A slice of only blanks and hyphens is the empty date, and text that fails to parse also gives
  // the empty date.
  if (QString(t).remove(QLatin1Char('-')).trimmed().isEmpty()) return {};
  return platform::text::Date::parse(t).value_or(platform::text::Date());
}

}  // namespace products
