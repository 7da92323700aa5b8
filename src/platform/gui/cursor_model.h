#pragma once
// The one table model behind every data grid: a cursor (reached by alias, so it survives the
// tables being closed and reopened) shown in its current order, scope and filter. Which record
// is on which row, and reading only the rows on screen, is the row cache's work (row_cache.h);
// the model turns records into columns, colours, selection and footers.
//
// The model reads; the cursor keeps belonging to the window. The grid moves the cursor to the
// row the user stands on (positionCursor) and follows it when the window moves it (rowOfCursor),
// so "the positioned row" stays the window's notion of the active record.
#include <QAbstractTableModel>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/workspace.h"
#include "platform/expr/expr.h"
#include "platform/gui/row_cache.h"
#include "platform/text/picture.h"

namespace platform::gui {

// Numbers on screen take the decimal comma whatever their picture says: a grid showing "0.750"
// beside one showing "30,00" makes the reader guess which mark is the decimal. The number
// picture a screen shows for `picture`: its digits, width and decimals, with the European
// marks ("999.999" -> "@E 999.999", "" -> "@E", the field's own shape). Printouts keep theirs.
QString screenPicture(const QString& picture);

// One row as columns, colours and pictures see it: the record buffer, read once per fetch.
// Field access never moves the cursor.
class RowView {
 public:
  RowView(db::Table& table, const std::string& record, uint32_t recno, int row)
      : table_(&table), rec_(&record), recno_(recno), row_(row) {}

  uint32_t recno() const { return recno_; }
  int row() const { return row_; }                                // 0-based, in grid order
  uint32_t keyNo() const { return static_cast<uint32_t>(row_) + 1; }  // 1-based position

  expr::Value get(std::string_view field) const;  // DbError NoField when the table lacks it
  expr::Value get(int fieldIndex) const;
  QString text(std::string_view field) const;     // trailing blanks kept
  QString trimmed(std::string_view field) const;
  double num(std::string_view field) const { return get(field).num; }
  text::Date date(std::string_view field) const { return get(field).date; }
  bool logical(std::string_view field) const { return get(field).log; }
  expr::Value eval(const expr::Expression& e) const;
  const std::string& record() const { return *rec_; }
  db::Table& table() const { return *table_; }

 private:
  db::Table* table_;
  const std::string* rec_;
  uint32_t recno_;
  int row_;
};

struct RowColors {
  QColor text;        // invalid = the grid's default
  QColor background;  // invalid = the grid's default
};

enum class Footer { None, Count, Sum, Text };

// A grid column: a header, what it shows (a field or xBase expression, a computed value, or a
// row picture), how (picture, alignment, width) and what its header and footer do.
struct GridColumn {
  QString header;
  std::string expression;                               // Windows-1252 text, e.g. "NEXPLOTA"
  std::function<expr::Value(const RowView&)> value;     // used when expression is empty
  std::function<QPixmap(const RowView&)> bitmap;        // a picture column (no text)
  QString picture;                                      // display picture, e.g. "@E 9,999.9999"
  std::optional<Qt::Alignment> alignment;               // default: numbers right, the rest left
  int width = 0;                                        // pixels; 0 = the header's width
  std::string sortTag;                                  // clicking the header orders by this tag
  Footer footer = Footer::None;
  QString footerText;                                   // Footer::Text

  static GridColumn field(QString header, std::string expression, int width = 0, QString picture = {});
  static GridColumn computed(QString header, std::function<expr::Value(const RowView&)> fn, int width = 0,
                             QString picture = {});
  static GridColumn image(QString header, std::function<QPixmap(const RowView&)> fn, int width = 16);

  GridColumn& right() { alignment = Qt::AlignRight | Qt::AlignVCenter; return *this; }
  GridColumn& centred() { alignment = Qt::AlignCenter; return *this; }
  GridColumn& sortBy(std::string tag) { sortTag = std::move(tag); return *this; }
  GridColumn& withFooter(Footer f, QString text = {}) { footer = f; footerText = std::move(text); return *this; }
};

class CursorModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Role { RecnoRole = Qt::UserRole + 1, SelectedRole, ValueRole };

  CursorModel(db::Alias alias, QObject* parent = nullptr);
  ~CursorModel() override;

  const db::Alias& alias() const { return alias_; }

  // Columns; setting them refreshes the model.
  void setColumns(std::vector<GridColumn> columns);
  void addColumn(GridColumn column);
  const GridColumn& column(int i) const { return columns_[static_cast<size_t>(i)]; }
  int columnCountTotal() const { return static_cast<int>(columns_.size()); }
  // Row colours by row (the view's key position is row()+1, for alternating colours).
  void setRowColors(std::function<RowColors(const RowView&)> fn);
  // Colours of the rows the user selected (multiple selection).
  void setSelectionColors(QColor text, QColor background);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Re-reads order, scope, filter and count after the table or its scope changed; the cursor
  // is left where it was. Emits refreshed().
  void refresh();
  // A window that sets its cursors' scopes after making its grids holds their reads until then,
  // so that each grid reads once, in the window's own read session; the first refresh after
  // releasing reads the rows. Until then the model has no rows.
  void holdReads() { readsHeld_ = true; }
  void releaseReads() { readsHeld_ = false; }

