/*
 * Binds the three cursors by reference to the store's own and takes its numbered tables, folder
 * and services.
 */
#include "holdings/holdings_view.h"

#include "data/store.h"
#include "data/tables.h"

namespace holdings {

Holdings::Holdings(data::Store& store)
    : explota(store.cursor(tables::alias::EXPLOTA)),
      parcelas(store.cursor(tables::alias::PARCELAS)),
      recintos(store.cursor(tables::alias::RECINTOS)),
      numbered(data::NumberedTables::of(store)),
      folder(store.folder()),
      services(store.services()) {}

}  // namespace holdings
