/*
 * Holds the table-free rules of the product catalogue. It covers the toxicity list and its lookups
 * by stored class, the dose-per-hectare rule, the expiry test, the search text, and the 211-column
 * pick-list line together with its reverse parse. The line's writer and parser share the same
 * column positions, so a change to one must be made in the other.
 */
#include "products/catalogue_logic.h"

#include <QFileInfo>

#include "platform/text/codepage.h"
#include "platform/text/rounding.h"
#include "products/columns.h"

namespace products {

const std::vector<ToxicityClass>& toxicityClasses() {
  static const std::vector<ToxicityClass> list = [] {
    // Every entry is padded to 28 characters; the blank entry is 28 spaces.
    auto pad = [](const char* s) { return QString::fromUtf8(s).leftJustified(28, QLatin1Char(' ')); };
    return std::vector<ToxicityClass>{
        {pad(""), QStringLiteral("   "), QStringLiteral(" "), kBlankMarkerBack},
        {pad("Ia - Sumamente peligroso"), QStringLiteral("Ia "), QStringLiteral("A"), QColor(255, 0, 0)},
        {pad("Ib - Muy peligroso"), QStringLiteral("Ib "), QStringLiteral("B"), QColor(255, 0, 0)},
        {pad("II - Moderadamente peligroso"), QStringLiteral("II "), QStringLiteral("C"), QColor(255, 255, 0)},
        {pad("III- Poco peligroso"), QStringLiteral("III"), QStringLiteral("D"), QColor(130, 210, 250)},
        {pad("IV - No ofrece peligro"), QStringLiteral("IV "), QStringLiteral("E"), QColor(0, 255, 0)},
    };
  }();
  return list;
}

int toxicityIndex(const QString& fitoToxi) {
  // The stored class is padded or cut to 3 characters. "II" becomes "II " and matches entry 3;
  // "III" matches entry 4, whose first three characters are "III".
  const QString key = fitoToxi.leftJustified(3, QLatin1Char(' '), true);
  const auto& list = toxicityClasses();
  // The search starts at 1, so the blank entry is never matched directly. Any value that matches
  // no class, blank included, gives 0.
  for (size_t i = 1; i < list.size(); ++i)
    if (list[i].entry.left(3) == key) return static_cast<int>(i);
  return 0;
}

// An unknown class maps to entry 0, whose letter is " ".
QString toxicityLetter(const QString& fitoToxi) { return toxicityClasses()[static_cast<size_t>(toxicityIndex(fitoToxi))].letter; }

Dose doseRule(double cmxh, double cmxhl, double litrosCal) {
  // With cmxhl 0.25 and litrosCal 1000, the rule in the header gives 1000 / 100 × 0.25 = 2.5,
  // computed by roundExact with 3 passed as the precision. A cmxhl of 0 or below keeps the typed
  // cmxh and leaves it editable.
  if (cmxhl > 0) return {platform::text::roundExact({litrosCal, cmxhl}, 3, {100.0}), false};
  return {cmxh, true};
}

bool expiresSoon(platform::text::Date fcadu, platform::text::Date today) {
  // An empty expiry always counts as expiring. The comparison is strict, so an expiry exactly 30
  // days ahead is not "soon".
  return fcadu.isEmpty() || fcadu < today.addDays(30);
}

QString productSearchText(const QString& codigo, const QString& nregistro, const QString& concepto,
                          const QString& mactiva, const QString& titular) {
  // Codigo and NRegistro are joined untrimmed and with no blank between them, so their padding
  // stays inside the text. The other three parts are trimmed and separated by single blanks.
  return (codigo + nregistro + QLatin1Char(' ') + concepto.trimmed() + QLatin1Char(' ') + mactiva.trimmed() +
          QLatin1Char(' ') + titular.trimmed())
      .left(95);
}

QString folderPart(const QString& path) {
  const QString p = path.trimmed();
  if (p.isEmpty()) return {};
  // The later of the last '/' and the last '\' is used, so mixed separators work: "C:\docs\a.pdf"
  // gives "C:\docs\", while a bare file name with no separator gives an empty folder.
  const int cut = static_cast<int>(std::max(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\'))));
  return cut < 0 ? QString() : p.left(cut + 1);
}

QString registrationForNew(const QString& fitosaRegistro) {
  return fitosaRegistro.startsWith(QStringLiteral("11120")) ? QString() : fitosaRegistro;
}

// The widths add up to 211: 8+1+15+1+15+1+15 = 56, then the numbers 7+6+8+7 = 28 reach 84, then
// 1+3+80+3 reach 171, and the 10-character date and 30 for the holder reach 211. That total is
// kProductLineWidth.
QString catalogueProductLine(const ProductLine& p) {
  QString s;
  s.reserve(kProductLineWidth);
  s += column(p.nregistro, 8);
  s += QLatin1Char('-');
  s += column(p.concepto, 15);
  s += QLatin1Char('-');
  s += column(p.mactiva, 15);
  s += QLatin1Char('-');
  s += column(p.objeto, 15);
  s += numberColumn(p.cmxh, 7, 3);
  s += numberColumn(p.litrosCal, 6, 0);
  s += numberColumn(p.precio, 8, 2);
  s += numberColumn(p.cmxhl, 7, 3);
  s += column(p.sl, 1);
  s += column(p.plazoSe, 3);
  s += column(p.justifi, 80);
  s += column(p.fitoToxi, 3);
  s += dateColumn(p.fcadu);
  s += column(p.titular, 30);
  return s;
}

// The start columns are the 1-based positions of the writer's layout; for example, the name starts
// at 10, after the 8-character number and a hyphen.
ProductLine parseCatalogueProductLine(const QString& line) {
  ProductLine p;
  p.nregistro = cutTrimmed(line, 1, 8);
  p.concepto = cutTrimmed(line, 10, 15);
  p.mactiva = cutTrimmed(line, 26, 15);
  p.objeto = cutTrimmed(line, 42, 15);
  p.cmxh = cutNumber(line, 57, 7);
  p.litrosCal = cutNumber(line, 64, 6);
  p.precio = cutNumber(line, 70, 8);
  p.cmxhl = cutNumber(line, 78, 7);
  // S/L, PlazoSe and FitoToxi are cut without trimming, so a class such as "Ia " keeps its blank
  // for toxicityIndex.
  p.sl = cut(line, 85, 1);
  p.plazoSe = cut(line, 86, 3);
  p.justifi = cutTrimmed(line, 89, 80);
  p.fitoToxi = cut(line, 169, 3);
  p.fcadu = cutDate(line, 172, 10);
  p.titular = cutTrimmed(line, 182, 30);
  return p;
}

QString duplicateRegistrationQuestion(const QString& nregistro) {
  return QStringLiteral("Atención:\n\nEl número de producto ") + nregistro + QStringLiteral("  ya existe en la lista \n\n") +
         QStringLiteral(" Aún así, ¿Quiere añadirlo otra vez ?");
}

}  // namespace products
