/*
 * Builds and reads the fixed-column fertiliser pick-list lines, computes an entry's nutrient
 * loads, total quantity and amount, names the month period of a date, and shares a quantity out
 * over enclosures by surface. The functions keep no shared state. Inside VALIDAFERTILIZA, the
 * per-plant loads reuse its per-hectare results and plantasH, and the amount reuses totalKi.
 */
#include "register/fertilisation_logic.h"

#include <array>
#include <numeric>

#include "platform/text/rounding.h"
#include "register/enclosure_logic.h"

namespace farmregister {

using platform::text::roundExact;
using platform::text::roundHalfAway;
using platform::text::safeDiv;

namespace {

// The number in columns [first, first+width) (1-based), 0 when blank.
double numberAt(const QString& line, int first, int width) { return line.mid(first - 1, width).trimmed().toDouble(); }

}  // namespace

QString blankFertiliserLine() { return QString(79, QLatin1Char(' ')); }

QString fertiliserLine(const Fertiliser& f) {
  return f.concepto.left(15).leftJustified(15, QLatin1Char(' ')) + QString(30, QLatin1Char(' ')) +
         QLatin1Char(f.fertigation ? '1' : '0') + fixed(f.cmxh, 7, 2) + fixed(f.tanNi, 5, 2) + fixed(f.tanFo, 5, 2) +
         fixed(f.tanPo, 5, 2) + fixed(f.precio, 8, 2);
}

Fertiliser fertiliserFromLine(const QString& line) {
  Fertiliser f;
  f.concepto = line.left(15).leftJustified(15, QLatin1Char(' '));
  // Column 46 is index 45 for mid(). Only the character '1' counts as fertigation, so a blank line
  // gives false.
  f.fertigation = line.mid(45, 1) == QLatin1String("1");
  f.cmxh = numberAt(line, 47, 7);
  f.tanNi = numberAt(line, 54, 5);
  f.tanFo = numberAt(line, 59, 5);
  f.tanPo = numberAt(line, 64, 5);
  f.precio = numberAt(line, 69, 8);
  return f;
}

NutrientLoads VALIDAFERTILIZA(const NutrientInput& in) {
  NutrientLoads out;
  // Without fertigation the days are ignored and the dose counts once. Example with fertigation:
  // kilosH 50, tanNi 20, days 3 gives totalNi 50×20×3/100 = 30.
  const double d = in.fertigation ? in.days : 1;
  out.plantasH = roundHalfAway(safeDiv(in.plantas, in.superTra), 0);
  const auto perHectare = [&](double percent) { return roundExact({in.kilosH, percent, d}, 2, {100.0}); };
  // Grams per plant are the kg per hectare times 1000 over the plants per hectare: 30 kg/ha at
  // 1500 plants/ha gives 20.
  const auto perPlant = [&](double load) { return roundExact({load, 1000.0}, 2, {out.plantasH}); };
  out.totalNi = perHectare(in.tanNi);
  out.totalFo = perHectare(in.tanFo);
  out.totalPo = perHectare(in.tanPo);
  out.grPNi = perPlant(out.totalNi);
  out.grPFo = perPlant(out.totalFo);
  out.grPPo = perPlant(out.totalPo);
  out.totalKi = roundExact({in.kilosH, d, in.superTra}, 8);  // exact: later roundings see the decimal
  out.importe = roundExact({out.totalKi, in.precio}, 2);
  // A day count of 0, or no fertigation, shows three blanks rather than "  0".
  out.diasRI = in.fertigation && d > 0 ? QString::number(d, 'f', 0).rightJustified(3, QLatin1Char(' ')) : QString(3, QLatin1Char(' '));
  return out;
}

QString periodOf(platform::text::Date date) {
  static const std::array<const char*, 12> months = {"ENERO", "FEBRERO", "MARZO",      "ABRIL",   "MAYO",      "JUNIO",
                                                     "JULIO", "AGOSTO",  "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
  if (date.isEmpty()) return {};
  // An empty date is handled above, so month() is taken as 1-12 for the table index.
  return QString::fromLatin1(months[static_cast<size_t>(date.month() - 1)]);
}

std::vector<double> fertiliserShares(const std::vector<double>& surfaces, double quantity) {
  const double total = std::accumulate(surfaces.begin(), surfaces.end(), 0.0);
  std::vector<double> out;
  out.reserve(surfaces.size());
  // Each share is rounded on its own, so the shares need not add up to the quantity. Surfaces 1, 1
  // and 1 with quantity 100 give 33.33 each, which sums to 99.99.
  for (double s : surfaces) out.push_back(roundExact({s, quantity}, 2, {total}));
  return out;
}

}  // namespace farmregister
