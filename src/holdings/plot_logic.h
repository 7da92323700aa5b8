#pragma once
// Plots and SIGPAC enclosures: what their dialogs show and write, the defaults of a new one,
// their numbering and the settings record's last document folder.
#include <QString>
#include <string>
#include <vector>

#include "data/delete_rules.h"
#include "holdings/holdings_view.h"
#include "holdings/record_logic.h"

namespace holdings {

const std::vector<std::string>& plotFields();
const std::vector<std::string>& enclosureFields();

// A new plot of the holding `nexplota` (field bytes): every field blank or zero.
Fields newPlotFields(platform::db::Cursor& plots, const std::string& nexplota);
Fields plotFieldsOf(platform::db::Cursor& plots);  // the positioned plot

// Saves the plot (the save pattern) and its holding's totals as one save: with the holding's
// row locked, a plot that would bring the holding's surface or plants beyond what their fields
// hold is refused with a message in the user's terms before anything is written; otherwise the
// plot is written and then the holding's new totals. A holding row that cannot be locked
// refuses the plot with the save pattern's message. A new plot is numbered one above the
// highest in use in its holding and PARCELAS stands on it; notes a deleted plot left under that
// number are set aside. False (after the message) when nothing was written. `shown` as for
// saveHolding: none for a new plot, the new row once written.
bool savePlot(const Holdings& h, Fields& f, data::ShownRow& shown);

// CALCULAPARCELAS: the sums of Superficie and Plantas of the positioned holding's plots (read
// through a cursor of its own, so neither the plots pane nor a filter changes them), worked out
// and written under the holding row's lock. Sums the holding's fields cannot hold are not
// written: the message says so in the user's terms and the holding keeps its totals. False
// after a failed lock or such a refusal.
bool writeHoldingTotals(const Holdings& h);
// The deletion of the plot PARCELAS stands on (data::BORRAREGISTRO, with its question and rule)
// and its holding's new totals, one save.
data::DeleteOutcome deletePlot(data::Store& store, const QString& description);

// The folder part of a document's path ("" for an empty path).
QString folderOf(const QString& path);
// FRECU2->RutaDocu becomes `folder` (the save pattern for a change). A folder too long for
// the field leaves the setting as it was rather than storing part of it.
bool saveLastDocumentFolder(platform::db::Cursor& settings, const platform::Services& services, const QString& folder);

// A new enclosure of the plot: the plot's last enclosure (the one added last) lends its date,
// SIGPAC reference, town, uses and crop texts; the rest is blank, surfaces and plants zero,
// and it is carried in the register.
Fields newEnclosureFields(platform::db::Cursor& enclosures, const std::string& nexplota, const std::string& nparcela);
Fields enclosureFieldsOf(platform::db::Cursor& enclosures);  // the positioned enclosure

// The enclosure code: trimmed holding, plot and enclosure numbers joined ("  12","  3","  4"
// give "1234").
QString enclosureCode(const QString& holding, const QString& plot, const QString& enclosure);

// Saves the enclosure: an empty aggregate or zone becomes "0", `Identifi` is rebuilt; a new
// enclosure is numbered one above the highest in use in its plot (register rows of deleted
// enclosures included) and RECINTOS stands on it. `shown` as for savePlot.
bool saveEnclosure(const Holdings& h, Fields& f, data::ShownRow& shown);

// Superficie typed into an enclosure: the cultivated surface follows while it is still below
// 0.0001; returns the cultivated surface to show.
double cultivatedAfterSigpacSurface(double sigpacSurface, double cultivated);

}  // namespace holdings
