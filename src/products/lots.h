#pragma once
// The lot record against its tables: a new lot from the positioned product and operator, the
// save that never overwrites stock it did not change, and the stock decrement.
#include <QString>

#include "products/copies.h"
#include "products/lot_logic.h"

namespace data {
class Store;
}

namespace products {

const FieldSet& lotDialogFields();

// A new lot of the catalogue's positioned product for the positioned operator, dated `today`.
Record newLotFields(platform::db::Cursor& catalogue, platform::db::Cursor& operators, platform::text::Date today);
Record positionedLotFields(platform::db::Cursor& lots);

// Recomputes Importe, IVA, ImpTotal and Queda of the copy (ACTU).
void applyActu(Record& f);

// Accept of the lot dialog. A quantity bought of zero or less, or a negative one used, is
// refused with its message. A new lot is appended whole, then OPERADOR->PorIVA takes its VAT
// (a failed lock there only sounds). A change writes what the user changed from the lot as the
// dialog read it (`f`'s row) over the lot as it stands under its lock, so Utiliza changes only
// when typed (an application or supply saved meanwhile is kept); the amounts and Queda then
// follow from the stored lot under the same lock. Then RutaDocu.
bool saveLot(data::Store& store, Record& f, bool isNew);

// One decrement of a lot under its lock: false with the reason when the lock failed or the
// lot (read again under the lock) has less left than the quantity, as stored.
struct DecrementResult {
  bool done = false;
  QString line;  // the summary's line
};
DecrementResult decrementLot(platform::db::Workspace& ws, const platform::Services& services, uint32_t lotRecno,
                             double quantity);

}  // namespace products
