#pragma once
// Money and the numeric fields of the economics tables: one rounding to cents, divisions that
// give 0 when the divisor is 0, whether a value fits a field before anything is written, and
// edit pictures narrowed to what their field can hold.
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/field.h"
#include "platform/text/rounding.h"

namespace economics {

// Two decimals, halves away from zero, exact on decimal values (1.005 -> 1.01).
inline double cents(double x) { return platform::text::roundHalfAway(x, 2); }
// a / b, or 0 when b is 0.
inline double div0(double a, double b) { return platform::text::safeDiv(a, b); }

// Whether `value`, rounded to `decimals`, can be written into a numeric field of `width`
// characters (sign and point included).
bool fitsField(double value, int width, int decimals);

// The largest value an edit picture ("@E 99,999,999.99", "999.999") lets the user type.
double pictureMaximum(const QString& picture);
// `picture` with integer digits taken off the left until its largest value fits the field;
// a picture that fits already comes back unchanged.
QString narrowPicture(const QString& picture, int width, int decimals);
// The picture narrowed to what the numeric field can hold.
QString fittedPicture(const platform::db::Field<double>& field, const QString& picture);

// The numeric value of a text as xBase's VAL reads it: leading blanks skipped, then an
// optional sign, digits and one point; anything else ends it ("12A" -> 12, "A12" -> 0).
double xbaseVal(const QString& text);

// A named numeric value about to be written into a field of a table.
struct FieldValue {
  platform::db::Field<double> field;
  QString label;  // how the dialog calls it
  double value = 0;
};
// The message for the first value that does not fit its field, or nothing.
std::optional<QString> firstMisfit(const std::vector<FieldValue>& values);

}  // namespace economics
