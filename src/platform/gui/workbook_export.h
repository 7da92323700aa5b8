#pragma once
// A grid's rows as a workbook for a spreadsheet program.
#include <QString>

#include "platform/gui/cursor_model.h"

namespace platform::gui {

// The rows of a model to an .xlsx workbook: a bold header row, one row per grid row (numbers
// as numbers with the column's decimals, dates as dates, logicals as booleans, text trimmed),
// then the footers when the model has any. Picture columns are left out.
void exportXlsx(const CursorModel& model, const QString& path, const QString& sheetName = {});

}  // namespace platform::gui
