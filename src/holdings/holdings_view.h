#pragma once
// What the holdings logic works on: the holdings, their plots and enclosures (the windows'
// cursors, so a save leaves them on the row written), the tables whose numbers a new holding,
// plot or enclosure must stay above, the program folder of the notes and documents, and the
// services. A view of the store, never the whole store.
#include <string>

#include "data/numbering.h"
#include "platform/db/cursor.h"
#include "platform/services.h"

namespace data {
class Store;
}

namespace holdings {

struct Holdings {
  platform::db::Cursor& explota;
  platform::db::Cursor& parcelas;
  platform::db::Cursor& recintos;
  data::NumberedTables numbered;
  std::string folder;
  const platform::Services& services;

  // The store's open cursors. Not explicit: a caller holding the store passes it as its view.
  Holdings(data::Store& store);  // NOLINT(google-explicit-constructor)
};

}  // namespace holdings
