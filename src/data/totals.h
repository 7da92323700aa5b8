#pragma once
// Totals the program works out and stores in a field of its own (a holding's surface and plants
// from its plots, a group row's from its enclosures). Such a field is no wider than the figures
// it adds up, so a total can outgrow it: that is found before anything is written and said in
// the user's terms, never left to the table's refusal halfway through a save.
#include <QString>
#include <optional>

#include "platform/db/field.h"

namespace data {

// A number as the windows show it: '.' between thousands, ',' before `decimals` decimals
// ("1.011,5000").
QString spanishNumber(double value, int decimals);

// The largest value the numeric field holds (999.9999 for N 8,4).
double largestIn(const platform::db::Field<double>& field);

// Nothing when `value` fits `field`; otherwise "<what> sería <value><unit> y el programa solo
// puede guardar hasta <largest><unit>." (`unit` with its leading blank, or empty).
std::optional<QString> totalMisfit(const QString& what, double value, const platform::db::Field<double>& field,
                                   const QString& unit = {});

}  // namespace data
