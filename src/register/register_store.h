#pragma once
// The farm register's reads and writes: the enclosure rows of a scope, a new treatment entry
// shared out over the selected enclosures, the deletion and efficacy change of a whole entry,
// the group-total rows, and the product and machine lists the treatment dialog offers.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/tables.h"
#include "platform/db/workspace.h"
#include "platform/services.h"
#include "register/enclosure_logic.h"
#include "register/treatment_logic.h"

namespace data {
class Store;
class Row;
}  // namespace data

namespace farmregister {

// The cursors of the register and the tags it uses. Every section table numbers its tags
// alike: 2 is campaign, holding and date, 5 the entry key DTOS(Fecha)+Hora.
inline constexpr auto kEnclosures = tables::alias::CUADERNO;
inline constexpr auto kTreatments = tables::alias::CUADER1;
inline constexpr auto kHoldings = tables::alias::EXPLOTA;
inline constexpr platform::db::TagRef kDateTag = tables::CUADER1::Tag::CAMPANA;
inline constexpr platform::db::TagRef kEntryTag = tables::CUADER1::Tag::HORA;

// Brings a cursor back to the row it stood on when the scope ends, on every path.
class ComeBack {
 public:
  explicit ComeBack(platform::db::Cursor& c) : c_(c), eof_(c.eof()), at_(c.eof() ? 0 : c.recno()) {}
  ~ComeBack() {
    try {
      if (eof_) c_.goTop();
      else c_.go(at_);
    } catch (...) {
      // The grid re-reads its cursor when it repaints; a failed move leaves nothing to undo.
    }
  }
  ComeBack(const ComeBack&) = delete;
  ComeBack& operator=(const ComeBack&) = delete;

 private:
  platform::db::Cursor& c_;
  bool eof_;
  uint32_t at_;
};

// The current row of a CUADERNO cursor.
EnclosureRow enclosureRow(platform::db::Cursor& c);
// Every row of the cursor's scope in key order; the cursor comes back to its row.
std::vector<EnclosureRow> enclosureRows(platform::db::Cursor& c);
// The CUADERNO rows of a holding and campaign, read through a cursor of our own.
std::vector<EnclosureRow> enclosureRows(data::Store& store, int year, const std::string& nexplota);
// The surface totals of the cursor's scope, as surfaceTotals of its rows gives them, reading
// only the three fields they need; the cursor comes back to its row.
SurfaceTotals surfaceTotals(platform::db::Cursor& c);

// The treatment pick list: the blank line, then one line per product. QUINDAR and PLEXIRAN (and
// the mode "GIP") read the product catalogue PRODUFI; TARNELO the expense concepts of group
// "001" of the holding... of CONCEPTO, in their order.
QStringList treatmentPickList(data::Store& store, bool catalogue);
// The machine list of the holding `holdings` stands on.
QStringList machineList(platform::db::Cursor& holdings);

enum class EntryResult {
  Saved,      // rows written (some enclosures may have been skipped after a failed lock)
  Cancelled,  // the user answered No: the dialog stays open with its values
  Refused,    // a message said why (no quantity, a value too wide, a group mixed with its members)
};
struct EntryOutcome {
  EntryResult result = EntryResult::Refused;
  int rows = 0;     // rows appended
  int skipped = 0;  // enclosures left out because their row stayed locked
};
// SALVARCUADER1NUEVO: the confirmation, the checks, then for each selected enclosure in order
// its record lock and one row per slot up to the last with a quantity. Every row is checked
// against the table before the first is written, so a figure too wide refuses the whole entry.
EntryOutcome saveTreatmentEntry(data::Store& store, const TreatmentHeader& header, const Slots& products,
                                const std::vector<uint32_t>& selection);

// Locks the current row, trying again after each failure message; after a few rounds asks
// whether to go on. Nothing when the user gives up.
std::optional<data::SaveLock> lockWithRetry(const platform::Services& services, platform::db::Cursor& c,
                                            const QString& failure);

// BORRAMISMODIA: deletes the whole entry of the current row of the section cursor `current`,
// only rows of the same campaign and holding. Returns the rows deleted, -1 when the user said No.
int BORRAMISMODIA(data::Store& store, platform::db::Cursor& current, const QString& text);
// CUADER1MODITODO's save: the efficacy of every row of the current treatment's entry (same
// campaign and holding), after its question. Returns the rows changed, -1 when cancelled.
int modifyEntryEfficacy(data::Store& store, platform::db::Cursor& treatments, const QString& title, const QString& efficacy);

// A new group-total row "TODAS <letter>" copying the current CUADERNO row's descriptive fields
// (with the date, notes and descriptive texts of `edited` when given: the enclosure-row
// dialog's values) and holding the sums of the ordinary rows of that letter. False after a
// failed lock, or (with the message, nothing written) when a sum is more than its field holds.
bool saveGroupRow(const platform::Services& services, platform::db::Cursor& enclosures, int year,
                  const platform::db::RowValues* edited = nullptr);

// The save of every change dialog of the register: writes only the values of `row` that differ
// from the row as the dialog loaded it (`shown`), onto the row read again under its lock. An
// edit-free Aceptar writes nothing, and what another station changed meanwhile in fields the
// user left alone stays. `stamp` (the entry stamp a changed row takes) is written only along
// with some other change. False after a failed lock, or for a row another station deleted
// (nothing written; said).
bool saveChangedFields(const platform::Services& services, platform::db::Cursor& c, const data::ShownRow& shown,
                       const platform::db::RowValues& row, std::string_view stamp = {});

// The enclosure-row dialog's save of a changed CUADERNO row: its descriptive fields,
// surfaces, plants, group letter and date, never its identification. False after a failed lock.
bool saveEnclosureRow(const platform::Services& services, platform::db::Cursor& enclosures, const data::ShownRow& shown,
                      const platform::db::RowValues& values);

// PANCUADER1's save of one changed treatment row: the fields the dialog edits, under the row's
// lock. The row keeps its own holding, plot, enclosure, group letter, order, tank and measure
// fields. False after a failed lock (nothing written).
bool saveTreatmentChange(const platform::Services& services, platform::db::Cursor& treatments, const data::ShownRow& shown,
                         const platform::db::RowValues& values);
// ALTERNATIVANOQUIMICA's save: the justification and measure fields of the current row.
bool saveAlternative(const platform::Services& services, platform::db::Cursor& treatments, const data::ShownRow& shown,
                     const QString& justiAl, const QString& tiMedida, const QString& inMedida, platform::text::Date feMedida);

// The SIGPAC surface of the register enclosure row a section row belongs to (same campaign,
// holding, plot and enclosure, and the same code and group letter where several match), read
// through a cursor of its own; 0 when there is none.
double ownEnclosureSuperficie(data::Store& store, platform::db::Cursor& section);

}  // namespace farmregister