  // Rows and the cursor.
  uint32_t recnoAt(int row) const;           // 0 when out of range
  bool positionCursor(int row);              // moves the cursor onto that row
  int rowOfCursor() const;                   // the row of the cursor's record, -1 when not shown
  expr::Value value(int row, int column) const;
  // A column's value on a row given by forEachRow.
  expr::Value cellValue(int column, const RowView& row) const { return columnValue(column, row); }
  // The column's display form of a value (its picture; no asterisks, numbers trimmed).
  QString formatValue(int column, const expr::Value& v) const { return format(column, v); }
  // The xBase type of what a column shows ('C', 'N', 'D', 'L'); 'C' for a picture column.
  char columnType(int column) const;
  // Decimals a numeric column shows (picture, else field), -1 when neither says.
  int decimalsOf(int column) const;
  QString displayText(int row, int column) const;
  // Every row in grid order (reads them all; footers and export).
  void forEachRow(const std::function<void(const RowView&)>& fn) const;

  // Multiple selection, as record numbers in the order the user made it.
  const std::vector<uint32_t>& selection() const { return selection_; }
  bool isSelected(uint32_t recno) const;
  bool toggleSelection(int row);             // returns whether the row is now selected
  void selectAll();                          // every row, in grid order
  void clearSelection();

  // Sorting by index tag: the columns whose sortTag is set.
  bool sortByColumn(int column);
  int sortColumn() const;                    // the column whose tag is the current order, -1

  // Footers.
  bool hasFooters() const;
  QString footerText(int column) const;
  double footerSum(int column) const;
  void setFooterText(int column, const QString& text);

  // Records read by the model itself since it was made (not counting the cursor's own moves).
  uint64_t recordReads() const { return rows_.recordReads(); }
  // The last error met while reading (shown rows stay blank rather than failing).
  const QString& lastError() const { return lastError_; }

 signals:
  void aboutToRefresh();  // rows may come and go until refreshed()
  void refreshed();
  void footersChanged();
  void selectionChanged();

 private:
  // What the model worked out for a row from one read of it; a new read starts it again.
  struct RowLook {
    uint64_t serial = 0;
    bool colored = false;
    RowColors colors;
    std::vector<QString> texts;  // filled per column on first use
    std::vector<char> textDone;
  };
  struct ColumnPlan {
    std::optional<expr::Expression> expr;
    char type = 'C';
    int width = 0;
    int decimals = 0;
    bool plainField = false;
    int fieldIndex = -1;  // plainField: the field, read without evaluating
    int textField = -1;  // a text field shown without a picture: its index, read without evaluating
    bool padded = false;  // ... with a blank before it (' '+FIELD+' ', ' '+TRIM(FIELD)+' ')
    // STR(FIELD,w[,d]) of a numeric field with its own decimals, optionally padded as above: the
    // field's bytes are that text already whenever they stand in STR's own form.
    int numField = -1;
    int numBlanks = 0;  // blanks before the bytes: the padding and what w adds to the field's width
    // The last bytes shown from the field and their text: neighbouring rows often hold the same
    // (a province, a crop), and then share one text instead of decoding it again.
    mutable std::string lastBytes;
    mutable QString lastText;
    mutable std::optional<text::Picture> pic;
    mutable char picType = 0;
  };

  db::Cursor* cursorOrNull() const;
  void compileColumns();
  RowLook& lookOf(int row, const RowCache::Row& r) const;
  QString cellText(int column, const RowView& view) const;
  const text::Picture& pictureOf(int column, char t) const;
  QString format(int column, const expr::Value& v) const;
  expr::Value columnValue(int column, const RowView& view) const;
  void checkStale(db::Cursor* c) const;
  void computeTotals() const;
  void noteError(const std::exception& e) const { lastError_ = QString::fromStdString(e.what()); }

  db::Alias alias_;
  std::vector<GridColumn> columns_;
  std::vector<ColumnPlan> plans_;
  std::function<RowColors(const RowView&)> rowColors_;
  // White on navy: no row colour of any grid (toxicity, stock, alternating blues) comes near it.
  QColor selText_{255, 255, 255};
  QColor selBack_{0, 0, 128};

  const db::Table* table_ = nullptr;  // the table the columns were compiled for
  RowCache rows_;
  mutable bool refreshQueued_ = false;
  bool readsHeld_ = false;

  // Looks by row, a row in the slot of its number modulo their count; a row meeting another's
  // look in its slot works its own out again.
  struct Slot {
    int row = -1;
    RowLook look;
  };
  mutable std::vector<Slot> looks_;
  mutable bool totalsDone_ = false;
  mutable std::vector<double> totals_;
  std::vector<uint32_t> selection_;
  mutable QString lastError_;
};

}  // namespace platform::gui
