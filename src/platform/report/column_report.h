#pragma once
// Column reports: listings of rows with headed columns, pictures, totals and nested groups,
// laid out on A4 pages as a page model (then previewed, printed or written to PDF).
//
// Each page carries, top to bottom: the header lines, the title lines, the column headings, the
// rows, and at the foot the footer lines (typically pageFooter(): "Página:   7"). Groups nest
// outer first; a group starts with its header line and ends with its footer line, which holds
// the subtotals of the totalled columns. The grand total line closes the report whenever a
// column is totalled, even when no row was listed (zero totals).
//
// Rows come from a RowSource, read once from where it stands: cursorRows() walks a table cursor
// in its order, scope and filter (optionally while a condition holds), listRows() an index over
// any list. Column contents, group keys and the row condition are callbacks evaluated on the
// current row.
//
// Widths are given in characters of the data font (0 = as wide as the widest value). A column
// is never narrower than its headings, its formatted numbers or its longest word; text longer
// than its column wraps at blanks onto more lines of the row, so nothing is cut. When the columns do not fit across a
// portrait page the report turns landscape, and when they do not fit landscape either the whole
// table is printed smaller.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/value.h"
#include "platform/report/page_model.h"
#include "platform/report/page_store.h"
#include "platform/text/codepage.h"

namespace platform::db {
class Cursor;
class ReadSession;
template <class T>
struct Field;
}

namespace platform::report {

class PrintOutput;

// One value of a cell: text as it stands, or a table value (numbers go through the column's
// picture and are totalled; dates show "dd-mm-yyyy"; character values are Windows-1252 bytes).
class CellValue {
 public:
  CellValue() = default;
  CellValue(const QString& s) : text_(s), isText_(true) {}  // NOLINT: implicit by design
  CellValue(const char* s) : text_(QString::fromUtf8(s)), isText_(true) {}  // NOLINT
  CellValue(double n) : value_(expr::Value::ofNum(n)) {}  // NOLINT
  CellValue(int n) : value_(expr::Value::ofNum(n)) {}  // NOLINT
  CellValue(text::Date d) : value_(expr::Value::ofDate(d)) {}  // NOLINT
  CellValue(expr::Value v) : value_(std::move(v)) {}  // NOLINT
  // A character field's bytes as the record holds them, in code page `cp`: shown as its text,
  // with no text made for the cell. The bytes must outlive the cell.
  static CellValue bytes(std::string_view b, text::CodePage cp) {
    CellValue c;
    c.bytes_ = b;
    c.codePage_ = cp;
    c.isBytes_ = true;
    return c;
  }

  bool isText() const { return isText_; }
  const QString& text() const { return text_; }
  const expr::Value& value() const { return value_; }
  bool isNumber() const { return !isText_ && !isBytes_ && value_.type == expr::Type::Num; }
  bool isBytes() const { return isBytes_; }
  std::string_view bytes() const { return bytes_; }
  text::CodePage codePage() const { return codePage_; }

 private:
  QString text_;
  bool isText_ = false;
  bool isBytes_ = false;
  std::string_view bytes_;
  text::CodePage codePage_ = text::CodePage::Win1252;
  expr::Value value_;
};

using CellFn = std::function<CellValue()>;

// A character field of the cursor's current row, its bytes handed straight from the record: a
// long listing's text columns make no text of their own for each row. Shows what
// CellValue(cursor.get(field)) shows.
CellFn fieldText(db::Cursor& cursor, const db::Field<QString>& field);

// A cell made from a few fields of the current row (`fields`, their indexes), made by `make`
// once for each distinct content of those fields' stored bytes and handed out again, shared and
// not made anew, while the same bytes come back: a long listing repeats the same product, order,
// place or party down many rows. Keeps at most a few thousand of them at a time. `make` gives a
// text or a value, never a record's bytes (CellValue::bytes), which would not outlive the row.
CellFn sameBytesCell(db::Cursor& cursor, std::vector<int> fields, CellFn make);
// The same for a text such as a group's key.
std::function<QString()> sameBytesText(db::Cursor& cursor, std::vector<int> fields, std::function<QString()> make);

struct Column {
  QStringList titles;        // heading lines, top to bottom ("" for an empty line)
  std::vector<CellFn> data;  // data lines of each row, top to bottom
  int width = 0;             // characters of the data font; 0 = automatic
  QString picture;           // for numbers (and text pictures such as "@!")
  Align align = Align::Left;
  bool total = false;        // summed: page, group and grand totals

