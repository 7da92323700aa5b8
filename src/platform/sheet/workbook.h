#pragma once
// The cells of a workbook's first sheet, read from an .xlsx, .ods or .xls file, behind one
// interface: each cell is empty, a number, a text or a date-time. Dates are told by the cell's
// number format (.xlsx, .xls) or by the cell's own type (.ods), in whichever date system the
// workbook uses (1900 or 1904).
#include <QDateTime>
#include <QString>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform::sheet {

struct Cell {
  enum class Kind { Empty, Number, Text, DateTime };
  Kind kind = Kind::Empty;
  double number = 0;
  QString text;
  QDateTime dateTime;

  static Cell ofNumber(double n) { return {Kind::Number, n, {}, {}}; }
  static Cell ofText(QString s) { return {Kind::Text, 0, std::move(s), {}}; }
  static Cell ofDateTime(QDateTime d) { return {Kind::DateTime, 0, {}, std::move(d)}; }
};

// A workbook that cannot be read; the text says why, in Spanish.
class SheetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Workbook {
 public:
  // Reads the first sheet of the file, chosen by its extension. Throws SheetError.
  static Workbook open(const QString& path);

  // Rows and columns are numbered from 1, as the sheet shows them. The last row and column
  // that hold a value (0 for an empty sheet), wherever the used range starts.
  int lastRow() const { return lastRow_; }
  int lastColumn() const { return lastColumn_; }
  // The cell stays valid until the workbook changes; an empty cell for one that holds nothing.
  const Cell& cell(int row, int column) const;

  void set(int row, int column, Cell cell);

 private:
  // Row by row, each as long as its last cell: no allocation per cell, a text shared with the
  // workbook's list of texts rather than copied.
  std::vector<std::vector<Cell>> rows_;
  int lastRow_ = 0;
  int lastColumn_ = 0;
};

// The date-time of a serial day number of a workbook whose day 0 is `origin`.
QDateTime serialToDateTime(double serial, QDate origin);
// Whether a number format code shows a date or a time ("dd/mm/yyyy", "[$-409]d-mmm-yy"...; not
// "0.00" nor "General").
bool isDateFormat(const QString& code);
// Whether a built-in number format of .xlsx shows a date or a time.
bool isBuiltInDateFormat(size_t id);

}  // namespace platform::sheet
