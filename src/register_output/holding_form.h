#pragma once
// The general-data pages of the farm register as official forms: the XFDF data of the holding
// positioned in EXPLOTA for one form, and the fill of the form template with it.
#include <QString>
#include <optional>
#include <string>

#include "platform/pdf/xfdf.h"

namespace platform::db {
class Cursor;
}

namespace register_output {

// The five forms by the mode text the windows pass ("1" to "5").
struct FormMode {
  QString mode;
  QString templateName;  // "CUADERNO1.PDF"
  QString xfdfName;      // "CUADERNO1.XML"
  QString sheetName;     // in the complete register; empty when the form is not part of it
};
// Nothing for a mode text outside "1" to "5".
std::optional<FormMode> formMode(const QString& mode);

// The 128 fields of the holding's general data in the forms' order, values trimmed or as
// stored (trailing blanks kept) as each field needs; control characters are dropped, since
// no form field can show them and XML cannot carry most of them.
platform::pdf::XfdfData holdingFormData(platform::db::Cursor& explota, int year, const QString& templateName);

}  // namespace register_output
