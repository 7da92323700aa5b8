#pragma once
// Record locks with their timed retry (RECLOCK) and the save pattern every dialog follows, so
// that a failed lock always sounds and reads the same and never leaves half a row behind.
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/cursor.h"
#include "platform/db/group_save.h"
#include "platform/services.h"

namespace data {

// RECLOCK: locks the cursor's current row. Tries at once, then keeps trying every half second
// while `seconds` last (0 = until it succeeds): 5 seconds make 11 tries, the first two at
// once. Waits go through the clock.
bool RECLOCK(platform::db::Cursor& cursor, platform::Clock& clock, int seconds = 2);
// Every writer passes this to RECLOCK.
inline constexpr int kLockSeconds = 5;

// The lock of one save, held for a scope: the table's append lock for a new row (held while a
// new number is read and its row appended), or the cursor's current row for a change or a
// deletion. Taken with RECLOCK's timing; released when the scope ends, on every path, an
// exception included. A row lock this program already held before the scope stays held (the
// scope only releases what it took); append locks nest.
//
//   data::SaveLock lock(cursor, data::SaveLock::Record, *services.clock);
//   if (!lock) { data::saveFailed(services, data::SaveKind::Change); return false; }
//   cursor.replace(row);
class SaveLock {
 public:
  enum Kind { Append, Record };
  SaveLock(platform::db::Cursor& cursor, Kind kind, platform::Clock& clock, int seconds = kLockSeconds);
  ~SaveLock() { release(); }
  SaveLock(SaveLock&& other) noexcept;
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  SaveLock& operator=(SaveLock&&) = delete;

  bool held() const { return table_ != nullptr; }
  explicit operator bool() const { return held(); }
  // Releases before the scope ends (never throws; a second call does nothing).
  void release() noexcept;

 private:
  platform::db::Table* table_ = nullptr;  // set while the lock is held
  bool owned_ = false;                    // taken by this scope, so released by it
  Kind kind_;
  uint32_t recno_ = 0;
};

// One user action that changes several tables, as one save: every write made through cursors on
// these tables while the scope is held is on disk with all the others or, should anything cut
// the action short (a refused lock, a failed write, a kill, a power cut), none of it is. Take
// the rows' locks first (SaveLock), then this scope: it holds every table named for its length,
// so other stations' saves of them wait; read what the action needs of other tables before it.
// Messages about the save come after commit(). A scope inside another one that holds all of
// its tables is part of that one's save.
//
//   data::SaveLock row(supply, data::SaveLock::Record, clock);
//   data::ActionSave save(services, {&supply, &lot});
//   if (!row || !save) { ...failed... }
//   ...writes...
//   save.commit();
//   ...the message...
class ActionSave {
 public:
  ActionSave(const platform::Services& services, std::vector<platform::db::Cursor*> cursors, int seconds = kLockSeconds);
  ~ActionSave();
  ActionSave(const ActionSave&) = delete;
  ActionSave& operator=(const ActionSave&) = delete;

  bool held() const { return held_; }
  explicit operator bool() const { return held_; }
  // Everything written since the scope was taken, on disk as one save. Throws as a save does
  // when the disk refuses it; nothing of it is then kept.
  void commit();

