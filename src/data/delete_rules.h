#pragma once
// BORRAREGISTRO: the one way a single row is deleted, with every table's rule: rows that are
// never deleted, rows kept while others depend on them, the rows deleted with them (all or
// none), the notices, and the supply that gives its quantity back to its lot.
#include <QString>
#include <string_view>

namespace data {

class Store;

enum class DeleteOutcome {
  Cancelled,   // the user answered No (to either question)
  Refused,     // the table's rule keeps the row; its message was shown
  LockFailed,  // the row, a dependent row or the lot could not be locked; nothing changed
  Deleted,
};

inline const QString kDeleteTitle = QStringLiteral("Eliminar registro");

// Deletes the current row of the cursor `alias` after the question "¿ Seguro que quiere borrar
// este registro ?" followed by `description`. The cursors a rule consults keep their position,
// order and scope; the caller refreshes its grid in every case.
DeleteOutcome borraRegistro(Store& store, std::string_view alias, const QString& description);

// REPONCANTIDADPRODUCTO: gives the quantity of the current SUMINIS row back to the current
// ADQUISI row and says so; false (after the failed-change message) when the lot stays locked.
bool reponCantidadProducto(Store& store);

}  // namespace data
