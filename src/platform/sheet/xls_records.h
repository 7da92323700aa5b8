#pragma once
// What the .xls reader library leaves out: the results that an .xls workbook stores with each
// formula cell of its first sheet, read from the workbook's own records (the compound file's
// "Workbook" stream and its FORMULA, STRING, XF, FORMAT and DATEMODE records).
#include <QDateTime>
#include <QString>
#include <map>
#include <utility>

namespace platform::sheet {

struct FormulaResult {
  enum class Kind { Number, Text, Logical, Error, DateTime };
  Kind kind = Kind::Number;
  double number = 0;
  QString text;  // a text result, or the error's code ("#N/A", "#DIV/0!"...)
  QDateTime dateTime;
};

// The results by (row, column), 1-based, as the sheet shows them. Throws SheetError when the
// file's records cannot be followed, naming the cell when a result cannot be read.
std::map<std::pair<int, int>, FormulaResult> xlsFormulaResults(const QString& path);

// The A1 name of a cell ("B7").
QString cellName(int row, int column);

}  // namespace platform::sheet
