#pragma once
// The plant-cover and pruning-remains registers without tables: who may keep them (holdings in
// Andalusia), how their rows go onto the regional forms twelve to a sheet, the form data of a
// sheet, and the parcel a form line shows.
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/pdf/xfdf.h"

namespace farmregister {

// The holding's postal code starts with an Andalusian province: 04, 11, 14, 18, 21, 23, 29, 41.
bool inAndalusia(const QString& cpostal);
inline const QString kAndalusiaOnly = QStringLiteral("Opción sólo disponible para explotaciones situadas en Andalucía.");

enum class CoverTable { PlantCover, Pruning };  // CUADER7, CUADER8
enum class Side { Front, Reverse };

// The form templates: plant-cover front, pruning front, and the reverse both share.
QString formTemplate(CoverTable table, Side side);

inline constexpr int kRowsPerSheet = 12;

// One sheet of a fill: its number and the rows of the register it carries.
struct Sheet {
  int number = 1;
  int first = 0;  // index of its first row
  int count = 0;
};
struct SheetPlan {
  int pages = 0;  // the register's rows in sheets of twelve, rounded up
  std::vector<Sheet> sheets;
};
// The front: every row, twelve to a sheet. The reverse: one sheet carrying the last row. No
// sheet at all without rows.
SheetPlan sheetPlan(int rows, Side side);

// A register row as its form line prints it.
struct CoverLine {
  QString campana, nexpe, nano;
  QString provincia, municipio, poligono;
  QString parcela;  // what the parcel column shows (printedParcel)
  QString nrecinto, cultivo;
  double superTra = 0;
  // Plant cover: Anchura, Metodo, FechaSie, FechaAbo, FechaSga, FechaApr, FechaApl, FitoAct,
  // FitoNum. Pruning: FechaPod, FechaTri, FechaEsp. They go to columns 10 onwards.
  QStringList tail;
};
struct Holder {
  QString name;  // trimmed
  QString nif;
};
// The XFDF data of one sheet: the header fields (from the sheet's last row, as every line of
// the sheet writes them) and, per line i of the sheet, "l<i>c2" the running number over the
// whole output (3 wide) and c3 to c9 and onwards. Column 1 is not written.
platform::pdf::XfdfData sheetData(const std::vector<CoverLine>& lines, const SheetPlan& plan, const Sheet& sheet, Side side,
                                  const Holder& holder, const QString& templateName);

// A register enclosure row as the parcel mend needs it.
struct SigpacRow {
  QString identifi, identi2, provincia, municipio, poligono, parcela, recinto;
};
// The parcel of a form line. The rows keep only the first three characters of the SIGPAC
// parcel; the enclosure row of the same code (Identifi and Identi2: the code alone may be
// shared by two enclosures) whose province, municipality, polygon, enclosure and first three
// parcel characters agree gives the whole parcel. Otherwise the stored three.
QString printedParcel(const SigpacRow& line, const std::vector<SigpacRow>& enclosures);

}  // namespace farmregister