  // Any number of heading and data lines.
  static Column lines(QStringList titles, std::vector<CellFn> data, int width = 0, Align align = Align::Left,
                      QString picture = {}, bool total = false) {
    Column c;
    c.titles = std::move(titles);
    c.data = std::move(data);
    c.width = width;
    c.align = align;
    c.picture = std::move(picture);
    c.total = total;
    return c;
  }
  // The common case: one heading line, one data line.
  static Column of(QString title, CellFn data, int width = 0, Align align = Align::Left,
                   QString picture = {}, bool total = false) {
    Column c;
    c.titles = QStringList{std::move(title)};
    c.data.push_back(std::move(data));
    c.width = width;
    c.align = align;
    c.picture = std::move(picture);
    c.total = total;
    return c;
  }
};

struct Group {
  std::function<QString()> key;                            // a new value starts a new group
  std::function<QString(const QString& key)> header;       // header line; none when unset
  std::function<QString(const QString& key)> footer;       // label of the subtotal line
  bool totals = true;                                      // subtotals on the footer line
  bool lineAfter = false;                                  // a rule across the table after it
};

struct ReportLine {
  QString text;
  Font font;
  Align align = Align::Left;
};

struct FooterLine {
  std::function<QString(int page)> text;
  Font font;
  Align align = Align::Left;
};

// "Página: " and the page number right-aligned in three characters.
QString pageLabel(int page);
FooterLine pageFooter(const Font& font = Font::arial(10), Align align = Align::Left);

struct RowSource {
  std::function<bool()> atEnd;  // no current row
  std::function<void()> next;   // on to the following row
  // Rows read in another order than the report lists them (a tag's rows read in file order):
  // `visit` stands on each row in turn and calls back with its place in the report's order,
  // going on from where its last call stopped; `stop` (when set) is asked between rows and ends
  // the call early. It returns true once every row has been visited. `revisit` stands on the
  // row of a place again (a group's header is read from its first row). When set, atEnd and
  // next go unused.
  std::function<bool(const std::function<void(size_t place)>& fn, const std::function<bool()>& stop)> visit;
  std::function<void(size_t place)> revisit;
  size_t expected = 0;  // how many rows it holds, when known: room is made for them at once
  size_t estimate = 0;  // at most how many it may hold, when that is all that is known (progress)
  // The read session the rows are read in, held until the last row has been read and let go
  // before the pages are laid out, shown or printed (never while the user looks at them).
  std::shared_ptr<db::ReadSession> session;
};

// From the cursor's current row on, in its order, scope and filter; with `whileCond`, only
// while it holds for the current row. The rows are read in one read session of the cursor's
// table (one lock and one look at the header for the whole walk instead of a few per row).
RowSource cursorRows(db::Cursor& cursor, std::function<bool()> whileCond = {});
// The rows whose key in the cursor's tag `tag` (numbered from 1, as the cursor's orders) starts
// with `key`, in that tag's order. A tag's order is random in the file for most keys: the record
// numbers come from the index and the records are read in file order, each block once, in one
// read session, and the cursor is left in record order. A cursor with a filter walks the tag
// instead, scoped to the key, and is left so.
RowSource taggedRows(db::Cursor& cursor, int tag, const expr::Value& key);
// The same for the keys from `top` to `bottom` (a scope's range): rows listed from 0 in the
// range's order, so that `visit`'s place is each row's place among them.
RowSource taggedRows(db::Cursor& cursor, int tag, const expr::Value& top, const expr::Value& bottom);
// Rows 0..count-1 of any list: `index` is the current row while the report reads it.
RowSource listRows(int count, int& index);

// Where a closing block stands: the report's own position on the page, in centimetres, and
// where its columns are, as laid out (after any shrinking to fit the paper).
struct ClosingLayout {
  double top = 0;                  // from the paper's top edge
  std::vector<double> columnLeft;  // text start of each column, from the paper's left edge
  double lineHeight = 0;           // one line of the data font as printed
  double scale = 1;                // the table's fonts are printed at this fraction of their size
};

// A block printed once after the last row and the grand total (signatures, validations),
// kept whole on one page: when it does not fit above the foot of the page it starts the next.
struct ClosingBlock {
  std::function<double(const ClosingLayout&)> height;          // centimetres
  std::function<void(const ClosingLayout&, Page&)> draw;       // adds its items to the page
};

class ColumnReport {
 public:
  QString name;  // job name of the preview and print queue
  std::vector<ReportLine> headerLines;
  std::vector<ReportLine> titleLines;
  std::vector<FooterLine> footerLines;
  std::vector<Column> columns;
  std::vector<Group> groups;  // outer first

  Font dataFont = Font::arial(10);
  std::optional<Font> headingFont;  // column headings; the data font when unset
  std::optional<Font> groupFont;    // group headers; the data font in bold when unset
  std::optional<Font> totalFont;    // total lines; the data font in bold when unset

  bool cellFrames = false;  // every cell in its box
  bool pageTotals = false;  // totals of each page's rows at its foot
  QString pageTotalLabel = QStringLiteral("Total página");
  QString grandTotalLabel = QStringLiteral("Total general");
  std::optional<Orientation> orientation;  // unset: portrait when the columns fit it
  std::function<bool()> rowCondition;      // rows for which it is false are left out
  // Carried-forward totals: at the foot of every page but the last, the sums of all the rows
  // listed up to there, in the room kept for them above the footer lines.
  bool runningTotals = false;
  QString runningTotalLabel = QStringLiteral("Suma y sigue");
  bool grandTotal = true;        // the grand total line at the end (when a column is totalled)
  bool boxedGrandTotal = false;  // the grand total line framed with a heavier pen
  std::optional<ClosingBlock> closingBlock;

  // Reads the rows and lays the report out.
  Document build(RowSource rows) const;
  // The same, each page handed to `sink` as soon as it is laid out; returns how many pages.
  // The rows are kept compactly while the pages are laid out, and no page is kept here.
  int build(RowSource rows, PageSink& sink) const;
  // The pages kept compactly (long listings shown in the preview).
  PageStore buildPages(RowSource rows) const;

  // Nothing is read yet: the rows are read, the widths measured and the pages laid out as the
  // job is asked for more, so that a preview is on the screen while a long listing is read. The
  // report must outlive the job; the rows' read session goes with the job when it is dropped
  // before its last row.
  std::unique_ptr<PageJob> startPages(RowSource rows) const;

  // The preview opens at once; it says how far the reading has come, then shows the first page
  // as soon as it is laid out, the rest coming while the preview is open.
  void preview(RowSource rows, PrintOutput& out) const;
  void print(RowSource rows, PrintOutput& out) const;
  // Straight into a PDF file without a preview, a page at a time; throws ReportError when it
  // cannot be written.
  void toPdf(RowSource rows, const QString& path) const;
};

}  // namespace platform::report
