#pragma once
// BORRAREGISTRO: the one way a single row is deleted, with every table's rule: rows that are
// never deleted, rows kept while others depend on them, the rows deleted with them (all or
// none), the notices, and the supply that gives its quantity back to its lot.
#include <QString>
#include <functional>
#include <string_view>

#include "platform/db/field.h"

namespace platform {
struct Services;
namespace db {
class Cursor;
}
}  // namespace platform

namespace data {

class Store;

enum class DeleteOutcome {
  Cancelled,   // the user answered No (to either question)
  Refused,     // the table's rule keeps the row; its message was shown
  LockFailed,  // the row, a dependent row or the lot could not be locked; nothing changed
  Gone,        // another station deleted the row first; that was said and nothing changed
  Deleted,
};

inline const QString kDeleteTitle = QStringLiteral("Eliminar registro");

// Deletes the current row of the cursor `alias` after the question "¿ Seguro que quiere borrar
// este registro ?" followed by `description`. The rule of the cursor's table applies (any
// cursor of the table: GASTOS2 as GASTOS). The rules read through cursors of their own, so the
// cursors the windows use keep their position, order, scope and filter; the caller refreshes
// its grid in every case. The store gives the tables the rules consult and, for a supply, the
// lot the ADQUISI cursor stands on.
//
// `also`: a row the deletion changes besides its own tables (a holding's totals after one of its
// plots goes), in the same save. Its cursor's current row is locked with the deleted row, before
// the save holds the tables; `write` runs on it once the row is deleted.
struct AlsoWritten {
  platform::db::Cursor* cursor = nullptr;
  std::function<void(platform::db::Cursor&)> write;
};
DeleteOutcome BORRAREGISTRO(Store& store, std::string_view alias, const QString& description, const AlsoWritten& also = {});
template <class Table>
DeleteOutcome BORRAREGISTRO(Store& store, platform::db::AliasRef<Table> alias, const QString& description) {
  return BORRAREGISTRO(store, alias.name, description);
}

}  // namespace data
