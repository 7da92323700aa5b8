/*
 * Helpers shared by the register sections: recognising group-total rows, fixed-width numbers, the
 * enclosure selection, group sums, surface totals, date-year checks and the keys and messages
 * built from entries. RegisterSelection keeps labels_ and records_ aligned index by index, and
 * every change goes through add, remove or clear, which touch both lists together. selectedRows
 * and groupConflict then work on the rows that the selection names.
 */
#include "register/enclosure_logic.h"

#include <algorithm>

#include "platform/text/rounding.h"

namespace farmregister {

// Case and surrounding blanks are ignored, so a stored " todas    " counts as a group row.
bool isGroupRow(const QString& identifi) { return identifi.trimmed().compare(kGroupCode, Qt::CaseInsensitive) == 0; }
bool isGroupRow(const EnclosureRow& row) { return isGroupRow(row.identifi); }

QString fixed(double value, int width, int decimals) {
  // Rounding comes before formatting, so fixed(2.5, 3, 0) gives "  3" and fixed(-2.5, 3, 0) gives
  // " -3"; a result wider than width is not cut.
  return QString::number(platform::text::roundHalfAway(value, decimals), 'f', decimals)
      .rightJustified(width, QLatin1Char(' '));
}

QString selectionLabel(const QString& identifi, const QString& identi2, double superTra) {
  return identifi + QLatin1Char(' ') + identi2 + QLatin1Char(' ') + fixed(superTra, 8, 4) + QStringLiteral(" Has.");
}

QString selectionLabel(const EnclosureRow& row) { return selectionLabel(row.identifi, row.identi2, row.superTra); }

// ---------------------------------------------------------------------------------------------
// Selection

bool RegisterSelection::contains(uint32_t recno) const {
  return std::find(records_.begin(), records_.end(), recno) != records_.end();
}

bool RegisterSelection::toggle(const EnclosureRow& row) {
  // A row already held is dropped and toggle returns false; otherwise add appends it at the end.
  if (contains(row.recno)) {
    remove(row.recno);
    return false;
  }
  add(row);
  return true;
}

void RegisterSelection::add(const EnclosureRow& row) {
  // Duplicates are ignored, which keeps each record number once and its label at the same index.
  if (contains(row.recno)) return;
  labels_.append(selectionLabel(row));
  records_.push_back(row.recno);
}

void RegisterSelection::remove(uint32_t recno) {
  auto it = std::find(records_.begin(), records_.end(), recno);
  if (it == records_.end()) return;
  // The label goes at the record's own index, worked out before the record is erased, while the
  // iterator is still valid.
  labels_.removeAt(static_cast<int>(it - records_.begin()));
  records_.erase(it);
}

void RegisterSelection::clear() {
  labels_.clear();
  records_.clear();
}

void RegisterSelection::toggleAll(const std::vector<EnclosureRow>& rows) {
  // Any selection at all makes this a clear, even when only some of rows were selected.
  if (!empty()) {
    clear();
    return;
  }
  for (const EnclosureRow& r : rows)
    if (!isGroupRow(r)) add(r);
}

void RegisterSelection::toggleSamePlotCrop(const std::vector<EnclosureRow>& rows, const EnclosureRow& current) {
  // Crop comparison ignores case and blanks, and parcel comparison ignores case only; the polygon
  // must match exactly. An empty crop prefix matches every row.
  const QString crop = current.usoSig.trimmed().toUpper();
  const QString parcela = current.parcela.toUpper();
  const bool group = isGroupRow(current);
  for (const EnclosureRow& r : rows) {
    if (isGroupRow(r) != group) continue;
    if (r.poligono != current.poligono || r.parcela.toUpper() != parcela) continue;
    if (!r.usoSig.trimmed().toUpper().startsWith(crop)) continue;
    // Each match is toggled on its own, so rows already selected drop out while the others come
    // in.
    toggle(r);
  }
}

std::vector<EnclosureRow> selectedRows(const RegisterSelection& selection, const std::vector<EnclosureRow>& rows) {
  std::vector<EnclosureRow> out;
  for (uint32_t recno : selection.records()) {
    // The lookup keeps the selection's order, and a record no longer among rows is skipped.
    auto it = std::find_if(rows.begin(), rows.end(), [recno](const EnclosureRow& r) { return r.recno == recno; });
    if (it != rows.end()) out.push_back(*it);
  }
  return out;
}

std::optional<QString> groupConflict(const std::vector<EnclosureRow>& selected) {
  for (size_t i = 0; i < selected.size(); ++i) {
    const EnclosureRow& g = selected[i];
    if (!isGroupRow(g)) continue;
    // Used only in the message: a blank letter shows as "(sin letra)".
    const QString letter = g.identi2.trimmed().isEmpty() ? QStringLiteral("(sin letra)") : g.identi2.trimmed();
    for (size_t j = 0; j < selected.size(); ++j) {
      const EnclosureRow& r = selected[j];
      // Rows match on the raw letter, blanks included; the group row itself is skipped by its
      // index.
      if (j == i || r.identi2 != g.identi2) continue;
      // The same letter may be grouped twice; each group row holds the whole group's surface.
      if (isGroupRow(r))
        return QStringLiteral("La selección contiene dos veces la agrupación TODAS %1.\n"
                              "Sus recintos recibirían dos veces su parte del apunte: seleccione una sola de ellas.")
            .arg(letter);
      return QStringLiteral("La selección contiene la agrupación TODAS %1 y recintos de esa misma agrupación (%2).\n"
                            "Esos recintos recibirían dos veces su parte del apunte: seleccione la agrupación o sus "
                            "recintos, no ambos.")
          .arg(letter, r.identifi.trimmed());
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Group rows and totals

Sums groupSums(const std::vector<EnclosureRow>& rows, const QString& letter) {
  Sums s;
  for (const EnclosureRow& r : rows) {
    // Group rows never add to a group's sums, so a new total does not include an older total of
    // the same letter.
    if (isGroupRow(r) || r.identi2 != letter) continue;
    s.superficie += r.superficie;
    s.superCul += r.superCul;
    s.superTra += r.superTra;
    s.plantas += r.plantas;
  }
  return s;
}

QString groupNotice(const QString& letter) {
  return QStringLiteral("Se dará de alta un registro con la denominación TODAS ") + letter +
         QStringLiteral(" que contendrá la suma de la superficie de todos los recintos identificado en el campo "
                        "Agrupación con el dato ") +
         letter;
}

SurfaceTotals surfaceTotals(const std::vector<EnclosureRow>& rows) {
  SurfaceTotals t;
  for (const EnclosureRow& r : rows) {
    // Group rows are left out because they repeat the surfaces of their members.
    if (isGroupRow(r)) continue;
    t.toTreat += r.superTra;
    t.sigpac += r.superficie;
  }
  return t;
}

QString totalText(double total) {
  // The test uses the rounded value: 0.00004 rounds to 0 at four decimals and shows as eight
  // blanks.
  return platform::text::roundHalfAway(total, 4) > 0 ? fixed(total, 8, 4) : QString(8, QLatin1Char(' '));
}

// ---------------------------------------------------------------------------------------------
// Dates and stamps

namespace {

QString year4(int y) { return QString::number(y).rightJustified(4, QLatin1Char('0')); }

}  // namespace

std::optional<QString> VALIDAFECHA(platform::text::Date date, int year) {
  // An empty date takes year 0, so with any campaign year of 2 or more it is refused.
  const int y = date.isEmpty() ? 0 : date.year();
  if (y == year || y == year - 1) return std::nullopt;
  // Both years print as four digits, zero-padded.
  return QStringLiteral("El año de la fecha debe ser ") + year4(year) + QStringLiteral(" ó ") + year4(year - 1);
}

std::optional<QString> VALIDAFECHACOSECHA(platform::text::Date date, int year) {
  const int y = date.isEmpty() ? 0 : date.year();
  if (y == year || y == year - 1 || y == year + 1) return std::nullopt;
  return QStringLiteral("El año de la fecha debe ser ") + year4(year) + QStringLiteral(" ó ") + year4(year - 1) +
         QStringLiteral(" ó ") + year4(year + 1);
}

QString entryStamp(const QTime& time) { return time.toString(QStringLiteral("hh:mm:ss")); }

std::string entryKey(platform::text::Date date, const QString& hora) {
  // Hora is padded or cut to exactly 8 characters, so the time part of the key always has that
  // width.
  return date.dtos() + hora.leftJustified(8, QLatin1Char(' '), true).toStdString();
}

// Padded with blanks, unlike year4's zeros: year 999 gives " 999".
std::string campaignKey(int year) { return QString::number(year).rightJustified(4, QLatin1Char(' ')).toStdString(); }

QString deletedMessage(int count) {
  return QStringLiteral("Se han eliminado ") + QString::number(count).rightJustified(3, QLatin1Char(' ')) +
         QStringLiteral(" registros.");
}

QString changedMessage(int count) {
  return QStringLiteral("Se han modificado ") + QString::number(count).rightJustified(3, QLatin1Char(' ')) +
         QStringLiteral(" registros.");
}

}  // namespace farmregister
