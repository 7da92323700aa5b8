#pragma once
// The data grid of every window: a table view over a CursorModel with the program's common
// look (estilo: whole-row marquee, solid dividers down to the bottom, blue on cornsilk for the
// current row while the grid has no focus, gradient header and footer, a white record
// selector, the first two columns frozen), a footer row, and the grid keys: Enter asks for the
// row to be edited, Space toggles the row in the multiple selection.
//
// The grid keeps the cursor on the row the user stands on (rowChanged tells the window) and
// follows the cursor when the window moves it and calls refresh() or syncToCursor().
#include <QColor>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <vector>

#include "platform/gui/cursor_model.h"

namespace platform::gui {

class DataGrid;

namespace detail {

// Header and footer bands: silver-white-silver, amber while a header is pressed.
class GridHeader : public QHeaderView {
  Q_OBJECT
 public:
  GridHeader(DataGrid* grid, QWidget* parent);
  int pressedSection() const { return pressed_; }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  QSize sizeHint() const override;

 private:
  DataGrid* grid_;
  int pressed_ = -1;
};

// The record selector: a narrow white column with a mark on the current row.
class RecordSelector : public QHeaderView {
  Q_OBJECT
 public:
  RecordSelector(DataGrid* grid, QWidget* parent);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  QSize sizeHint() const override;

 private:
  DataGrid* grid_;
};

class GridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  GridDelegate(DataGrid* grid, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  void paintCurrentFrame(QPainter* painter, const QRect& cell, const QModelIndex& index) const;

  DataGrid* grid_;
};

class FooterBar;
class FrozenView;

}  // namespace detail

class DataGrid : public QTableView {
  Q_OBJECT

 public:
  explicit DataGrid(QWidget* parent = nullptr);
  ~DataGrid() override;

  void setCursorModel(CursorModel* model);
  CursorModel* cursorModel() const { return model_; }

  // The common look; windows apply it right after building the grid, before showing it, and
  // may add columns, colours or footers afterwards.
  void applyEstilo();

  // Re-reads the model and puts the current row on the cursor's record.
  void refresh();
  // After a delete, whatever came of it (done, refused, cancelled, or the row deleted meanwhile
  // by another station): shows the rows as they are now, on the cursor's record while it is
  // still shown, else on the row that took the place of `formerRow`.
  void refreshAfterDelete(int formerRow);
  void syncToCursor();
  // Paints every shown row again, the frozen columns included: for what a row shows that
  // changed without the model saying so (a selection the window keeps itself).
  void repaintRows();
  int currentRow() const;

  // Column widths from what the rows and headers show: `rule` gives a column's width from the
  // width its texts need (a negative answer leaves the column as it is). A grid fitted while it
  // has no rows is fitted again when its first rows come, and a column the user has not resized
  // grows when later rows need more, so that nothing stays cut.
  using WidthRule = std::function<int(int column, int contentWidth)>;
  void fitColumnsToContents(WidthRule rule);

  // Columns that stay in place when the grid scrolls sideways: ESTILO's two, fewer when the
  // grid has fewer.
  int frozenColumns() const;
  bool spaceTogglesSelection() const { return spaceSelects_; }
  void setSpaceTogglesSelection(bool on) { spaceSelects_ = on; }
  // The multiple selection as desktop lists make it: Ctrl+click and Ctrl+Space add or remove
  // the row, Shift+click adds every row from the last one clicked to the clicked one, and a
  // plain click selects its row alone. Off by default; Space alone keeps the meaning
  // spaceTogglesSelection gives it.
  bool desktopSelection() const { return desktopSelection_; }
  void setDesktopSelection(bool on) { desktopSelection_ = on; }
  bool gradients() const;  // the header/footer bands (only on displays of more than 256 colours)
  bool footerVisible() const;
  QColor unfocusedText() const { return unfocusedText_; }
  QColor unfocusedBackground() const { return unfocusedBack_; }
  bool estiloApplied() const { return estilo_; }

  // Writes the rows (as the grid shows them, in its order) to an .xlsx workbook. DbError (Io)
  // with a Spanish message naming the file when it cannot be written.
  void exportXlsx(const QString& path) const;

 signals:
  void rowChanged(int row);        // the user moved to another row; the cursor stands on it
  void editRequested(int row);     // Enter
  void selectionToggled(int row, bool selected);  // Space, or the desktop gestures
  void rightClicked(int row);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void updateGeometries() override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  // Typed characters belong to the window (or its type-ahead filter); the view's own search
  // would also read every row looking for a match.
  void keyboardSearch(const QString&) override {}

 private:
  friend class detail::FooterBar;
  friend class detail::FrozenView;
  void headerClicked(int column);
  // A Ctrl or Shift click of the desktop selection on `row`; false when it is no such click.
  bool selectionClick(QMouseEvent* e, int row);
  void toggleRow(int row);
  void modelShapeChanged();
  void layoutOverlays();
  int frozenWidth() const;
  int lineHeight() const;
  void applyFit();
  // After a refresh: the columns the user has not resized since the fit grow to what the rows
  // now in sight need (a longer name than any there was); none shrinks.
  void growFit();
  int neededWidth(int column) const;

  QPointer<CursorModel> model_;  // the window may drop its model before the grid
  detail::FrozenView* frozen_ = nullptr;
  detail::FooterBar* footer_ = nullptr;
  int frozenWanted_ = 0;
  bool spaceSelects_ = true;
  bool desktopSelection_ = false;
  int anchor_ = -1;  // the row of the last selection click, where a Shift+click range starts
  bool estilo_ = false;
  bool syncing_ = false;
  bool inGeometry_ = false;
  QColor unfocusedText_;
  QColor unfocusedBack_;
  QStringList widthsFor_;  // the headers the column widths were set for
  WidthRule fitRule_;
  bool fittedEmpty_ = false;  // fitted to contents while there were no rows
  std::vector<int> fitted_;   // each column's width as the fit left it
};

// ESTILO: the common look, given a grid.
void ESTILO(DataGrid& grid);

}  // namespace platform::gui
