#include "register/irrigation_logic.h"

#include <array>

#include "platform/text/rounding.h"

namespace farmregister {

using platform::text::roundHalfAway;

namespace {

double ratio(double a, double b) { return b == 0 ? 0 : a / b; }

}  // namespace

int irrigationCount(const QString& riegos) {
  bool ok = false;
  const int n = riegos.trimmed().toInt(&ok);
  return ok && n > 0 ? n : 1;
}

QString irrigationsText(int count) {
  return count > 1 ? QString::number(count).rightJustified(3, QLatin1Char(' ')) : QString(3, QLatin1Char(' '));
}

double plantsPerHectare(double plantas, double superTra) { return roundHalfAway(ratio(plantas, superTra), 0); }

void VALIDARIEGO(IrrigationValues& v) {
  const int r = irrigationCount(v.riegos);
  v.plantasH = plantsPerHectare(v.plantas, v.superTra);
  const double perPlant = v.horas * v.emisor * v.caudal;  // litres per plant and irrigation
  v.conDP = roundHalfAway(perPlant, 2);
  v.conDH = roundHalfAway(v.plantasH * perPlant / 1000, 2);
  v.conDS = roundHalfAway(v.superTra * v.conDH, 2);
  v.conPH = roundHalfAway(r * v.conDH, 2);
  v.conPS = roundHalfAway(v.superTra * v.conPH, 2);
  v.totalM3 = v.conPH * v.superTra;
  v.importe = roundHalfAway(v.totalM3 * v.precio, 2);
  v.riegos = irrigationsText(r);
}

QString monthName(platform::text::Date date) {
  static const std::array<const char*, 12> names = {"ENERO", "FEBRERO", "MARZO",      "ABRIL",   "MAYO",      "JUNIO",
                                                     "JULIO", "AGOSTO",  "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
  if (date.isEmpty()) return {};
  const int m = date.month();
  return m >= 1 && m <= 12 ? QString::fromLatin1(names[static_cast<size_t>(m - 1)]) : QString();
}

IrrigationStart irrigationStart(const std::vector<EnclosureRow>& targets) {
  IrrigationStart s;
  for (const EnclosureRow& t : targets) {
    s.superTra += t.superTra;
    s.plantas += t.plantas;
  }
  s.recintos = static_cast<int>(targets.size());
  s.plantasH = plantsPerHectare(s.plantas, s.superTra);
  return s;
}

IrrigationShare shareIrrigation(double s, double total, double totalM3, double importe) {
  const double part = ratio(s, total);
  return {roundHalfAway(totalM3 * part, 0), roundHalfAway(importe * part, 2)};
}

}  // namespace farmregister
