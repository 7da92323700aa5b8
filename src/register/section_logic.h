#pragma once
// The arithmetic and lists of the register's simple sections (analyses, harvest sold, tillage
// and sowing): the analysis sample list, the modality list, and how an entry's kilograms or
// seed quantity are shared out over the selected enclosures by their surface to treat.
#include <QString>
#include <QStringList>
#include <vector>

namespace farmregister {

// The analysis sample kinds; a row keeps the first two characters ("Pi", ..., "O ", "Co").
const QStringList& sampleList();
// The line of `list` whose first two characters are `code` (blanks kept: "O " is not "Ob"),
// or the first line when none is.
QString codeLine(const QStringList& list, const QString& code);

// CARGAMODALIDAD's list from the modalities in the order of the unique tag: a line of 20
// blanks, then each distinct modality once (a blank modality gives a second blank line).
QStringList modalityLines(const QStringList& inTagOrder);

// s × quantity / S, zero when S is zero.
double shareOf(double s, double quantity, double total);
// The kilos of each enclosure (surfaces in selection order), stored as whole numbers.
std::vector<double> harvestShares(const std::vector<double>& surfaces, double kilos);
// The seed quantity of each enclosure, to hundredths.
std::vector<double> seedShares(const std::vector<double>& surfaces, double quantity);

// The tillage kinds: 1 tillage, 2 sowing; only a sowing carries a seed quantity.
inline constexpr int kTillage = 1;
inline constexpr int kSowing = 2;

}  // namespace farmregister
