/*
 * Holds the arithmetic and lists behind the simple sections. It provides the fixed analysis sample
 * list, a lookup by two-character code, and the modality list with repeats dropped. It also splits
 * a quantity over enclosures in proportion to their surfaces, rounded to whole kilos or to
 * hundredths.
 */
#include "register/section_logic.h"

#include <cmath>
#include <numeric>

#include "platform/text/rounding.h"

namespace farmregister {

namespace {

// Each enclosure gets s × quantity / total, rounded to `decimals` by roundExact, in the order of
// `surfaces`. For example, surfaces 1 and 3 with 100 kilos at 0 decimals give 25 and 75.
std::vector<double> shares(const std::vector<double>& surfaces, double quantity, int decimals) {
  const double total = std::accumulate(surfaces.begin(), surfaces.end(), 0.0);
  std::vector<double> out;
  out.reserve(surfaces.size());
  // Worked out on the decimals as stored, so a share on a half rounds away from zero.
  for (double s : surfaces) out.push_back(platform::text::roundExact({s, quantity}, decimals, {total}));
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
  // A one-character code is padded with a blank, so "O" becomes "O " and matches "O : Otros" but
  // not a line starting "Ob". When no line matches, the first line of the list is returned.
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
    // Only a repeat of the line just added is skipped, so each modality comes out once only
    // because the input arrives in tag order with equal values side by side.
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
