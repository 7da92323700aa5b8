#pragma once
// Treatment orders and applications against their tables: the editor's copy of a new or stored
// record, and SALVARORDENTRATAMIENTO, the save with its enclosure rows, the application's
// breakdown, the operator's counter, the lot consumption and the posting into the register.
//
// A save is all or nothing: every lock it needs is taken before the first write, a write that
// fails undoes the rows it appended, and the posting writes only the register rows an earlier,
// interrupted posting left out.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/db/cursor.h"
#include "platform/db/workspace.h"
#include "platform/services.h"
#include "treatments/order_logic.h"

namespace treatments {

// The cursors a record is read from and written to. `header` and `rows` are ORDENES and
// ORDENESR, or APLICA and APLICAR; the cursors are used where they stand and are not moved
// except `header`, which stands on the saved record afterwards. Searches go through cursors
// of their own on `workspace`.
struct OrderTables {
  platform::db::Workspace& workspace;
  platform::db::Cursor& header;
  platform::db::Cursor& rows;
  platform::db::Cursor& breakdown;  // APLICADE
  platform::db::Cursor& register1;  // CUADER1
  platform::db::Cursor& operators;  // OPERADOR, on the current operator
  platform::db::Cursor& enclosures; // CUADERNO
};

// Where a new record takes its initial values from: the positioned holding, operator and
// active template.
struct NewSources {
  platform::db::Cursor& holdings;   // EXPLOTA
  platform::db::Cursor& operators;  // OPERADOR
  platform::db::Cursor& templates;  // PATRON
  platform::db::Cursor& enclosures; // CUADERNO
};
OrderRecord newRecord(Kind kind, int year, NewSources src, const QStringList& lines, const std::vector<uint32_t>& enclosures,
                      const std::vector<uint32_t>& sources, const QDateTime& now);
// The record the header cursor stands on, with its enclosure labels.
OrderRecord loadRecord(Kind kind, int year, OrderTables& t);

// What the machine and applicator pickers offer: an applicator firm's own (code beginning
// with "2"), otherwise the holding's.
std::vector<Machine> pickerMachines(platform::db::Cursor& operators, platform::db::Cursor& holdings);
std::vector<Party> pickerApplicators(platform::db::Cursor& operators, platform::db::Cursor& holdings);

// Whether the operator `nif` already has a record numbered `number` (other than `except`).
bool numberInUse(OrderTables& t, Kind kind, const QString& nif, const QString& number, uint32_t except = 0);

// The product lines of the wizard, from the source rows.
QString catalogueRowLine(platform::db::Cursor& catalogue, Date today);  // PRODUFI positioned
QString templateSlotLine(platform::db::Cursor& templates, int slot, Date today);  // PATRON positioned
QString lotRowLine(platform::db::Cursor& lots);  // ADQUISI positioned

// The lot consumption of a new application (RESTACANTIDADPRODUCTO): the lots and quantities,
// written within the application's save; returns what to tell the user once that save is on
// disk (may be empty).
using ConsumeFn =
    std::function<std::function<void()>(const std::vector<uint32_t>& lots, const std::vector<double>& quantities)>;

struct SaveOutcome {
  bool saved = false;     // the header was written
  int postedRows = 0;     // register rows written by this save
  bool posted = false;    // the record is now marked posted
};

// The stock check of a new application, run while every lot it consumes is locked: false when
// a lot no longer holds what the application uses (the check has said why).
using StockCheckFn = std::function<bool()>;

// SALVARORDENTRATAMIENTO. `stockOk` is the stock check's result (false: nothing is written);
// `holding` the active holding's number. Shows its own messages through `services`, after the
// save. The first save of an application locks its lots before anything is written, runs
// `recheck` under those locks (a shortage or a lot held elsewhere writes nothing), and consumes
// them before they are released, so no other station's use of a lot comes between the check and
// the decrement. The first save's header, enclosure rows, breakdown, the operator's counter and
// the lots consumed are one save; a later save's header and breakdown too. The posting into the
// register, which the user confirms after the save, is a save of its own (its rows and the
// record's mark of posted), which an interrupted posting leaves to be finished.
SaveOutcome SALVARORDENTRATAMIENTO(const platform::Services& services, OrderTables& t, OrderRecord& r, bool stockOk,
                                   const QString& holding, const ConsumeFn& consume, const StockCheckFn& recheck = {});

// The posting alone (the save calls it after writing the header): writes the register rows of
// the record still missing in CUADER1 and marks the record posted when all are there, as one
// save, then says how many it wrote. Returns how many rows it wrote.
int postIntoRegister(const platform::Services& services, OrderTables& t, OrderRecord& r);

}  // namespace treatments
