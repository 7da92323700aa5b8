#pragma once
// The .xls workbooks read from their own records: the compound file's "Workbook" stream, its
// globals (date system, shared texts, number and cell formats, the sheets and which one is
// shown) and the cell records of the sheet the workbook shows.
#include <QDateTime>
#include <QString>
#include <map>
#include <utility>

namespace platform::sheet {

class Filler;

struct FormulaResult {
  enum class Kind { Number, Text, Logical, Error, DateTime };
  Kind kind = Kind::Number;
  double number = 0;
  QString text;  // a text result, or the error's code ("#N/A", "#DIV/0!"...)
  QDateTime dateTime;
};

// What the records give. A workbook of the current form (BIFF8, every .xls since 1997) has its
// cells read into the book; of an older one only which worksheet is shown (counted among the
// worksheets, from 0) and that sheet's formula results are given, for the older reader to add.
struct XlsRecords {
  bool cellsRead = false;
  int worksheet = 0;
  std::map<std::pair<int, int>, FormulaResult> formulas;  // by (row, column), 1-based
};

// Throws SheetError when the file's records cannot be followed, naming the cell when a value
// cannot be read, and when the book passes the reading's limits.
XlsRecords readXlsRecords(const QString& path, Filler& fill);

// The A1 name of a cell ("B7").
QString cellName(int row, int column);

}  // namespace platform::sheet
