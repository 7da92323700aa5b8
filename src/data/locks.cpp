/*
 * Provides record, append and group-save locking with a single retry timing, plus the save helpers
 * that the windows call. retry() drives every wait: RECLOCK and the append lock use it directly,
 * and ActionSave wraps bursts of group-save attempts in it. A SaveLock owns only a lock it took
 * itself, so a nested scope over a row that an outer scope already holds never unlocks it. The
 * saveChange family locks the row, runs the write, releases the lock and then commits. The
 * ShownRow forms first move the cursor back to the row the dialog showed, and they refuse to write
 * over a row that another station deleted.
 */
#include "data/locks.h"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/db/error.h"
#include "platform/db/table.h"
#include "platform/text/codepage.h"

namespace data {

using platform::db::Cursor;
using platform::db::DbError;
namespace expr = platform::expr;

namespace {

// This is the pause between tries. With seconds = 2, the immediate try is followed by rounds at
// 2000, 1500, 1000 and 500 ms left, so there are five tries and four pauses in all.
constexpr int kRetryMs = 500;

// RECLOCK's timing around any lock attempt.
template <typename Try>
bool retry(Try tryOnce, platform::Clock& clock, int seconds) {
  if (tryOnce()) return true;
  int leftMs = seconds * 1000;
  // With seconds == 0 it keeps trying until a try succeeds. A negative count leaves only the first
  // try.
  while (seconds == 0 || leftMs > 0) {
    if (tryOnce()) return true;
    clock.sleepMs(kRetryMs);
    leftMs -= kRetryMs;
  }
  return false;
}

// The table's append lock with RECLOCK's timing.
bool lockAppendTimed(platform::db::Table& table, platform::Clock& clock, int seconds) {
  return retry([&table] { return table.lockHeader(); }, clock, seconds);
}

}  // namespace

bool RECLOCK(Cursor& cursor, platform::Clock& clock, int seconds) {
  // At end of file there is no row to lock, so it fails without a single try.
  if (cursor.eof()) return false;
  return retry([&cursor] { return cursor.lock(); }, clock, seconds);
}


ActionSave::ActionSave(const platform::Services& services, std::vector<Cursor*> cursors, int seconds) {
  std::vector<std::shared_ptr<platform::db::Table>> tables;
  size_t inOuter = 0;
  // Null cursors are skipped. If any named table is already inside an outer save, every one must
  // be, or the call is a usage error. A nested save then takes no group of its own and counts as
  // held.
  for (Cursor* c : cursors) {
    if (!c) continue;
    tables.push_back(c->tablePtr());
    if (c->table().grouped()) ++inOuter;
  }
  if (inOuter > 0) {
    if (inOuter != tables.size())
      throw DbError(DbError::Kind::Usage, "Un guardado dentro de otro nombra tablas que el de fuera no tiene.");
    held_ = true;  // the outer scope's save
    return;
  }
  group_ = std::make_unique<platform::db::GroupSave>(std::move(tables));
  // Other stations' saves hold these tables for a moment: a burst of quick tries, then
  // RECLOCK's timing.
  held_ = retry(
      [this] {
        // Each retry round is a burst of up to 250 tryBegin calls, 200 microseconds apart, before
        // RECLOCK's 500 ms pause.
        for (int i = 0; i < 250; ++i) {
          if (group_->tryBegin()) return true;
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
      },
      *services.clock, seconds);
}

ActionSave::~ActionSave() = default;

// A nested save has no group, so its tables are put on disk by the outer save's commit.
void ActionSave::commit() {
  if (group_) group_->commit();
}

// With no sound device there are no tones.
void failureTones(platform::Sound* sound) {
  if (!sound) return;
  sound->tone(400, 2);
  sound->tone(200, 2);
}

std::optional<SaveLock> lockIfFree(const platform::Services& services, platform::db::Cursor& cursor, bool sound) {
  // A row at end of file gives no lock and no tones. A failed lock plays tones only when `sound`
  // asks for them.
  if (cursor.eof()) return std::nullopt;
  std::optional<SaveLock> lock(std::in_place, cursor, SaveLock::Record, *services.clock);
  if (*lock) return lock;
  if (sound) failureTones(services.sound);
  return std::nullopt;
}

// The tones always play. The message needs a prompter and depends on kind: kCannotAdd for a new
// row, kCannotChange otherwise.
void saveFailed(const platform::Services& services, SaveKind kind) {
  failureTones(services.sound);
  if (services.prompter) services.prompter->info(kind == SaveKind::NewRow ? kCannotAdd : kCannotChange);
}



// An Append lock is the table's header lock. A Record lock at end of file leaves table_ null. A
// row the table already holds locked is recorded without ownership, so release() leaves it to the
// scope that took it.
SaveLock::SaveLock(Cursor& cursor, Kind kind, platform::Clock& clock, int seconds) : kind_(kind) {
  platform::db::Table& table = cursor.table();
  if (kind == Append) {
    if (lockAppendTimed(table, clock, seconds)) table_ = &table, owned_ = true;
    return;
  }
  if (cursor.eof()) return;
  recno_ = cursor.recno();
  if (table.isLocked(recno_)) {
    table_ = &table;  // an outer scope holds it and releases it
    return;
  }
  if (RECLOCK(cursor, clock, seconds)) table_ = &table, owned_ = true;
}

// The moved-from lock gives up its table and ownership, so only one of the two can unlock.
SaveLock::SaveLock(SaveLock&& other) noexcept
    : table_(std::exchange(other.table_, nullptr)), owned_(std::exchange(other.owned_, false)), kind_(other.kind_),
      recno_(other.recno_) {}

// Both fields are cleared first, so a second release, or one after a move, does nothing. Only an
// owned lock is unlocked.
void SaveLock::release() noexcept {
  platform::db::Table* table = std::exchange(table_, nullptr);
  if (!table || !std::exchange(owned_, false)) return;
  try {
    if (kind_ == Append)
      table->unlockHeader();
    else
      table->unlock(recno_);
  } catch (...) {
    // The lock goes with the file when it closes; an unlock that failed leaves nothing to undo.
  }
}

namespace {

bool saveNewRow(const platform::Services& services, Cursor& cursor, const platform::db::RowValues& row) {
  SaveLock lock(cursor, SaveLock::Append, *services.clock);
  if (!lock) {
    saveFailed(services, SaveKind::NewRow);
    return false;
  }
  cursor.append(row);
  cursor.commit();
  return true;
}

}  // namespace

bool saveNew(const platform::Services& services, Cursor& cursor, const platform::db::RowValues& row) {
  return saveNewRow(services, cursor, row);
}

namespace {
// Appends under the append lock, then puts them on disk once.
template <typename Append>
bool saveNewUnderLock(const platform::Services& services, Cursor& cursor, Append append) {
  SaveLock lock(cursor, SaveLock::Append, *services.clock);
  if (!lock) {
    saveFailed(services, SaveKind::NewRow);
    return false;
  }
  append();
  cursor.commit();
  return true;
}
}  // namespace

bool saveNewRows(const platform::Services& services, Cursor& cursor, const std::vector<platform::db::RowValues>& rows) {
  // An empty batch takes no lock, writes nothing and shows no message, yet counts as saved;
  // saveNewRecords does the same when count is 0.
  if (rows.empty()) return true;
  return saveNewUnderLock(services, cursor, [&] { cursor.appendAll(rows); });
}

bool saveNewRecords(const platform::Services& services, Cursor& cursor, const std::string& records, uint32_t count) {
  if (count == 0) return true;
  return saveNewUnderLock(services, cursor, [&] { cursor.appendRecords(records, count); });
}

// The write runs under the row lock, and the lock is released before commit.
bool saveChange(const platform::Services& services, Cursor& cursor,
                const std::function<void(Cursor&)>& write) {
  SaveLock lock(cursor, SaveLock::Record, *services.clock);
  if (!lock) {
    saveFailed(services, SaveKind::Change);
    return false;
  }
  write(cursor);
  lock.release();
  cursor.commit();
  return true;
}

// At end of file the ShownRow stays empty. saveChange then throws on it, and lockShownRow takes no
// lock for it.
ShownRow::ShownRow(Cursor& cursor) {
  if (cursor.eof()) return;
  image_ = cursor.record();
  recno_ = cursor.recno();
  table_ = &cursor.table();
}

bool saveChange(const platform::Services& services, Cursor& cursor, const ShownRow& shown,
                const platform::db::RowValues& row, const std::function<void(Cursor&)>& then) {
  return saveChange(services, cursor, shown, [&](Cursor& c) {
    c.replace(row, shown.image());
    if (then) then(c);
  });
}

// If another station deleted the shown row, write is skipped and the commit still runs with
// nothing changed. kDeletedElsewhere is then shown and the result is false.
bool saveChange(const platform::Services& services, Cursor& cursor, const ShownRow& shown,
                const std::function<void(Cursor&)>& write) {
  if (shown.empty() || shown.table() != &cursor.table())
    throw DbError(DbError::Kind::Usage, "Se guarda un cambio sin la fila que mostraba el formulario en " + cursor.alias() + ".");
  // The row the dialog showed, wherever the window's cursor has gone since.
  if (cursor.eof() || cursor.recno() != shown.recno()) cursor.go(shown.recno());
  bool gone = false;
  const bool saved = saveChange(services, cursor, [&](Cursor& c) {
    gone = c.deleted();
    if (!gone) write(c);
  });
  if (saved && gone) {
    if (services.prompter) services.prompter->stop(kDeletedElsewhere, kAttentionTitle);
    return false;
  }
  return saved;
}

// `lock` is emptied first and holds the row lock only when true is returned for a shown row. With
// no shown row, or one from another table, there is nothing to hold and the answer is true. A
// failed lock reports through saveFailed with `kind`. A row deleted elsewhere drops the lock
// again.
bool lockShownRow(const platform::Services& services, Cursor& cursor, const ShownRow& shown, SaveKind kind,
                  std::optional<SaveLock>& lock) {
  lock.reset();
  if (shown.empty() || shown.table() != &cursor.table()) return true;
  if (cursor.eof() || cursor.recno() != shown.recno()) cursor.go(shown.recno());
  lock.emplace(cursor, SaveLock::Record, *services.clock);
  if (!*lock) {
    lock.reset();
    saveFailed(services, kind);
    return false;
  }
  if (!cursor.eof() && cursor.deleted()) {
    lock.reset();
    if (services.prompter) services.prompter->stop(kDeletedElsewhere, kAttentionTitle);
    return false;
  }
  return true;
}

// Writes `values` over the cursor's current row under its lock, with no check that the row is
// still live.
bool saveFields(const platform::Services& services, Cursor& cursor, const platform::db::RowValues& values) {
  return saveChange(services, cursor, [&](Cursor& c) { c.replace(values); });
}

}  // namespace data
