#pragma once
// The fertilisation entry's arithmetic: the fertiliser pick-list lines and what picking one
// fills, the nutrient loads per hectare and per plant, the total quantity and its amount, and
// how an entry's quantity and amount are shared out over the selected enclosures.
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/core/date.h"

namespace farmregister {

// The fertilisation types of radio items 1-4; choosing the third means fertigation.
inline constexpr int kBaseDressing = 1;
inline constexpr int kFertigationType = 3;
inline constexpr int kFertilisationTypes = 4;

// A fertiliser of the catalogue (FERTILI) or a group-002 expense concept (CONCEPTO).
struct Fertiliser {
  QString concepto;
  bool fertigation = false;  // FRiego
  double cmxh = 0;           // kg or l per hectare
  double tanNi = 0, tanFo = 0, tanPo = 0;
  double precio = 0;
};

// The pick list's first line: no fertiliser (79 blanks).
QString blankFertiliserLine();
// One fertiliser's fixed-column line: name 1-15, blanks 16-45, fertigation 46, quantity 47-53,
// N 54-58, P 59-63, K 64-68, price 69-76.
QString fertiliserLine(const Fertiliser& f);
// What a picked line fills: the name (15 characters, blanks kept), the flag and the figures.
// The blank line gives a blank name, no fertigation and zeros.
Fertiliser fertiliserFromLine(const QString& line);

// What the loads are computed from.
struct NutrientInput {
  double kilosH = 0;  // k: kg or l per hectare (and irrigation day with fertigation)
  double tanNi = 0, tanFo = 0, tanPo = 0;
  double superTra = 0;  // s
  double plantas = 0;   // pl
  double precio = 0;
  bool fertigation = false;
  double days = 0;  // the irrigation days (a blank field counts as 0)
};
// VALIDAFERTILIZA's results.
struct NutrientLoads {
  double plantasH = 0;
  double totalNi = 0, totalFo = 0, totalPo = 0;  // per hectare
  double grPNi = 0, grPFo = 0, grPPo = 0;        // per plant
  double totalKi = 0;                            // not rounded
  double importe = 0;
  QString diasRI;  // d right-aligned in 3 characters, or 3 blanks
};
// Every division by zero gives zero; roundings as the sheet shows them.
NutrientLoads VALIDAFERTILIZA(const NutrientInput& in);

// The month name of a date in capitals ("ENERO" ... "DICIEMBRE"); blank for an empty date.
QString periodOf(platform::text::Date date);

// s_i × quantity / S for each enclosure (surfaces in selection order), to hundredths.
std::vector<double> fertiliserShares(const std::vector<double>& surfaces, double quantity);

}  // namespace farmregister
