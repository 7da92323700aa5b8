/*
 * Writes a grid model to an xlsx workbook: a bold header row, one row per model row with cells
 * typed by value, and a footer row when the model has footers. Columns holding bitmaps are left
 * out, and the number formats are made before writing, in the same order as the columns written.
 * Write errors are collected, the first one kept, and checked after the workbook closes; any error
 * or exception removes the file and ends in a DbError.
 */
#include "platform/gui/workbook_export.h"

#include <xlsxwriter.h>

#include <QFile>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/cursor.h"
#include "platform/db/error.h"
#include "platform/text/codepage.h"

namespace platform::gui {

namespace {

// Drops the characters a sheet name may not hold, keeps at most 31 and trims; a name left empty
// becomes "Hoja1".
QString sheetNameFor(const QString& name) {
  QString s;
  for (QChar c : name)
    if (!QStringLiteral("[]:*?/\\").contains(c)) s += c;
  s = s.left(31).trimmed();
  return s.isEmpty() ? QStringLiteral("Hoja1") : s;
}

}  // namespace

void exportXlsx(const CursorModel& model, const QString& path, const QString& sheetName) {
  using db::DbError;
  const std::string shown = path.toStdString();
  // A worksheet holds at most 1048576 rows; the two added are the header and footer rows.
  if (model.rowCount() + 2 > 1048576)
    throw DbError(DbError::Kind::Io, "El libro " + shown + " no admite tantas filas (" +
                                         std::to_string(model.rowCount()) + ").");
  const QByteArray file = QFile::encodeName(path);
  lxw_workbook_options options{};
  // In this mode rows must be written in order, top to bottom, which is why the header, rows and
  // footer are written in that sequence.
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
  lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
  if (!wb) throw DbError(DbError::Kind::Io, "No se puede crear el libro " + shown + ".");
  const QByteArray sheet = sheetNameFor(sheetName).toUtf8();
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.constData());
  // A name the library refuses falls back to its default sheet name.
  if (!ws) ws = workbook_add_worksheet(wb, nullptr);

  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  lxw_format* dateFormat = workbook_add_format(wb);
  format_set_num_format(dateFormat, "dd-mm-yyyy");

  std::vector<int> columns;
  std::vector<lxw_format*> numberFormats;
  for (int c = 0; c < model.columnCount(); ++c) {
    // From here on, written column k is model column columns[k] and uses numberFormats[k].
    if (model.column(c).bitmap) continue;
    columns.push_back(c);
    const int decimals = model.decimalsOf(c);
    lxw_format* f = nullptr;
    // Negative decimals leave the cell unformatted; 2 gives the mask "#,##0.00".
    if (decimals >= 0) {
      f = workbook_add_format(wb);
      const std::string mask = decimals > 0 ? "#,##0." + std::string(static_cast<size_t>(decimals), '0') : "#,##0";
      format_set_num_format(f, mask.c_str());
    }
    numberFormats.push_back(f);
  }

  lxw_error failed = LXW_NO_ERROR;
  // Writing goes on after an error, and only the first error is reported.
  auto check = [&](lxw_error e) {
    if (e != LXW_NO_ERROR && failed == LXW_NO_ERROR) failed = e;
  };
  for (size_t k = 0; k < columns.size(); ++k) {
    const GridColumn& col = model.column(columns[k]);
    // Column width in characters: 140 pixels gives 20; without a width, the header length plus 2;
    // never below 4.
    const double chars = col.width > 0 ? col.width / 7.0 : col.header.size() + 2;
    const auto kk = static_cast<lxw_col_t>(k);
    check(worksheet_set_column(ws, kk, kk, std::max(chars, 4.0), nullptr));
  }
  for (size_t k = 0; k < columns.size(); ++k)
    check(worksheet_write_string(ws, 0, static_cast<lxw_col_t>(k),
                                 model.column(columns[k]).header.trimmed().toUtf8().constData(), bold));

  // Row 0 is the header; writeValue reads this counter, which the row callback advances, so the
  // footer lands just below the last row.
  lxw_row_t row = 1;
  auto writeValue = [&](lxw_col_t k, const expr::Value& v, lxw_format* numberFormat) {
    switch (v.type) {
      case expr::Type::Num: check(worksheet_write_number(ws, row, k, v.num, numberFormat)); break;
      case expr::Type::Date:
        if (!v.date.isEmpty()) {
          // Dates are written at midnight; an empty date leaves the cell blank.
          lxw_datetime dt{v.date.year(), static_cast<uint8_t>(v.date.month()), static_cast<uint8_t>(v.date.day()), 0, 0,
                          0};
          check(worksheet_write_datetime(ws, row, k, &dt, dateFormat));
        }
        break;
      case expr::Type::Logical: check(worksheet_write_boolean(ws, row, k, v.log, nullptr)); break;
      case expr::Type::Char: {
        // Character fields are decoded from Windows-1252 and stripped of trailing spaces; one left
        // empty writes no cell.
        QString s = text::decode(v.str, text::CodePage::Win1252);
        while (!s.isEmpty() && s.back() == QLatin1Char(' ')) s.chop(1);
        if (!s.isEmpty()) check(worksheet_write_string(ws, row, k, s.toUtf8().constData(), nullptr));
        break;
      }
      default: break;
    }
  };
  try {
    // Every row in one read session of the grid's table: one lock for the export, not a few per row.
    std::optional<db::ReadSession> reading;
    // The session is opened only when there are rows to read.
    if (model.rowCount() > 0) reading.emplace(model.alias()->tablePtr());
    model.forEachRow([&](const RowView& view) {
      for (size_t k = 0; k < columns.size(); ++k)
        writeValue(static_cast<lxw_col_t>(k), model.cellValue(columns[k], view), numberFormats[k]);
      ++row;
    });
    if (model.hasFooters()) {
      for (size_t k = 0; k < columns.size(); ++k) {
        const GridColumn& col = model.column(columns[k]);
        const auto kk = static_cast<lxw_col_t>(k);
        switch (col.footer) {
          case Footer::Sum:
            check(worksheet_write_number(ws, row, kk, model.footerSum(columns[k]), numberFormats[k]));
            break;
          case Footer::Count: check(worksheet_write_number(ws, row, kk, model.rowCount(), nullptr)); break;
          case Footer::Text:
            if (!col.footerText.trimmed().isEmpty())
              check(worksheet_write_string(ws, row, kk, col.footerText.trimmed().toUtf8().constData(), bold));
            break;
          case Footer::None: break;
        }
      }
    }
  } catch (...) {
    // Closing also frees the workbook; the partial file is removed before the error goes on.
    workbook_close(wb);
    QFile::remove(path);
    throw;
  }
  const lxw_error closed = workbook_close(wb);
  // The close's own error counts only when no write failed first.
  if (failed == LXW_NO_ERROR) failed = closed;
  if (failed != LXW_NO_ERROR) {
    QFile::remove(path);
    throw DbError(DbError::Kind::Io,
                  "No se pudo escribir el libro " + shown + " (" + std::string(lxw_strerror(failed)) + ").");
  }
}

}  // namespace platform::gui
