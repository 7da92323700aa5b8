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
// Throws SheetCancelled when whoever opened the book no longer wants it. Asked at every piece
// of a part, and every so many records of an .xls.
void checkCancelled();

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

  // A text made piece by piece straight among the workbook's texts, from UTF-8 as the file
  // gives it (a sequence may be cut between two pieces): a cell's text may run to millions of
  // characters, and it is held nowhere else on its way. One is open at a time; keep() is not
  // called meanwhile.
  void openText() {
    dropText();
    open_ = true;
    openStart_ = book_.textChars_.size();
  }
  bool textOpen() const { return open_; }
  void addUtf8(std::string_view bytes);
  void addAscii(char c, size_t count) {
    add(count);
    book_.textChars_.insert(book_.textChars_.end(), count, static_cast<char16_t>(c));
  }
  // The open text so far.
  QStringView openView() const {
    return QStringView(book_.textChars_.data() + openStart_, static_cast<qsizetype>(book_.textChars_.size() - openStart_));
  }
  // The open text kept among the workbook's; its place.
  uint32_t closeText();
  // The open text forgotten, and what it counted towards the limit.
  void dropText() {
    if (!open_) return;
    characters_ -= book_.textChars_.size() - openStart_;
    book_.textChars_.resize(openStart_);
    open_ = false;
    need_ = 0;
  }
  // Room for the texts of a part of `bytes` (at most what a book may keep), taken at once:
  // memory grown bit by bit under a long text would hold it twice as it moves.
  // Only while no text is kept: room taken later would move the texts kept so far, and hold
  // them twice on the way. (The slack takes the last piece that passes the limit.)
  void reserveText(uint64_t bytes) {
    if (!book_.textChars_.empty()) return;
    book_.textChars_.reserve(static_cast<size_t>(std::min<uint64_t>(bytes, kMostTextCharacters)) + (size_t{1} << 20));
  }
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
    open_ = false;
    need_ = 0;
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
  // Counts `n` more characters towards the limit.
  void add(size_t n) {
    characters_ += n;
    if (characters_ > kMostTextCharacters) tooLarge("sus textos pasan de " + std::to_string(kMostTextCharacters) + " caracteres");
  }

  Workbook& book_;
  size_t characters_ = 0;
  // The open text: where it starts, and the UTF-8 sequence cut at the last piece's end (the
  // bytes still wanted, the code point so far, the range of the next byte).
  bool open_ = false;
  size_t openStart_ = 0;
  int need_ = 0;
  char32_t point_ = 0;
  unsigned char low_ = 0x80, high_ = 0xBF;
};

}  // namespace platform::sheet
