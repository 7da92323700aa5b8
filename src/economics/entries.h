#pragma once
// The expense and production entries against the tables: what a new entry proposes, the
// lists the dialogs offer, the save of one entry or of its share-out over the selected plots,
// the concept learning after an expense, and the holding's invoice counter after a sale.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "data/own_cursor.h"
#include "data/record.h"
#include "data/tables.h"
#include "economics/money.h"
#include "economics/sale_logic.h"
#include "platform/db/cursor.h"

namespace data {
class Store;
}

namespace economics {

// A dialog's copy of a row keyed by the table's typed handles, and a cursor of the module's
// own (data/record.h, data/own_cursor.h; both are shared by the feature modules).
using data::FieldSet;
using data::OwnCursor;
using data::Record;
using Value = platform::expr::Value;

// The active holding, plot and campaign the entry belongs to.
struct EntryPlace {
  std::string nexplota;  // field bytes
  std::string nparcela;
  int campaign = 0;
  std::string campaignKey() const;  // the year right-aligned in 4
};
// The rows positioned in EXPLOTA and PARCELAS.
EntryPlace activePlace(platform::db::Cursor& holding, platform::db::Cursor& plot, int campaign);

// Look-ups by code, as the lists show them.
QString supplierText(platform::db::Workspace& ws, const QString& code);  // "000 - Sin especificar" when unknown
QString groupText(platform::db::Workspace& ws, const QString& code);     // blank when unknown
// BUSCACODIGO: the supplier's usual group as a list text, blank when it has none or it is gone.
QString usualGroupText(platform::db::Workspace& ws, const QString& supplierCode);
// FILTRACONCEPTOS: the group's concept names in number order (trimmed).
QStringList conceptNames(platform::db::Workspace& ws, const QString& groupCode);
// The catalogue price of a group's concept found by name (case ignored); 0 when the concept is
// not in the catalogue.
double conceptPrice(platform::db::Workspace& ws, const QString& groupCode, const QString& conceptName);

// ---------------------------------------------------------------------------------------------
// Expenses

const FieldSet& expenseFields();
struct ExpenseForm {
  Record f;          // the GASTOS fields
  QString group;     // "code - name" or blank
  QString supplier;  // "code - name"
  QString conceptText;  // free text or a concept name
};
ExpenseForm newExpense(data::Store& store, const EntryPlace& place);
ExpenseForm expenseOf(platform::db::Cursor& expenses, platform::db::Workspace& ws);  // its positioned row
// ACTU on the form's price, quantity and percentage.
void recomputeExpense(ExpenseForm& e);

// The numeric values the save would write, for the field check before anything is written.
std::vector<FieldValue> expenseValues(const ExpenseForm& e);

enum class SaveOutcome {
  Saved,     // every row written (a share-out: at least the plots whose rows could be locked)
  Refused,   // a check said no (its message shown); nothing written, the dialog stays
  Failed,    // the lock failed (its message shown); nothing written, the dialog stays
  Declined,  // the user answered No to the share-out; nothing written
};
// SALVARGASTO. A new entry with selected plots (records of PARCELAS) asks, then shares the
// entry out over them by surface; otherwise one row is appended or changed. GASTOS stands on
// the saved row afterwards (the last one of a share-out).
SaveOutcome saveExpense(data::Store& store, ExpenseForm& e, bool isNew, const std::vector<uint32_t>& selectedPlots);

// The concept learning after an expense: group 001 remembers the product in the settings
// record, another group may add a concept it does not know to its catalogue.
void learnConcept(data::Store& store, const ExpenseForm& e);

// ---------------------------------------------------------------------------------------------
// Production

const FieldSet& productionFields();
struct ProductionForm {
  Record f;       // the PRODU fields, breakdown lines included
  QString buyer;  // "code - name"
};
ProductionForm newProduction(data::Store& store, const EntryPlace& place, const platform::text::Date& today);
ProductionForm productionOf(platform::db::Cursor& production, platform::db::Workspace& ws);
// ACTUPRO: the computed fields of the form from its typed ones.
Sale recomputeProduction(ProductionForm& p, bool directEstimation);
std::vector<FieldValue> productionValues(const ProductionForm& p);
// The breakdown lines of PRODU: gross, yield and net of each.
inline constexpr std::array<platform::db::Field<double>, kBreakdownLines> kLineGross = {
    tables::PRODU::CantiBru1, tables::PRODU::CantiBru2, tables::PRODU::CantiBru3, tables::PRODU::CantiBru4,
    tables::PRODU::CantiBru5};
inline constexpr std::array<platform::db::Field<double>, kBreakdownLines> kLineYield = {
    tables::PRODU::Rendto1, tables::PRODU::Rendto2, tables::PRODU::Rendto3, tables::PRODU::Rendto4,
    tables::PRODU::Rendto5};
inline constexpr std::array<platform::db::Field<double>, kBreakdownLines> kLineNet = {
    tables::PRODU::Cantidad1, tables::PRODU::Cantidad2, tables::PRODU::Cantidad3, tables::PRODU::Cantidad4,
    tables::PRODU::Cantidad5};
// The breakdown lines of the form, and taking a breakdown back into the entry.
std::array<BreakdownLine, kBreakdownLines> breakdownLines(const ProductionForm& p);
// Lines 2-5 empty: line 1 is the entry's gross quantity and yield 1 (a factor in per cent).
std::array<BreakdownLine, kBreakdownLines> breakdownStart(const ProductionForm& p);
// The lines, the total gross, the overall yield as yield 1 and the total net; an entry whose
// yields were factors takes them as percentages from then on (yield 2 in per cent too).
void applyBreakdown(ProductionForm& p, const std::array<BreakdownLine, kBreakdownLines>& lines, const Breakdown& b);

// Saves the entry (breakdown lines with it), then the holding's invoice counter (skipped
// silently when the holding's row stays locked). PRODU stands on the saved row.
SaveOutcome saveProduction(data::Store& store, ProductionForm& p, bool isNew);

}  // namespace economics
