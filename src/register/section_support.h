#pragma once
// What the register's section entry dialogs share besides their base class: reading the
// selected enclosures, the checks before anything is written, and the saves of one row or of a
// whole entry over the selection under its enclosures' locks.
#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "data/locks.h"
#include "platform/db/cursor.h"
#include "platform/db/table.h"
#include "platform/services.h"
#include "register/register_store.h"

class QLabel;

namespace farmregister {

struct SectionCursors;

namespace entry {

inline const QColor kHolding(150, 250, 150);
inline const QColor kEnclosure(255, 255, 150);

// A selected enclosure deleted by another station between the share-out and its lock.
extern const QString kDeletedMeanwhile;

void stop(const platform::Services& s, const QString& text);
EntryOutcome refused(const platform::Services& s, const QString& text);

// A text as wide as its field, so the edit field offers the whole width.
QString padded(const QString& v, const platform::db::Field<QString>& f);
// The table's own refusal of a value that does not fit, before anything is written (throws).
void checkFits(platform::db::Cursor& c, const platform::db::RowValues& row);

// An enclosure without holding or code cannot take an entry.
bool blank(const EnclosureRow& t);

template <class T>
void identify(platform::db::RowValues& row, const EnclosureRow& t) {
  row.set(T::Identifi, t.identifi)
      .set(T::Identi2, t.identi2)
      .set(T::NExplota, t.nexplota)
      .set(T::NParcela, t.nparcela)
      .set(T::NRecinto, t.nrecinto);
}

// The selected enclosures by record number, in selection order, read through the window's
// cursor, which comes back to its row: the one reader of the selection for every entry and its
// S. Rows another station deleted since they were selected are left out.
std::vector<EnclosureRow> readSelected(platform::db::Cursor& enclosures, const std::vector<uint32_t>& records);
// The enclosure rows a several-enclosures save holds while its rows go in. Each row is read and
// locked inside one read session of the enclosures (its reads come from the session's blocks,
// no other station's change lands meanwhile, so a row read there is the row under its lock); a
// row another station holds is waited for the usual way (RECLOCK's timing) with the session let
// go, since that station's save waits for it. Rows of the targets that follow one another (a
// plot's enclosures) are locked first, each run in one call. The rows it locked are released
// together when it ends, on every path; one this program held before stays held.
class HeldEnclosures {
 public:
  enum class Got { Held, Busy, Deleted };
  HeldEnclosures(platform::db::Cursor& enclosures, platform::Clock& clock, const std::vector<EnclosureRow>& targets);
  ~HeldEnclosures() { release(); }
  HeldEnclosures(const HeldEnclosures&) = delete;
  HeldEnclosures& operator=(const HeldEnclosures&) = delete;

  // Locks enclosure row `recno` and leaves the cursor on it. Busy: not locked (another station
  // keeps it); Deleted: locked, but another station deleted it meanwhile. Anything but Held ends
  // the read session, so the caller may ask the user.
  Got take(uint32_t recno);
  // Ends the read session before the save; the rows stay held.
  void doneReading() { reading_.reset(); }
  // Ends the session and releases every row taken (never throws).
  void release() noexcept;

 private:
  platform::db::Cursor& c_;
  platform::Clock& clock_;
  std::optional<platform::db::ReadSession> reading_;
  std::vector<uint32_t> taken_;        // locked here at the first try
  std::vector<uint32_t> inRuns_;       // of them, those locked with their run, ascending
  std::vector<data::SaveLock> waited_;  // locked after a wait, or held before
};

// The checks of a several-enclosures entry; the message that refuses it, or nothing.
std::optional<QString> selectionRefused(const std::vector<EnclosureRow>& chosen);
// "Añadir apunte a todos los recintos seleccionados": true on Yes.
bool askAll(const platform::Services& s);

// An entry's rows as one save while every enclosure row of it is held.
EntryOutcome writeEntry(const platform::Services& s, platform::db::Cursor& section, platform::db::Cursor& enclosures,
                        const std::vector<EnclosureRow>& targets, const std::vector<platform::db::RowValues>& rows);
// One row: a change of the section row `shown` (only what differs from it, the row as the
// dialog read it, is written; `stamp` only along with another change), or a new row for the
// current enclosure.
EntryOutcome writeOne(const platform::Services& s, const SectionCursors& c, platform::db::RowValues row, bool isNew,
                      const std::function<void(platform::db::RowValues&, const EnclosureRow&)>& identifyFn,
                      const data::ShownRow& shown = {}, std::string_view stamp = {});
// Runs a save, turning the table's refusal of a value into its message.
EntryOutcome guardedSave(const platform::Services& s, const std::function<EntryOutcome()>& fn);
// The campaign as the section tables key it.
QString campaign(int year);

// A header label of the dialogs: bold, on its colour.
void header(QLabel* label, const QString& text, const QColor& colour, const QFont& base);
// The labels a several-enclosures dialog lists: the selection's, or the current enclosure's
// alone when nothing is selected (the selection itself stays empty).
QStringList listedLabels(const RegisterSelection& selection, platform::db::Cursor& enclosures);

}  // namespace entry
}  // namespace farmregister
