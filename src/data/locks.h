#pragma once
// Record locks with their timed retry (RECLOCK) and the save pattern every dialog follows, so
// that a failed lock always sounds and reads the same and never leaves half a row behind.
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/cursor.h"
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

inline const QString kAttentionTitle = QStringLiteral("¡¡¡ Atención !!!");
inline const QString kCannotAdd = QStringLiteral("No es posible añadir el registro;inténtelo más tarde, por favor.");
inline const QString kCannotChange = QStringLiteral("No es posible la modificación;inténtelo más tarde, por favor.");
inline const QString kCannotDelete = QStringLiteral("No es posible borrar el registro;inténtelo más tarde, por favor.");

// The two tones of a failed lock or a refusal: 400 Hz then 200 Hz, 2 ticks each.
void failureTones(platform::Sound* sound);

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

// The save pattern for a change of the current row: RECLOCK(5), write, unlock, commit. On a
// failed lock sounds the tones, shows "No es posible la modificación;..." and writes nothing.
// The lock reads the row again; of `row` only the fields whose value differs from the row as
// the cursor showed it before the save are written, over the row as it stands under the lock:
// a field another station changed meanwhile and this caller left alone keeps that change.
bool saveChange(const platform::Services& services, platform::db::Cursor& cursor, const platform::db::RowValues& row);
// The same with the fields written by `write` while the lock is held; the cursor shows the row
// as read under the lock, so a value computed from it there is exact.
bool saveChange(const platform::Services& services, platform::db::Cursor& cursor,
                const std::function<void(platform::db::Cursor&)>& write);

}  // namespace data
