#pragma once
// New numbers: the one way a row gets the next number of its scope ("last one plus one").
//
// The last number is read under the table's append lock through cursors of the routine's own,
// so two copies of the program never take the same number, and a filter, scope or order of the
// caller's cursor (a grid's type-ahead filter, a pane scoped on another holding) never hides a
// number in use. The scope is given explicitly.
//
// Holdings, plots and enclosures number above the highest in use anywhere in their scope: the
// master tables, the expense and production entries and the register rows of every campaign.
// Deleting the last holding, plot or enclosure would otherwise hand its number out again, and
// the new owner would silently inherit the rows the deleted one left behind.
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "data/locks.h"
#include "platform/db/cursor.h"
#include "platform/db/field.h"
#include "platform/services.h"

namespace data {

class Store;

// The tables that carry holding, plot and enclosure numbers. Only their files are used (through
// cursors of the numbering's own), so the cursors' positions, orders, scopes and filters do not
// matter and are left as they are. Build it for the call: the cursors are replaced when the
// tables are closed and opened again.
struct NumberedTables {
  platform::db::Cursor* holdings = nullptr;    // EXPLOTA
  platform::db::Cursor* plots = nullptr;       // PARCELAS
  platform::db::Cursor* enclosures = nullptr;  // RECINTOS
  platform::db::Cursor* expenses = nullptr;    // GASTOS
  platform::db::Cursor* production = nullptr;  // PRODU
  platform::db::Cursor* registerRows = nullptr;                // CUADERNO
  std::array<platform::db::Cursor*, 8> registerSections = {};  // CUADER1 .. CUADER8

  // The open cursors of those tables.
  static NumberedTables of(Store& store);
};

// The rows among which a new number must be free.
struct NumberScope {
  // An order of the numbered table whose key begins with `prefix` (the scope) and goes on with
  // the number, right-aligned, so that the scope's last key holds the highest number.
  platform::db::TagRef tag;
  QString prefix;  // as the key holds it ("  12" for holding 12); empty: the whole table
  // False when the tag's key stops at the scope: then every row of the scope is read.
  bool lastIsHighest = true;
  // The highest number of the scope held in other tables (0 when none); may be empty.
  std::function<long long()> heldElsewhere;

  // New holdings (EXPLOTA's NExplota), new plots of holding `nexplota` (PARCELAS's NParcela),
  // new enclosures of a plot (RECINTOS's NRecinto). Numbers are given as the fields hold them,
  // right-aligned ("   2", "  1").
  static NumberScope holdings(const NumberedTables& tables);
  static NumberScope plotsOf(const NumberedTables& tables, const QString& nexplota);
  static NumberScope enclosuresOf(const NumberedTables& tables, const QString& nexplota, const QString& nparcela);
};

// The highest number of the scope in use (0 when none): in the table of `numbered` (read
// through a cursor of its own) and wherever else the scope says. A number that is not a whole
// number counts as 0.
long long highestNumber(platform::db::Cursor& numbered, const platform::db::Field<QString>& numberField,
                        const NumberScope& scope);

// A new row with a new number: under the append lock of the cursor's table (taken with
// RECLOCK's timing), one above highestNumber(), right-aligned in the width of `numberField`,
// written into `row`; `complete` then adds the fields that depend on the number (an
// enclosure's code), and the row is appended in one write through `cursor`, which stands on it
// afterwards. Returns the number given, or nothing after the failed-save message (also when the
// next number no longer fits the field, with a message saying so).
std::optional<QString> saveNewNumbered(
    const platform::Services& services, platform::db::Cursor& cursor, const platform::db::Field<QString>& numberField,
    const NumberScope& scope, platform::db::RowValues row,
    const std::function<void(platform::db::RowValues& row, const QString& number)>& complete = {});


}  // namespace data
