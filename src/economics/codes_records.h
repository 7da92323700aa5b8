#pragma once
// The catalogues of the codes window against the tables: the groups, the concepts of a group,
// the suppliers and the machinery log, as the edit dialogs read and save them, the code check
// (VALIDACODIGO), the official-register look-up of a product, the machine's total
// (CALCULAALMACEN) and the stored supplier order (GRABAPROVEORD). Plus what the panes show
// after a group or concept change (ACTUALIZA1/ACTUALIZA2), as plain values.
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "economics/entries.h"
#include "platform/core/date.h"
#include "platform/db/cursor.h"

namespace data {
class Store;
}

namespace economics {

// ---------------------------------------------------------------------------------------------
// Pane rules

// The concept dialog's template follows the group.
enum class ConceptTemplate { Plain, Product, Fertiliser };  // "CONCEPTO", "CONCEPTO1", "CONCEPTO2"
ConceptTemplate conceptTemplate(const QString& groupCode);

// The list printer's key of the concepts pane.
QString conceptListKey(const QString& groupCode);

// What the panes show and allow for the positioned group, its number of concepts and the
// positioned machine's number of log entries.
struct PaneState {
  bool registerButton = false;  // the official register, group "001" only
  bool machinery = false;       // the machinery pane, group "004" only
  bool conceptEdit = false;     // the concepts' change, delete and print
  bool logNew = false;          // the log's new entry
  bool logEdit = false;         // the log's change, delete and print
};
PaneState paneState(const QString& groupCode, unsigned concepts, unsigned logEntries);

// FRECU2->ProveOrd as an order: 1 by code, 2 by name (0, never stored, reads as 2).
int supplierOrder(double stored);

// Labels of the machinery pane and the log dialog.
QString groupLabel(const QString& code, const QString& name);    // "Grupo 004 - Maquinaria"
QString groupHeader(const QString& code, const QString& name);   // "004 - Maquinaria"
QString machineLabel(const QString& number, const QString& name);  // "1 - Tractor"
// The machine's total, right-aligned in 9 characters with 2 decimals; empty while 0.
QString machineTotalText(double total);

// ---------------------------------------------------------------------------------------------
// Code check

// VALIDACODIGO on CODIGOS or PROVEEDO: looks the code up (new row or changed code), shows the
// refusal in an information box titled "¡¡¡ Atención !!!" and tells whether the code may be
// saved. The table's cursors stay where they were.
bool VALIDACODIGO(data::Store& store, std::string_view table, const QString& code, bool isNew,
                  const QString& ownCode);

// ---------------------------------------------------------------------------------------------
// Groups

const FieldSet& groupFields();
Record newGroup();
Record groupOf(platform::db::Cursor& groups);  // the positioned CODIGOS row
// Appends or changes the positioned row through the save pattern; false after a failed lock.
SaveOutcome saveGroup(const platform::Services& services, platform::db::Cursor& groups, Record& f, bool isNew);

// ---------------------------------------------------------------------------------------------
// Concepts

const FieldSet& conceptFields();
// A new concept of the group: the registration number of the official-register row positioned
// at that moment in `official` (none for the placeholder "11120").
Record newConcept(platform::db::Cursor& official, const QString& groupCode);
Record conceptOf(platform::db::Cursor& concepts);  // the positioned CONCEPTO row

// The official register's product by registration number.
struct OfficialProduct {
  QString name;       // FITOSA->Nombre
  QString substance;  // FITOSA->Formulado
};
std::optional<OfficialProduct> officialProduct(data::Store& store, const QString& registration);

// The dose rule on the form: the dose per hectare from the dose per hectolitre and the spray
// litres while that dose is above 0. Returns whether the dose per hectare is typed (enabled).
bool applyDoseRule(Record& f);

// A new concept is numbered last + 1 in its group at the moment of saving (under the append
// lock, so two stations never get one number). CONCEPTO stands on the saved row.
SaveOutcome saveConcept(data::Store& store, Record& f, bool isNew);

// ---------------------------------------------------------------------------------------------
// Suppliers

const FieldSet& supplierFields();
struct SupplierForm {
  Record f;
  QString group;  // "code - name" of the usual group, blank when none
};
SupplierForm newSupplier();
SupplierForm supplierOf(data::Store& store);  // the positioned PROVEEDO row
// CARGACODIGOS of the supplier dialog: "code - trimmed name" by code; CODIGOS stays put.
QStringList groupItems(data::Store& store);
SaveOutcome saveSupplier(const platform::Services& services, platform::db::Cursor& suppliers, SupplierForm& s, bool isNew);

// GRABAPROVEORD: stores the order in FRECU2->ProveOrd; false after the failed-change message.
bool GRABAPROVEORD(const platform::Services& services, platform::db::Cursor& settingsRow, int order);

// ---------------------------------------------------------------------------------------------
// Machinery log

const FieldSet& logFields();
Record newLogEntry(const platform::text::Date& today);
Record logEntryOf(platform::db::Cursor& log);  // the positioned ALMACEN row
// Writes the entry of the machine `machine` (its concept number) of the group `groupCode`.
SaveOutcome saveLogEntry(data::Store& store, Record& f, bool isNew, const QString& groupCode, const QString& machine);

// The key of a machine's log: group code + concept number.
std::string machineKey(const QString& groupCode, const QString& machine);
// CALCULAALMACEN: the sum of Importe over the machine's entries (ALMACEN does not move).
double machineTotal(data::Store& store, const std::string& key);

}  // namespace economics
