/*
 * Turns a typed irrigation pattern into figures. VALIDARIEGO chains roundExact products from
 * hours, emitters and flow up to the cubic metres and amount, using the irrigation count parsed
 * from the shown text. irrigationStart sums the enclosures a new entry covers, and shareIrrigation
 * splits a total by one enclosure's surface.
 */
#include "register/irrigation_logic.h"

#include <array>

#include "platform/text/rounding.h"

namespace farmregister {

using platform::text::roundExact;
using platform::text::roundHalfAway;

namespace {

// Only plantsPerHectare divides here; a zero divisor yields 0, which is why plants per hectare is
// zero without surface.
double ratio(double a, double b) { return b == 0 ? 0 : a / b; }

}  // namespace

int irrigationCount(const QString& riegos) {
  bool ok = false;
  const int n = riegos.trimmed().toInt(&ok);
  // The text is trimmed before parsing, so " 3" gives 3, while "abc", " 0" or "-2" all give one
  // irrigation.
  return ok && n > 0 ? n : 1;
}

QString irrigationsText(int count) {
  // One irrigation is shown as three blanks, so a typed 1 and an empty field end up identical; 12
  // becomes " 12".
  return count > 1 ? QString::number(count).rightJustified(3, QLatin1Char(' ')) : QString(3, QLatin1Char(' '));
}

double plantsPerHectare(double plantas, double superTra) { return roundHalfAway(ratio(plantas, superTra), 0); }

void VALIDARIEGO(IrrigationValues& v) {
  const int r = irrigationCount(v.riegos);
  v.plantasH = plantsPerHectare(v.plantas, v.superTra);
  // Litres per plant and irrigation: hours x emitters x flow, worked out on the decimals typed.
  v.conDP = roundExact({v.horas, v.emisor, v.caudal}, 2);
  v.conDH = roundExact({v.plantasH, v.horas, v.emisor, v.caudal}, 2, {1000.0});
  v.conDS = roundExact({v.superTra, v.conDH}, 2);
  // The per-hectare consumption is multiplied by the irrigation count r, so the cubic metres and
  // amount below scale with the number of irrigations.
  v.conPH = roundExact({static_cast<double>(r), v.conDH}, 2);
  v.conPS = roundExact({v.superTra, v.conPH}, 2);
  v.totalM3 = roundExact({v.conPH, v.superTra}, 6);  // exact: later roundings see the decimal
  v.importe = roundExact({v.totalM3, v.precio}, 2);
  // The display form is written last, after r was already taken from the field, so a typed "1"
  // comes back blank.
  v.riegos = irrigationsText(r);
}

QString monthName(platform::text::Date date) {
  static const std::array<const char*, 12> names = {"ENERO", "FEBRERO", "MARZO",      "ABRIL",   "MAYO",      "JUNIO",
                                                     "JULIO", "AGOSTO",  "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
  if (date.isEmpty()) return {};
  const int m = date.month();
  // The month is range-checked before indexing, so a date with an out-of-range month gives blank.
  return m >= 1 && m <= 12 ? QString::fromLatin1(names[static_cast<size_t>(m - 1)]) : QString();
}

IrrigationStart irrigationStart(const std::vector<EnclosureRow>& targets) {
  IrrigationStart s;
  for (const EnclosureRow& t : targets) {
    s.superTra += t.superTra;
    s.plantas += t.plantas;
  }
  s.recintos = static_cast<int>(targets.size());
  // Plants per hectare is taken from the summed plants and surface, not averaged over the
  // enclosures.
  s.plantasH = plantsPerHectare(s.plantas, s.superTra);
  return s;
}

IrrigationShare shareIrrigation(double s, double total, double totalM3, double importe) {
  // Each share is the total times s over S. For example, 100 m3 with s 2 of S 5 gives 40, and an
  // amount of 33.33 gives 13.332, kept as 13.33.
  return {roundExact({totalM3, s}, 0, {total}), roundExact({importe, s}, 2, {total})};
}

}  // namespace farmregister
