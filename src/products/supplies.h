#pragma once
// The supply record against its tables: a new supply from the positioned lot, ACTUSUMI on the
// dialog's copy, and the save that lowers the lot under the lot's own lock.
#include <QString>
#include <QStringList>

#include "products/copies.h"
#include "products/supply_logic.h"

namespace data {
class Store;
}

namespace products {

const FieldSet& supplyDialogFields();

// A new supply of the lot `lots` stands on, for the positioned operator, dated `today`.
Record newSupplyFields(platform::db::Cursor& lots, platform::db::Cursor& operators, platform::text::Date today);
Record positionedSupplyFields(platform::db::Cursor& supplies);

// ACTUSUMI on the copy: its quantity against its copy of the lot (Queda1, Utiliza1); the
// lot's state after the supply and the amounts are written into the copy.
SupplyCheck applyActusumi(Record& f);

// Accept of the supply dialog; false when nothing was stored (the user was told why).
// A new supply locks its lot (record `lotRecno`), reads it again, checks the quantity against
// what is left now, appends the supply whole with the lot's state as read under that lock and
// lowers the lot, all before the lock is released; then OPERADOR->PorIVA and the summary box.
// A saved supply keeps its quantity (`loadedCantidad`): a change of it is refused; of its other
// fields what the user changed from the supply as read is written under the supply's lock, its
// stock fields never. Then RutaDocu.
bool saveSupply(data::Store& store, Record& f, bool isNew, double loadedCantidad, uint32_t lotRecno);

}  // namespace products
