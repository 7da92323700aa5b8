#pragma once
// The holding record: what the holding dialog shows and writes, the search text, the staff a
// new holding takes from the last one, and the documents folder named after the tax number.
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "holdings/holdings_view.h"
#include "holdings/record_logic.h"

namespace holdings {

// Form "1" (farm edition) shows the invoice settings; form "2" leaves them as the row has them.
enum class HoldingForm { WithInvoices, WithoutInvoices };

// The fields the dialog shows: general data (with the invoice settings in form "1"), staff,
// machines.
std::vector<std::string> holdingDialogFields(HoldingForm form);
const std::vector<std::string>& holdingInvoiceFields();
// Applicators, advisers, operator and the pest-management type.
const std::vector<std::string>& holdingStaffFields();
// The six pest-management types as stored.
const QStringList& pestManagementTypes();
// The card levels of an applicator.
const QStringList& applicatorLevels();

// A new holding's fields: blank, zero, false, `NumFactu` 12 blanks and `Moneda` "€ ", with the
// staff of the last holding in the holdings cursor's current order (the cursor keeps its row).
Fields newHoldingFields(platform::db::Cursor& holdings);
// The positioned holding's fields, invoice settings included whatever the form.
Fields holdingFields(platform::db::Cursor& holdings);

// The search text `Texto`: trimmed name, representative, town, first applicator, first adviser
// and first remark joined by one blank, the result trimmed, then "GIP" when the holding must
// have pest-management advice. It is a derived key for the type-ahead filter: it is kept
// within its 200 characters with "GIP" always at its end (the fields themselves are stored whole).
QString holdingSearchText(const Fields& f);

// File and folder names made from typed values keep only letters, digits, '-' and '_'.
QString sanitizedName(const QString& typed);
// The holding's documents folder: the program folder followed by the sanitised tax number;
// nothing when no character of it is left (the program folder is never anyone's documents).
std::optional<std::string> documentsFolder(const std::string& programFolder, const QString& nif);

// Saves the dialog's copy (the save pattern): tax numbers trimmed, `NumFactu` right-aligned in
// 12, `Texto` rebuilt; in form "2" a change leaves the invoice settings as the row has them. A
// new holding is numbered one above the highest in use and the holdings cursor stands on it;
// notes a deleted holding left under that number are set aside. Then the documents folder is
// made when missing. False (after the message) when the row could not be written. `shown` is
// the row the dialog was filled from; none for a new holding, and the new row once it is
// written (a second Aceptar after a later failure changes it instead of adding another).
bool saveHolding(const Holdings& h, Fields& f, data::ShownRow& shown, HoldingForm form);

// One file of a documents folder as the documents page lists it.
struct DocumentEntry {
  QString text;  // folder path, separator and the file name in lower case
  QString path;  // the file itself, for opening it
};
// DOCUMENTOS: the files of the program folder's sub-folder `name`, in directory order; empty
// when the name is empty or the folder missing.
std::vector<DocumentEntry> documentsOf(const std::string& programFolder, const QString& name);

}  // namespace holdings
