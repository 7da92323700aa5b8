#pragma once
// What every section of the farm register shares: the register enclosure rows as the window
// reads them, the enclosure selection (kept on record numbers), the group-total rows "TODAS",
// the surface totals, the two date checks and the entry stamp that ties one entry's rows.
#include <QString>
#include <QStringList>
#include <QTime>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/date.h"

namespace farmregister {

// One CUADERNO row, as the selection, the totals and the new entries written for it need it.
struct EnclosureRow {
  uint32_t recno = 0;
  QString identifi;  // 10 characters as stored
  QString identi2;   // the group letter, or a blank
  QString nexplota;
  QString nparcela;
  QString nrecinto;
  QString poligono;
  QString parcela;
  QString usoSig;
  double superficie = 0;
  double superTra = 0;
  double superCul = 0;
  double plantas = 0;
};

inline const QString kGroupCode = QStringLiteral("TODAS");
// A group-total row: Identifi "TODAS".
bool isGroupRow(const QString& identifi);
bool isGroupRow(const EnclosureRow& row);

// STR(value, width, decimals): half away from zero, right-aligned; never starred.
QString fixed(double value, int width, int decimals);

// The selection's label of a row: Identifi + " " + Identi2 + " " + SuperTra (8,4) + " Has.".
QString selectionLabel(const QString& identifi, const QString& identi2, double superTra);
QString selectionLabel(const EnclosureRow& row);

// The register selection: labels and CUADERNO record numbers, changed together as pairs. A row
// is identified by its record number only, so two rows with the same code are independent.
class RegisterSelection {
 public:
  const QStringList& labels() const { return labels_; }
  const std::vector<uint32_t>& records() const { return records_; }
  bool empty() const { return records_.empty(); }
  int size() const { return static_cast<int>(records_.size()); }
  bool contains(uint32_t recno) const;

  // Toggles one row; returns whether it is selected afterwards.
  bool toggle(const EnclosureRow& row);
  void add(const EnclosureRow& row);
  // Drops a row (a deleted enclosure row leaves the selection with it).
  void remove(uint32_t recno);
  void clear();
  // With anything selected, empties the selection; otherwise selects every ordinary row given
  // (group-total rows are left out, so no enclosure is counted twice).
  void toggleAll(const std::vector<EnclosureRow>& rows);
  // Toggles every row of the same polygon and parcel whose crop begins with the current row's
  // crop (a current row without crop matches every crop). Group rows only match group rows.
  void toggleSamePlotCrop(const std::vector<EnclosureRow>& rows, const EnclosureRow& current);

 private:
  QStringList labels_;
  std::vector<uint32_t> records_;
};

// The selected rows, in selection order (rows not found among `rows` are left out).
std::vector<EnclosureRow> selectedRows(const RegisterSelection& selection, const std::vector<EnclosureRow>& rows);

// A selection that holds a group-total row together with rows of its group, or two group-total
// rows of one letter, would give those enclosures their quantity twice: the message that
// refuses it, or nothing when it is sound.
std::optional<QString> groupConflict(const std::vector<EnclosureRow>& selected);

// The sums a new group-total row of `letter` takes: ordinary rows of that letter only.
struct Sums {
  double superficie = 0;
  double superCul = 0;
  double superTra = 0;
  double plantas = 0;
};
Sums groupSums(const std::vector<EnclosureRow>& rows, const QString& letter);
QString groupNotice(const QString& letter);

// The window's surface totals: SuperTra and Superficie of the ordinary rows.
struct SurfaceTotals {
  double toTreat = 0;
  double sigpac = 0;
};
SurfaceTotals surfaceTotals(const std::vector<EnclosureRow>& rows);
// A total as its label shows it: 8 wide with 4 decimals, or 8 blanks when not above zero.
QString totalText(double total);

// VALIDAFECHA: a register date must fall in the campaign year or the year before. Returns the
// message that refuses it, or nothing when it passes. An empty date is refused.
std::optional<QString> VALIDAFECHA(platform::text::Date date, int year);
// VALIDAFECHACOSECHA: harvest dates may also fall in the year after.
std::optional<QString> VALIDAFECHACOSECHA(platform::text::Date date, int year);

// The entry stamp: the time of day "hh:mm:ss" read when an entry dialog opens.
QString entryStamp(const QTime& time);
// The key of tag HORA for an entry: DTOS(Fecha) + Hora.
std::string entryKey(platform::text::Date date, const QString& hora);
// The campaign key of the register tables: the year in 4 characters.
std::string campaignKey(int year);

// "Se han eliminado   6 registros." / "Se han modificado   6 registros."
QString deletedMessage(int count);
QString changedMessage(int count);

}  // namespace farmregister
