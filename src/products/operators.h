#pragma once
// The operator record against its tables: the fields the dialogs edit, the checks of Accept,
// the save (new row whole under the append lock), the folder, and the contract data.
#include <QString>
#include <QStringList>
#include <array>
#include <string>
#include <vector>

#include "products/copies.h"
#include "products/operator_logic.h"

namespace data {
class Store;
}

namespace products {

const FieldSet& operatorDialogFields();
const FieldSet& contractFields();

// The contract data's numbered fields, slot by slot.
const std::array<Field<QString>, 4>& applicatorNames();
const std::array<Field<QString>, 4>& applicatorNifs();
const std::array<Field<QString>, 4>& applicatorCards();
const std::array<Field<QString>, 4>& applicatorCardTypes();

Record newOperatorFields();
Record positionedOperatorFields(platform::db::Cursor& operators);

// Look-ups on cursors of their own (the grids' cursors stay where they are).
std::vector<OperatorRef> operatorRefs(platform::db::Workspace& ws);
bool operatorCodeInUse(platform::db::Workspace& ws, const QString& code);
bool operatorHasOrders(platform::db::Workspace& ws, const QString& nif);
bool operatorHasLots(platform::db::Workspace& ws, const QString& nif);
// Whether the positioned operator's tax number and type are frozen.
bool positionedOperatorInUse(platform::db::Cursor& operators, platform::db::Workspace& ws);

// Every message Accept must show before anything is stored: the code checks, then the tax
// number against the other operators. Empty = store.
QStringList operatorAcceptMessages(platform::db::Cursor& operators, platform::db::Workspace& ws, const Record& f, bool isNew, uint32_t selfRecno);

inline const QString kFrozenOperator = QStringLiteral(
    "El NIF/CIF y el tipo de este operador no se pueden cambiar porque ya tiene órdenes de tratamiento o productos en alta.");

// Stores the dialog's copy (the save pattern): a new operator whole under the append lock with
// its first order number; a change under the row's lock, refused when it would change the
// tax number or type of an operator in use. Then the documents folder is made and, for a new
// applicator, the reminder shown. OPERADOR stands on the row. False when nothing was stored.
bool saveOperator(data::Store& store, Record& f, bool isNew, int startYear);

// DATOSADICIONALESCONTRATO's copy: empty representative and first applicator show the
// operator's own data.
Record contractDataFields(platform::db::Cursor& operators);
bool saveContractData(const platform::Services& services, platform::db::Cursor& operators, Record& f);

}  // namespace products
