#pragma once
// The cells of the sheet a workbook was saved showing (its first sheet shown when it does not
// say), read from an .xlsx, .ods or .xls file, behind one interface: each cell is empty, a number, a text or a date-time. Dates are told by the cell's
// number format (.xlsx, .xls) or by the cell's own type (.ods), in whichever date system the
// workbook uses (1900 or 1904).
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <map>
#include <memory>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/core/large_memory.h"

namespace platform::sheet {

struct Cell {
  enum class Kind : uint8_t { Empty, Number, Text, DateTime };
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
// A reading stopped because whoever asked for it no longer wants it.
class SheetCancelled : public SheetError {
 public:
  SheetCancelled() : SheetError("se ha cancelado la lectura del libro") {}
};

class Workbook {
 public:
  // Reads the sheet the file shows, its format told by its extension. Throws SheetError, whose
  // text says why: a damaged or cut file (naming the damaged part), a book too large to read
  // ("el libro es demasiado grande…", saying which limit), a value that cannot be read.
  // `cancelled`, when given, is asked now and then as the book is read (from the thread that
  // reads it); once it says so, the reading stops with SheetCancelled.
  static Workbook open(const QString& path, const std::function<bool()>& cancelled = {});

  // Rows and columns are numbered from 1, as the sheet shows them. The last row and column
  // that hold a value (0 for an empty sheet), wherever the used range starts.
  int lastRow() const { return lastRow_; }
  int lastColumn() const { return lastColumn_; }
  // The cell's value; an empty cell for one that holds nothing.
  Cell cell(int row, int column) const;
  Cell::Kind kind(int row, int column) const {
    const Stored* s = find(row, column);
    return s ? s->kind : Cell::Kind::Empty;
  }

  void set(int row, int column, Cell cell);

  // The cells that hold a formula saved without its result (as generators write them, leaving
  // it to the spreadsheet program that opens the book), by (row, column) in the order read.
  // They read as empty: only a spreadsheet program can tell what they show.
  const std::vector<std::pair<int, int>>& uncomputed() const { return uncomputed_; }
  void setUncomputed(int row, int column) { uncomputed_.emplace_back(row, column); }

 private:
  friend class Filler;
  // A cell that holds a value, as kept: no allocation of its own, its text one of the
  // workbook's texts (a shared text of the file is kept once however many cells show it), a
  // date-time as its serial day. Twelve bytes: a sheet's cells are many, and memory the process
  // has not touched yet costs more to fill than the reading of what goes into it.
#pragma pack(push, 4)
  struct Stored {
    union {
      double number = 0;  // the number, or the date-time's serial day counted from 1899-12-30
      uint32_t text;      // the text's place among the workbook's texts
    };
    uint16_t column = 0;  // from 1
    Cell::Kind kind = Cell::Kind::Empty;
  };
#pragma pack(pop)
  // A row's cells, by column, side by side among cells_: `size` of them, room for `room`.
  struct Row {
    uint32_t first = 0;
    uint16_t size = 0, room = 0;
  };
  const Stored* find(int row, int column) const {
    if (row < 1 || column < 1 || static_cast<size_t>(row) > rows_.size()) return nullptr;
    const Row& r = rows_[static_cast<size_t>(row - 1)];
    const Stored* begin = cells_.data() + r.first;
    const Stored* end = begin + r.size;
    const Stored* s = std::lower_bound(begin, end, column, [](const Stored& c, int n) { return c.column < n; });
    return s != end && s->column == column ? s : nullptr;
  }
  // The cell, made empty when the row has none there yet. Throws SheetError past a sheet's
  // limits or past kMostCells.
  Stored& at(int row, int column);
  static constexpr size_t kMostCells = size_t{1} << 24;

  // The cells of every row in one array, row after row as a sheet is read (a row given a cell
  // after a later row moves to the end): a sheet of many rows costs no allocation each.
  std::vector<Row, core::LargeArray<Row>> rows_;
  std::vector<Stored, core::LargeArray<Stored>> cells_;
  // The workbook's texts side by side, with no allocation of their own (a book may have
  // millions): text i is textChars_ from textStart_[i] to textStart_[i + 1].
  std::vector<char16_t, core::LargeArray<char16_t>> textChars_;
  std::vector<uint32_t, core::LargeArray<uint32_t>> textStart_;
  uint32_t addText(QStringView text);
  QStringView textAt(uint32_t i) const {
    return QStringView(textChars_.data() + textStart_[i], static_cast<qsizetype>(textStart_[i + 1] - textStart_[i]));
  }
  size_t textCount() const { return textStart_.empty() ? 0 : textStart_.size() - 1; }
  std::vector<std::pair<int, int>> uncomputed_;
  int lastRow_ = 0;
  int lastColumn_ = 0;
  size_t widest_ = 0;  // the most cells a row holds
};

// The date-time of a serial day number of a workbook whose day 0 is `origin`.
QDateTime serialToDateTime(double serial, QDate origin);
// Whether a number format code shows a date or a time ("dd/mm/yyyy", "[$-409]d-mmm-yy"...; not
// "0.00" nor "General").
bool isDateFormat(const QString& code);
// Whether a built-in number format of .xlsx shows a date or a time.
bool isBuiltInDateFormat(size_t id);

}  // namespace platform::sheet