 private:
  std::unique_ptr<platform::db::GroupSave> group_;
  bool held_ = false;
};

inline const QString kAttentionTitle = QStringLiteral("¡¡¡ Atención !!!");
inline const QString kCannotAdd = QStringLiteral("No es posible añadir el registro;inténtelo más tarde, por favor.");
inline const QString kCannotChange = QStringLiteral("No es posible la modificación;inténtelo más tarde, por favor.");
inline const QString kCannotDelete = QStringLiteral("No es posible borrar el registro;inténtelo más tarde, por favor.");

// The two tones of a failed lock or a refusal: 400 Hz then 200 Hz, 2 ticks each.
void failureTones(platform::Sound* sound);

// A row an action writes only when it can have it (the operator's counter or VAT, a remembered
// setting): its lock when the row is free; none when the cursor stands on no row or another
// station holds it, the failure tones then saying so where `sound`.
std::optional<SaveLock> lockIfFree(const platform::Services& services, platform::db::Cursor& cursor, bool sound = true);

enum class SaveKind { NewRow, Change };
// The tones and the information box of a failed save.
void saveFailed(const platform::Services& services, SaveKind kind);

// The save pattern for a new row: the whole row is appended in one write under the table's
// append lock (taken with RECLOCK's timing), so a failure leaves no blank row. On a failed lock
// sounds the tones, shows "No es posible añadir el registro;..." and returns false. The cursor
// stands on the new row afterwards.
bool saveNew(const platform::Services& services, platform::db::Cursor& cursor, const platform::db::RowValues& row);
// Several new rows as one save: all of them or none, under one append lock, written to disk once.
bool saveNewRows(const platform::Services& services, platform::db::Cursor& cursor,
                 const std::vector<platform::db::RowValues>& rows);
// The same with the records already made (platform::db::Cursor::fill), `count` of them back to back.
bool saveNewRecords(const platform::Services& services, platform::db::Cursor& cursor, const std::string& records,
                    uint32_t count);

// The row as a dialog was filled from it, kept from that moment: the only image a change of a
// whole dialog's row is compared against. Taken later (when the save starts), it would hold what
// another station stored meanwhile, and every field the dialog still shows with its old value
// would go back over that change.
class ShownRow {
 public:
  ShownRow() = default;  // no row: a new one, or a cursor at its end
  // The cursor's current row, as it stands now.
  explicit ShownRow(platform::db::Cursor& cursor);
  bool empty() const { return recno_ == 0; }
  uint32_t recno() const { return recno_; }
  const std::string& image() const { return image_; }
  const platform::db::Table* table() const { return table_; }

 private:
  std::string image_;
  uint32_t recno_ = 0;
  const platform::db::Table* table_ = nullptr;
};

inline const QString kDeletedElsewhere = QStringLiteral("Otro puesto ya ha eliminado este registro.");

// The row a dialog was filled from, locked and read afresh before an action's save holds its
// tables (a changed row's lock comes first, so that no message waits for the user while other
// stations wait for the save). No lock and true when `shown` is no row of the cursor's table.
// False, with no lock, when another station holds the row (the failed save said, as `kind`) or
// has deleted it meanwhile (said as a change's save says it).
bool lockShownRow(const platform::Services& services, platform::db::Cursor& cursor, const ShownRow& shown, SaveKind kind,
                  std::optional<SaveLock>& lock);

// The save pattern for a change of the row `shown` was taken from: RECLOCK(5), write, unlock,
// commit. The cursor is put on that row first. On a failed lock sounds the tones, shows "No es
// posible la modificación;..." and writes nothing; a row another station deleted meanwhile is
// not brought back: that is said and nothing is written. Of `row` only the fields whose value
// differs from `shown` are written, over the row as it stands under the lock: a field another
// station changed meanwhile and the dialog left alone keeps that change. `then`, when given,
// runs under the same lock once `row` is written, on the row as it stands: what it computes from
// that row (a lot's stock from its quantities) and writes is exact.
bool saveChange(const platform::Services& services, platform::db::Cursor& cursor, const ShownRow& shown,
                const platform::db::RowValues& row, const std::function<void(platform::db::Cursor&)>& then = {});
// The same for a caller that works out itself, from `shown`, what the user changed: `write`
// writes it while the lock is held (not run for a row deleted meanwhile).
bool saveChange(const platform::Services& services, platform::db::Cursor& cursor, const ShownRow& shown,
                const std::function<void(platform::db::Cursor&)>& write);
// The same with the fields written by `write` while the lock is held; the cursor shows the row
// as read under the lock, so a value computed from it there is exact.
bool saveChange(const platform::Services& services, platform::db::Cursor& cursor,
                const std::function<void(platform::db::Cursor&)>& write);
// Values the program itself sets on the current row (a setting, a total it computed), written
// as given over the row as read under the lock. Never a dialog's row: that goes through
// ShownRow, or its unchanged fields would undo another station's change.
bool saveFields(const platform::Services& services, platform::db::Cursor& cursor, const platform::db::RowValues& values);

}  // namespace data
