#include "register/section_logic.h"

#include <cmath>
#include <numeric>

namespace farmregister {

namespace {

double rounded(double v, int decimals) {
  const double f = std::pow(10.0, decimals);
  // A tiny nudge so that 0.125 typed as a binary fraction still rounds half away from zero.
  return std::round(v * f + (v >= 0 ? 1e-9 : -1e-9)) / f;
}

std::vector<double> shares(const std::vector<double>& surfaces, double quantity, int decimals) {
  const double total = std::accumulate(surfaces.begin(), surfaces.end(), 0.0);
  std::vector<double> out;
  out.reserve(surfaces.size());
  for (double s : surfaces) out.push_back(rounded(shareOf(s, quantity, total), decimals));
  return out;
}

}  // namespace

const QStringList& sampleList() {
  static const QStringList list = {QStringLiteral("Pi: Producción integrada"), QStringLiteral("Pc: Producción controlada"),
                                   QStringLiteral("At: ATRIA"), QStringLiteral("O : Otros (indicar en observaciones)"),
                                   QStringLiteral("Co: Control oficial")};
  return list;
}

QString codeLine(const QStringList& list, const QString& code) {
  const QString key = code.left(2).leftJustified(2, QLatin1Char(' '));
  for (const QString& line : list)
    if (line.left(2).compare(key, Qt::CaseInsensitive) == 0) return line;
  return list.value(0);
}

QStringList modalityLines(const QStringList& inTagOrder) {
  QStringList out{QString(20, QLatin1Char(' '))};
  QString previous;
  bool first = true;
  for (const QString& m : inTagOrder) {
    if (!first && m == previous) continue;
    out << m;
    previous = m;
    first = false;
  }
  return out;
}

double shareOf(double s, double quantity, double total) { return total == 0 ? 0 : s * quantity / total; }

std::vector<double> harvestShares(const std::vector<double>& surfaces, double kilos) { return shares(surfaces, kilos, 0); }

std::vector<double> seedShares(const std::vector<double>& surfaces, double quantity) { return shares(surfaces, quantity, 2); }

}  // namespace farmregister
