#pragma once
// Fixed-column text lines of the pick-lists (products, sellers, buyers): every column has a
// fixed start and width, so a line is read back by column whatever its content.
#include <QString>

#include "platform/core/date.h"

namespace products {

// Text left-aligned in `width`, cut when longer.
QString column(const QString& text, int width);
// A number right-aligned in `width` with `decimals` and a point; a value too wide for the
// column shows as asterisks, as a number that does not fit its place always did.
QString numberColumn(double value, int width, int decimals);
// "dd-mm-yyyy", or blanks and hyphens for the empty date.
QString dateColumn(platform::text::Date date);

// Reading a line back: the text at 1-based column `first` of `width` characters (blanks kept),
// trimmed text, number, date.
QString cut(const QString& line, int first, int width);
QString cutTrimmed(const QString& line, int first, int width);
double cutNumber(const QString& line, int first, int width);
platform::text::Date cutDate(const QString& line, int first, int width);

}  // namespace products
