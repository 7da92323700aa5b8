#include "data/locks.h"

#include <utility>

#include "platform/db/error.h"
#include "platform/db/table.h"
#include "platform/text/codepage.h"

namespace data {

using platform::db::Cursor;
using platform::db::DbError;
namespace expr = platform::expr;

namespace {

constexpr int kRetryMs = 500;

// RECLOCK's timing around any lock attempt.
template <typename Try>
bool retry(Try tryOnce, platform::Clock& clock, int seconds) {
  if (tryOnce()) return true;
  int leftMs = seconds * 1000;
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
  if (cursor.eof()) return false;
  return retry([&cursor] { return cursor.lock(); }, clock, seconds);
}


void failureTones(platform::Sound* sound) {
  if (!sound) return;
  sound->tone(400, 2);
  sound->tone(200, 2);
}

void saveFailed(const platform::Services& services, SaveKind kind) {
  failureTones(services.sound);
  if (services.prompter) services.prompter->info(kind == SaveKind::NewRow ? kCannotAdd : kCannotChange);
}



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

SaveLock::SaveLock(SaveLock&& other) noexcept
    : table_(std::exchange(other.table_, nullptr)), owned_(std::exchange(other.owned_, false)), kind_(other.kind_),
      recno_(other.recno_) {}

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
  if (rows.empty()) return true;
  return saveNewUnderLock(services, cursor, [&] { cursor.appendAll(rows); });
}

bool saveNewRecords(const platform::Services& services, Cursor& cursor, const std::string& records, uint32_t count) {
  if (count == 0) return true;
  return saveNewUnderLock(services, cursor, [&] { cursor.appendRecords(records, count); });
}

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

bool saveChange(const platform::Services& services, Cursor& cursor, const platform::db::RowValues& row) {
  // The row as the caller read it, before the lock reads it again: the fields the caller left
  // as they were are not written, so another station's change of them meanwhile stays.
  const std::string seen = cursor.eof() ? std::string() : cursor.record();
  return saveChange(services, cursor, [&](Cursor& c) { c.replace(row, seen); });
}

}  // namespace data
