#pragma once
// The complete register of a holding and year: its sheet plan and the writing of each sheet.
#include <QString>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "register_output/holding_form.h"
#include "register_output/register_output.h"
#include "register_output/section_reports.h"

namespace data {
class Store;
}

namespace register_output {

// A sheet that could not be made. The message is Spanish and shown as it stands.
class SheetError : public std::runtime_error {
 public:
  explicit SheetError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString text() const { return QString::fromStdString(what()); }
};

struct SheetStep {
  QString label;  // "1", "2", "3", "3bis", "4" ... "11"
  QString file;   // "HOJA1.PDF" ...; the join takes them in the byte order of these names
  std::function<void(const std::string& path)> write;  // throws on failure
};

// The sheets the register holds, in order: 1 to 6 always (5 the actions register for a
// holding not exempt from pest management, when that register is plugged in), 3bis when the
// seventh machine is described, 7 to 11 when their section has rows in the year.
std::vector<SheetStep> sheetPlan(data::Store& store, int year, const QString& windowMode, const Amounts& amounts);

// Whether the section holds rows of the positioned holding in the year (read through its
// second cursor, which is left on its first tag).
bool sectionHasRows(data::Store& store, Section section, int year);

// Fills form `form` for the positioned holding into `output`, its XFDF data written beside
// it in `workFolder` and erased afterwards. Throws SheetError.
void fillFormTo(data::Store& store, const FormMode& form, int year, const std::string& workFolder,
                const std::string& output);

// The complete register's file name: "CUADERNO" + year + ".pdf".
QString registerFileName(int year);

}  // namespace register_output
