/*
 * Decides whether a holding may keep the plant-cover and pruning registers, and turns their rows
 * into XFDF form data one sheet at a time. sheetPlan splits a row count into sheets, and sheetData
 * fills one of them from the CoverLine list with the template that formTemplate chose.
 * printedParcel gives the parcel text a CoverLine carries. The header fields and running numbers
 * depend on the plan, so sheetData must get the plan built for the same rows and side.
 */
#include "register/cover_logic.h"

#include <algorithm>

#include "register/enclosure_logic.h"

namespace farmregister {

bool inAndalusia(const QString& cpostal) {
  static const QStringList provinces = {QStringLiteral("04"), QStringLiteral("11"), QStringLiteral("14"), QStringLiteral("18"),
                                        QStringLiteral("21"), QStringLiteral("23"), QStringLiteral("29"), QStringLiteral("41")};
  // Only the first two characters count: "29600" matches "29", while an empty or one-character
  // code matches nothing.
  return provinces.contains(cpostal.left(2));
}

QString formTemplate(CoverTable table, Side side) {
  if (side == Side::Reverse) return QStringLiteral("CUBIERTAR.PDF");
  return table == CoverTable::PlantCover ? QStringLiteral("CUBIERTAA.PDF") : QStringLiteral("PODAA.PDF");
}

SheetPlan sheetPlan(int rows, Side side) {
  SheetPlan plan;
  if (rows <= 0) return plan;
  // Ceiling division: 25 rows give (25 + 11) / 12 = 3 pages; the reverse reports that same page
  // count although it fills a single sheet.
  plan.pages = (rows + kRowsPerSheet - 1) / kRowsPerSheet;
  if (side == Side::Reverse) {
    // The reverse is sheet number 1 and carries only the last row, at index rows - 1.
    plan.sheets.push_back({1, rows - 1, 1});
    return plan;
  }
  // Each front sheet advances twelve rows and the last takes what remains, so 25 rows give sheets
  // starting at 0, 12 and 24 with 12, 12 and 1 rows.
  for (int n = 1, first = 0; first < rows; ++n, first += kRowsPerSheet)
    plan.sheets.push_back({n, first, std::min(kRowsPerSheet, rows - first)});
  return plan;
}

platform::pdf::XfdfData sheetData(const std::vector<CoverLine>& lines, const SheetPlan& plan, const Sheet& sheet, Side side,
                                  const Holder& holder, const QString& templateName) {
  platform::pdf::XfdfData data;
  data.href = templateName;
  const auto add = [&data](const QString& name, const QString& value) { data.fields.push_back({name, {value}}); };
  // The header comes from the sheet's last row, so sheet.count must be at least 1 and the sheet's
  // range must lie inside lines.
  const CoverLine& last = lines[static_cast<size_t>(sheet.first + sheet.count - 1)];
  add(QStringLiteral("campana"), last.campana);
  add(QStringLiteral("expediente"), last.nexpe.trimmed());
  add(QStringLiteral("titular"), holder.name);
  add(QStringLiteral("nif"), holder.nif);
  add(QStringLiteral("ano"), last.nano);
  add(QStringLiteral("paginas"), QString::number(plan.pages).rightJustified(2, QLatin1Char(' ')));
  add(QStringLiteral("pagina"), QString::number(sheet.number).rightJustified(2, QLatin1Char(' ')));
  for (int i = 1; i <= sheet.count; ++i) {
    const CoverLine& l = lines[static_cast<size_t>(sheet.first + i - 1)];
    const auto cell = [&](int column, const QString& value) {
      add(QStringLiteral("l%1c%2").arg(i).arg(column), value);
    };
    // The running number counts the lines of this output: the reverse carries one.
    const int running = side == Side::Reverse ? i : sheet.first + i;
    // On the front the number is the row's position over the whole register plus one, so the first
    // line of sheet 2 prints as " 13".
    cell(2, QString::number(running).rightJustified(3, QLatin1Char(' ')));
    cell(3, l.provincia);
    cell(4, l.municipio);
    cell(5, l.poligono);
    cell(6, l.parcela.trimmed());
    cell(7, l.nrecinto);
    cell(8, l.cultivo.trimmed());
    // The treated surface prints 8 wide with 4 decimals, as the selection labels show it.
    cell(9, fixed(l.superTra, 8, 4));
    // Tail values fill columns from 10 in order, so plant cover's nine values end at column 18 and
    // pruning's three at column 12.
    for (int k = 0; k < l.tail.size(); ++k) cell(10 + k, l.tail[k].trimmed());
  }
  return data;
}

QString printedParcel(const SigpacRow& line, const std::vector<SigpacRow>& enclosures) {
  const QString stored = line.parcela.trimmed();
  for (const SigpacRow& e : enclosures) {
    // Enclosure rows of another code pair are skipped first; the pair alone is not enough, because
    // the SIGPAC fields must agree too.
    if (e.identifi != line.identifi || e.identi2 != line.identi2) continue;
    // The stored parcel holds three characters, so the enclosure's parcel is cut to three before
    // comparing; the first row that agrees wins.
    if (e.provincia.trimmed() == line.provincia.trimmed() && e.municipio.trimmed() == line.municipio.trimmed() &&
        e.poligono.trimmed() == line.poligono.trimmed() && e.recinto.trimmed() == line.recinto.trimmed() &&
        e.parcela.left(3).trimmed() == stored)
      return e.parcela.trimmed();
  }
  return stored;
}

}  // namespace farmregister
