#pragma once
// How the readers of the three formats fill a workbook: the cells as kept, the texts once, and
// the limits past which a book is refused as too large before it takes the machine's time and
// memory.
#include <string>

#include "platform/sheet/workbook.h"

namespace platform::sheet {

// The characters of all the texts a book may keep: room for any sheet a person fills by hand
// (and for texts of the longest a cell holds), far below what would exhaust a machine's memory.
inline constexpr size_t kMostTextCharacters = size_t{1} << 26;

// Refuses the book as too large, saying which of its limits it passed.
[[noreturn]] void tooLarge(const std::string& what);
// Refuses a book kept under a password, saying what of it is encrypted.
[[noreturn]] void encrypted(const std::string& what);

class Filler {
 public:
  using Stored = Workbook::Stored;
  static constexpr size_t kMostCells = Workbook::kMostCells;
  explicit Filler(Workbook& book) : book_(book) {}
  // A text among the workbook's; its place. Throws SheetError past kMostTextCharacters.
  uint32_t keep(QStringView text) {
    characters_ += static_cast<size_t>(text.size());
    if (characters_ > kMostTextCharacters) tooLarge("sus textos pasan de " + std::to_string(kMostTextCharacters) + " caracteres");
    return book_.addText(text);
  }
  size_t texts() const { return book_.textCount(); }
  QStringView text(uint32_t i) const { return book_.textAt(i); }
  Stored& at(int row, int column) { return book_.at(row, column); }
  // A formula saved without its result: the cell stays empty, and is told apart.
  void uncomputed(int row, int column) {
    if (book_.uncomputed_.size() >= kMostCells) tooLarge("su hoja tiene más de " + std::to_string(kMostCells) + " celdas");
    book_.uncomputed_.emplace_back(row, column);
  }
  // The cells kept so far, empty ones in their rows' room included.
  size_t cells() const { return book_.cells_.size(); }
  void reserve(size_t rows, size_t cells) {
    book_.rows_.reserve(rows);
    book_.cells_.reserve(std::min(cells, Workbook::kMostCells));
  }
  // Forgets every cell and text read so far (a sheet read before the one wanted turned up).
  void clear() {
    book_ = Workbook();
    characters_ = 0;
  }
  // The last row and column that hold a value.
  void count() {
    book_.lastRow_ = book_.lastColumn_ = 0;
    for (size_t r = 0; r < book_.rows_.size(); ++r) {
      const Workbook::Row& row = book_.rows_[r];
      for (uint32_t c = 0; c < row.size; ++c)
        if (const Stored& s = book_.cells_[row.first + c]; s.kind != Cell::Kind::Empty) {
          book_.lastRow_ = static_cast<int>(r) + 1;
          book_.lastColumn_ = std::max(book_.lastColumn_, static_cast<int>(s.column));
        }
    }
  }

 private:
  Workbook& book_;
  size_t characters_ = 0;
};

}  // namespace platform::sheet
