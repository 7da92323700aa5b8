#include "platform/gui/data_grid.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

#include "platform/db/error.h"
#include "platform/gui/workbook_export.h"

namespace platform::gui {

namespace {

const QColor kSilver(197, 197, 197);
const QColor kWhite(255, 255, 255);
const QColor kAmber(251, 224, 142);
const QColor kCornsilk(255, 248, 220);
const QColor kBlueText(0, 0, 255);

// Header and footer background: two gradient bands from the top, the rest in the last band's
// colour.
void paintBands(QPainter& p, const QRect& r, bool pressed, bool gradient) {
  if (!gradient) {
    p.fillRect(r, kWhite);
    return;
  }
  struct Band {
    double share;
    QColor from, to;
  };
  const Band normal[] = {{0.3, kSilver, kWhite}, {0.3, kWhite, kSilver}};
  const Band down[] = {{0.1, kAmber, kWhite}, {0.1, kWhite, kAmber}};
  const Band* bands = pressed ? down : normal;
  int y = r.top();
  for (int i = 0; i < 2; ++i) {
    const int h = std::max(1, static_cast<int>(bands[i].share * r.height() + 0.5));
    QLinearGradient g(0, y, 0, y + h);
    g.setColorAt(0, bands[i].from);
    g.setColorAt(1, bands[i].to);
    p.fillRect(QRect(r.left(), y, r.width(), h), g);
    y += h;
  }
  if (y <= r.bottom()) p.fillRect(QRect(r.left(), y, r.width(), r.bottom() - y + 1), bands[1].to);
}

// Solid black dividers: down every column to the bottom of the view (even below the last row),
// and under every row that exists.
void paintDividers(QTableView* v) {
  QPainter p(v->viewport());
  p.setPen(QPen(Qt::black, 1));
  const int height = v->viewport()->height();
  const int columns = v->model() ? v->model()->columnCount() : 0;
  const int rows = v->model() ? v->model()->rowCount() : 0;
  int right = -1;
  for (int c = 0; c < columns; ++c) {
    if (v->isColumnHidden(c)) continue;
    const int x = v->columnViewportPosition(c) + v->columnWidth(c) - 1;
    right = std::max(right, x);
    if (x < 0 || x > v->viewport()->width() + v->columnWidth(c)) continue;
    p.drawLine(x, 0, x, height);
  }
  if (rows == 0 || right < 0) return;
  int first = v->rowAt(0);
  int last = v->rowAt(height - 1);
  if (first < 0) return;
  if (last < 0) last = rows - 1;
  for (int r = first; r <= last; ++r) {
    const int y = v->rowViewportPosition(r) + v->rowHeight(r) - 1;
    p.drawLine(0, y, right, y);
  }
}

}  // namespace

namespace detail {

// ---- GridHeader ----

GridHeader::GridHeader(DataGrid* grid, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), grid_(grid) {
  setSectionsClickable(true);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QSize GridHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  s.setHeight(fontMetrics().height() + 6);  // one line of text
  return s;
}

void GridHeader::paintSection(QPainter* p, const QRect& rect, int logical) const {
  if (!rect.isValid()) return;
  p->save();
  paintBands(*p, rect, logical == pressed_, grid_->gradients());
  p->setPen(QPen(Qt::black, 1));
  p->drawLine(rect.topRight(), rect.bottomRight());
  p->drawLine(rect.bottomLeft(), rect.bottomRight());
  const QString text = model() ? model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
  QVariant a = model() ? model()->headerData(logical, Qt::Horizontal, Qt::TextAlignmentRole) : QVariant();
  const int align = a.isValid() ? a.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
  QRect textRect = rect.adjusted(3, 0, -3, 0);
  if (grid_->cursorModel() && grid_->cursorModel()->sortColumn() == logical) {
    // The column the rows are ordered by: a small mark at its right end.
    const int s = std::max(4, rect.height() / 4);
    const QPoint c(rect.right() - s - 3, rect.center().y());
    QPainterPath tri;
    tri.moveTo(c.x() - s / 2.0, c.y() - s / 4.0);
    tri.lineTo(c.x() + s / 2.0, c.y() - s / 4.0);
    tri.lineTo(c.x(), c.y() + s / 2.0);
    tri.closeSubpath();
    p->fillPath(tri, Qt::black);
    textRect.setRight(textRect.right() - s - 4);
  }
  p->setPen(Qt::black);
  p->drawText(textRect, align | Qt::TextSingleLine, text);
  p->restore();
}

void GridHeader::mousePressEvent(QMouseEvent* e) {
  pressed_ = logicalIndexAt(e->position().toPoint());
  viewport()->update();
  QHeaderView::mousePressEvent(e);
}

void GridHeader::mouseReleaseEvent(QMouseEvent* e) {
  pressed_ = -1;
  viewport()->update();
  QHeaderView::mouseReleaseEvent(e);
}

// ---- RecordSelector ----

RecordSelector::RecordSelector(DataGrid* grid, QWidget* parent) : QHeaderView(Qt::Vertical, parent), grid_(grid) {
  setSectionsClickable(false);
  setHighlightSections(false);
}

QSize RecordSelector::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  s.setWidth(14);
  return s;
}

void RecordSelector::paintSection(QPainter* p, const QRect& rect, int logical) const {
  p->save();
  p->fillRect(rect, kWhite);
  p->setPen(QPen(Qt::black, 1));
  p->drawLine(rect.topRight(), rect.bottomRight());
  p->drawLine(rect.bottomLeft(), rect.bottomRight());
  if (logical == grid_->currentRow()) {
    const QPoint c = rect.center();
    const double s = std::min(rect.width(), rect.height()) / 3.0;
    QPainterPath tri;
    tri.moveTo(c.x() - s / 2, c.y() - s);
    tri.lineTo(c.x() + s / 2 + 1, c.y());
    tri.lineTo(c.x() - s / 2, c.y() + s);
    tri.closeSubpath();
    p->fillPath(tri, Qt::black);
  }
  p->restore();
}

// ---- GridDelegate ----

GridDelegate::GridDelegate(DataGrid* grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->state &= ~QStyle::State_HasFocus;  // the marquee is the whole row, no cell frame
  if (grid_->desktopSelection()) {
    // Where rows are chosen as on the desktop, the fill says chosen or not (the model's
    // selection colours, else the row's own) and the current row is told by its frame alone:
    // a filled marquee would show an unchosen row as chosen, and hide a chosen one in cornsilk.
    option->state &= ~QStyle::State_Selected;
    return;
  }
  QPalette& pal = option->palette;
  if (grid_->estiloApplied() && !grid_->hasFocus()) {
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
      pal.setColor(group, QPalette::Highlight, grid_->unfocusedBackground());
      pal.setColor(group, QPalette::HighlightedText, grid_->unfocusedText());
    }
  } else {
    // Focused: the system colours, whether or not the window is the active one.
    const QPalette& own = grid_->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, own.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, own.color(QPalette::Active, QPalette::HighlightedText));
  }
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariant deco = index.data(Qt::DecorationRole);
  if (deco.canConvert<QPixmap>() && !deco.isNull()) {
    // Row pictures stand centred in their cell.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    opt.text.clear();
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    QPixmap pm = deco.value<QPixmap>();
    const QRect area = opt.rect.adjusted(1, 1, -1, -1);
    if (pm.width() > area.width() || pm.height() > area.height())
      pm = pm.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QPoint at(area.left() + (area.width() - pm.width()) / 2, area.top() + (area.height() - pm.height()) / 2);
    painter->drawPixmap(at, pm);
    if (grid_->desktopSelection() && index.row() == grid_->currentRow()) paintCurrentFrame(painter, option.rect, index);
    return;
  }
  QStyledItemDelegate::paint(painter, option, index);
  if (grid_->desktopSelection() && index.row() == grid_->currentRow()) paintCurrentFrame(painter, option.rect, index);
}

void GridDelegate::paintCurrentFrame(QPainter* painter, const QRect& cell, const QModelIndex& index) const {
  // On a chosen (navy) row a blue frame would vanish: there it is cornsilk.
  const QColor colour = index.data(CursorModel::SelectedRole).toBool() ? kCornsilk
                        : grid_->hasFocus() ? grid_->palette().color(QPalette::Active, QPalette::Highlight)
                                            : kBlueText;
  const int last = index.model()->columnCount() - 1;
  painter->save();
  painter->setPen(Qt::NoPen);
  painter->setBrush(colour);
  const QRect r = cell.adjusted(0, 0, -1, -1);  // within the dividers
  painter->drawRect(QRect(r.left(), r.top(), r.width(), 2));
  painter->drawRect(QRect(r.left(), r.bottom() - 1, r.width(), 2));
  if (index.column() == 0) painter->drawRect(QRect(r.left(), r.top(), 2, r.height()));
  if (index.column() == last) painter->drawRect(QRect(r.right() - 1, r.top(), 2, r.height()));
  painter->restore();
}

// ---- FooterBar ----

class FooterBar : public QWidget {
 public:
  explicit FooterBar(DataGrid* grid) : QWidget(grid), grid_(grid) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect all = rect();
    p.fillRect(all, kWhite);
    CursorModel* m = grid_->cursorModel();
    QHeaderView* hh = grid_->horizontalHeader();
    const int x0 = grid_->verticalHeader()->isVisible() ? grid_->verticalHeader()->width() : 0;
    p.setPen(QPen(Qt::black, 1));
    if (x0 > 0) {
      p.drawLine(x0 - 1, 0, x0 - 1, all.height());
    }
    p.drawLine(0, 0, all.width(), 0);
    if (!m) return;
    const int frozen = grid_->frozenColumns();
    const int frozenRight = x0 + grid_->frozenWidth();
    auto cell = [&](int c, int x) {
      const QRect r(x, 0, hh->sectionSize(c), all.height());
      paintBands(p, r.adjusted(0, 1, 0, 0), false, grid_->gradients());
      p.setPen(QPen(Qt::black, 1));
      p.drawLine(r.topRight(), r.bottomRight());
      p.drawLine(r.topLeft(), r.topRight());
      const GridColumn& col = m->column(c);
      Qt::Alignment align = col.alignment ? *col.alignment
                            : (col.footer == Footer::Sum || col.footer == Footer::Count)
                                ? Qt::AlignRight | Qt::AlignVCenter
                                : Qt::AlignLeft | Qt::AlignVCenter;
      p.drawText(r.adjusted(3, 0, -3, 0), static_cast<int>(align | Qt::AlignVCenter) | Qt::TextSingleLine,
                 m->footerText(c));
    };
    p.save();
    p.setClipRect(QRect(frozenRight, 0, all.width() - frozenRight, all.height()));
    for (int c = 0; c < m->columnCount(); ++c) {
      if (c < frozen || hh->isSectionHidden(c)) continue;
      const int x = x0 + hh->sectionViewportPosition(c);
      if (x > all.width() || x + hh->sectionSize(c) < frozenRight) continue;
      cell(c, x);
    }
    p.restore();
    for (int c = 0; c < frozen && c < m->columnCount(); ++c) cell(c, x0 + hh->sectionPosition(c));
  }

 private:
  DataGrid* grid_;
};

// ---- FrozenView ----

// The frozen columns: a second view over the same model and selection, laid over the left of
// the grid, that scrolls only up and down.
class FrozenView : public QTableView {
 public:
  explicit FrozenView(DataGrid* grid) : QTableView(grid), grid_(grid) {
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(grid);
    setFrameShape(QFrame::NoFrame);
    setHorizontalHeader(new GridHeader(grid, this));
    verticalHeader()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setItemDelegate(new GridDelegate(grid, this));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(this, &QAbstractItemView::doubleClicked, grid, &QAbstractItemView::doubleClicked);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, grid, [grid](int c) { grid->headerClicked(c); });
  }

  void follow() {
    QAbstractItemModel* m = grid_->model();
    if (model() != m) {
      setModel(m);
      setSelectionModel(grid_->selectionModel());
    }
    if (!m) return;
    const int n = grid_->frozenColumns();
    for (int c = 0; c < m->columnCount(); ++c) {
      setColumnHidden(c, c >= n);
      setColumnWidth(c, grid_->columnWidth(c));
    }
    verticalHeader()->setDefaultSectionSize(grid_->lineHeight());
    horizontalHeader()->setFont(grid_->horizontalHeader()->font());
    setFont(grid_->font());
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QTableView::paintEvent(e);
    paintDividers(this);
  }
  void mousePressEvent(QMouseEvent* e) override {
    grid_->setFocus(Qt::MouseFocusReason);
    if (grid_->selectionClick(e, rowAt(e->position().toPoint().y()))) return;
    QTableView::mousePressEvent(e);
    if (e->button() == Qt::RightButton) {
      const int row = rowAt(e->position().toPoint().y());
      if (row >= 0) emit grid_->rightClicked(row);
    }
  }
  void wheelEvent(QWheelEvent* e) override { QApplication::sendEvent(grid_->viewport(), e); }
  void scrollTo(const QModelIndex& index, ScrollHint hint) override {
    // Vertical moves come from the grid; this view never scrolls sideways.
    const int h = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(h);
  }

 private:
  DataGrid* grid_;
};

}  // namespace detail

// ---- DataGrid ----

DataGrid::DataGrid(QWidget* parent) : QTableView(parent) {
  setHorizontalHeader(new detail::GridHeader(this, this));
  setVerticalHeader(new detail::RecordSelector(this, this));
  setItemDelegate(new detail::GridDelegate(this, this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setShowGrid(false);  // the dividers are drawn by paintEvent
  setWordWrap(false);
  setTabKeyNavigation(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setMinimumSectionSize(8);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(8);
  verticalHeader()->setDefaultSectionSize(lineHeight());
  unfocusedText_ = palette().color(QPalette::Active, QPalette::HighlightedText);
  unfocusedBack_ = palette().color(QPalette::Active, QPalette::Highlight);

  frozen_ = new detail::FrozenView(this);
  frozen_->hide();
  footer_ = new detail::FooterBar(this);
  footer_->hide();
  viewport()->stackUnder(frozen_);

  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::headerClicked);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int size) {
    if (frozen_->model()) frozen_->setColumnWidth(c, size);
    layoutOverlays();
  });
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
  // Both views scroll together. The frozen one follows the grid, and leads only when it moved
  // by itself (a click on a half-shown row), not when its range, briefly shorter while the
  // layout settles, cut its value.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(), &QScrollBar::setValue);
  connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    if (frozen_->verticalScrollBar()->maximum() == verticalScrollBar()->maximum()) verticalScrollBar()->setValue(v);
  });
}

DataGrid::~DataGrid() = default;

int DataGrid::lineHeight() const { return fontMetrics().height() + 4; }

void DataGrid::setCursorModel(CursorModel* model) {
  if (model_) {
    disconnect(model_, nullptr, this, nullptr);
    disconnect(model_, nullptr, footer_, nullptr);
  }
  model_ = model;
  setModel(model);
  if (model) {
    connect(model, &QAbstractItemModel::modelReset, this, &DataGrid::modelShapeChanged);
    // While rows come and go the view moves its current row by itself; that must not move the
    // cursor, which the grid follows again once the model is done.
    connect(model, &CursorModel::aboutToRefresh, this, [this] { syncing_ = true; });
    connect(model, &CursorModel::refreshed, this, &DataGrid::syncToCursor);
    connect(model, &CursorModel::refreshed, this, [this] {
      if (!fitRule_ || !model_ || model_->rowCount() == 0) return;
      if (fittedEmpty_) applyFit();
      else growFit();
    });
    connect(model, &CursorModel::footersChanged, footer_, qOverload<>(&QWidget::update));
    connect(model, &QAbstractItemModel::headerDataChanged, this, [this] {
      horizontalHeader()->viewport()->update();
      frozen_->horizontalHeader()->viewport()->update();
    });
  }
  modelShapeChanged();
  if (model) model->refresh();  // shows the cursor as it stands now, and brings the current row
}

void DataGrid::modelShapeChanged() {
  if (model_) {
    // Widths as the window gave them, set again only when the columns themselves change so a
    // refresh keeps what the user dragged.
    QStringList headers;
    for (int c = 0; c < model_->columnCount(); ++c) headers << model_->column(c).header;
    if (headers != widthsFor_ || headers.isEmpty()) {
      widthsFor_ = headers;
      for (int c = 0; c < model_->columnCount(); ++c) {
        const GridColumn& col = model_->column(c);
        const int w = col.width > 0 ? col.width : fontMetrics().horizontalAdvance(col.header) + 12;
        setColumnWidth(c, w);
      }
    }
  }
  verticalHeader()->setDefaultSectionSize(lineHeight());
  frozen_->follow();
  layoutOverlays();
  footer_->update();
}

void DataGrid::fitColumnsToContents(WidthRule rule) {
  fitRule_ = std::move(rule);
  applyFit();
}

int DataGrid::neededWidth(int column) const {
  // A date column holds a whole date whatever the rows in sight show: a column of dates not
  // set yet (a treatment still to be done) was fitted to its header and cut the date given later.
  int needed = std::max(sizeHintForColumn(column), horizontalHeader()->sectionSizeHint(column));
  if (model_->columnType(column) == 'D')
    needed = std::max(needed, fontMetrics().horizontalAdvance(QStringLiteral("00-00-0000")) +
                                  2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2);
  return needed;
}

void DataGrid::applyFit() {
  if (!model_ || !fitRule_) return;
  fittedEmpty_ = model_->rowCount() == 0;
  fitted_.assign(static_cast<size_t>(model_->columnCount()), -1);
  for (int c = 0; c < model_->columnCount(); ++c) {
    const int w = fitRule_(c, neededWidth(c));
    if (w >= 0) setColumnWidth(c, w);
    fitted_[static_cast<size_t>(c)] = columnWidth(c);
  }
}

void DataGrid::growFit() {
  if (!model_ || !fitRule_ || static_cast<int>(fitted_.size()) != model_->columnCount()) return;
  for (int c = 0; c < model_->columnCount(); ++c) {
    const size_t k = static_cast<size_t>(c);
    if (fitted_[k] < 0 || columnWidth(c) != fitted_[k]) continue;  // left alone, or the user's width
    const int w = fitRule_(c, neededWidth(c));
    if (w > fitted_[k]) {
      setColumnWidth(c, w);
      fitted_[k] = columnWidth(c);
    }
  }
}

void DataGrid::applyEstilo() {
  estilo_ = true;
  setSelectionBehavior(QAbstractItemView::SelectRows);
  unfocusedText_ = kBlueText;
  unfocusedBack_ = kCornsilk;
  frozenWanted_ = 2;
  verticalHeader()->show();
  horizontalHeader()->show();
  modelShapeChanged();
  viewport()->update();
}

void ESTILO(DataGrid& grid) { grid.applyEstilo(); }

int DataGrid::frozenColumns() const {
  const int columns = model() ? model()->columnCount() : 0;
  return std::min(frozenWanted_, columns);
}

int DataGrid::frozenWidth() const {
  int w = 0;
  for (int c = 0; c < frozenColumns(); ++c)
    if (!isColumnHidden(c)) w += columnWidth(c);
  return w;
}

bool DataGrid::gradients() const { return estilo_ && depth() > 8; }

bool DataGrid::footerVisible() const { return model_ && model_->hasFooters(); }

int DataGrid::currentRow() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.row() : -1;
}

void DataGrid::refresh() {
  if (model_) model_->refresh();  // emits refreshed(), which brings the current row along
}

void DataGrid::refreshAfterDelete(int formerRow) {
  if (!model_) return;
  model_->refresh();
  try {
    db::Cursor& c = *model_->alias();
    const bool stays = !c.eof() && !c.deleted() && model_->rowOfCursor() >= 0;
    if (!stays) {
      const int count = model_->rowCount();
      if (count > 0) model_->positionCursor(std::clamp(formerRow, 0, count - 1));
      else c.goTop();
    }
  } catch (const std::exception&) {
    // the table is closed now: the rows shown are what the model could read
  }
  refresh();
}

void DataGrid::syncToCursor() {
  if (!model_) return;
  syncing_ = true;
  const int row = model_->rowOfCursor();
  if (row >= 0) {
    const int column = std::max(currentIndex().column(), 0);
    const QModelIndex i = model_->index(row, std::min(column, std::max(0, model_->columnCount() - 1)));
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(i);
  } else {
    selectionModel()->clear();
  }
  syncing_ = false;
  verticalHeader()->viewport()->update();
  viewport()->update();
  frozen_->viewport()->update();
}

void DataGrid::headerClicked(int column) {
  if (!model_ || !model_->sortByColumn(column)) return;
  horizontalHeader()->viewport()->update();
  frozen_->horizontalHeader()->viewport()->update();
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  verticalHeader()->viewport()->update();
  frozen_->viewport()->update();
  if (syncing_ || !model_ || !current.isValid() || current.row() == previous.row()) return;
  if (model_->positionCursor(current.row())) emit rowChanged(current.row());
}

void DataGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) return;
  const int h = horizontalScrollBar()->value();
  QTableView::scrollTo(index, hint);
  if (index.column() < frozenColumns()) {
    horizontalScrollBar()->setValue(h);  // frozen cells are always in sight
    return;
  }
  // A cell scrolled into view must not end up under the frozen columns.
  const QRect r = visualRect(index);
  const int covered = frozenWidth() - r.left();
  if (frozenColumns() > 0 && covered > 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - covered);
}

void DataGrid::keyPressEvent(QKeyEvent* e) {
  const int row = currentRow();
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
    if (row >= 0) emit editRequested(row);
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Space && ((e->modifiers() == Qt::NoModifier && spaceSelects_) ||
                                     (e->modifiers() == Qt::ControlModifier && desktopSelection_))) {
    toggleRow(row);
    anchor_ = row;
    e->accept();
    return;
  }
  QTableView::keyPressEvent(e);
}

void DataGrid::repaintRows() {
  viewport()->update();
  frozen_->viewport()->update();
}

void DataGrid::toggleRow(int row) {
  if (row < 0 || !model_) return;
  const bool on = model_->toggleSelection(row);
  emit selectionToggled(row, on);
}

bool DataGrid::selectionClick(QMouseEvent* e, int row) {
  const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  if (e->button() == Qt::LeftButton && mods == Qt::NoModifier) anchor_ = -1;  // a plain click: the range starts at the current row
  if (!desktopSelection_ || e->button() != Qt::LeftButton || row < 0 || !model_) return false;
  if (mods == Qt::NoModifier) {
    // As on the desktop, a plain click selects its row alone; the view then moves to it as
    // usual.
    const std::vector<uint32_t>& before = model_->selection();
    if (before.size() == 1 && before.front() == model_->recnoAt(row)) return false;
    model_->clearSelection();
    toggleRow(row);
    anchor_ = row;
    repaintRows();
    return false;
  }
  const int from = anchor_ >= 0 && anchor_ < model_->rowCount() ? anchor_ : std::max(currentRow(), 0);
  // The click moves to the row as a plain click does (the view's own selection model would
  // take Ctrl for "leave the current row unmarked"), then marks it.
  setCurrentIndex(model_->index(row, std::max(currentIndex().column(), 0)));
  if (mods & Qt::ShiftModifier) {
    for (int r = std::min(from, row); r <= std::max(from, row); ++r)
      if (!model_->isSelected(model_->recnoAt(r))) toggleRow(r);
  } else {
    toggleRow(row);
  }
  anchor_ = row;
  repaintRows();
  e->accept();
  return true;
}

void DataGrid::mousePressEvent(QMouseEvent* e) {
  if (selectionClick(e, rowAt(e->position().toPoint().y()))) return;
  QTableView::mousePressEvent(e);
  if (e->button() == Qt::RightButton) {
    const int row = rowAt(e->position().toPoint().y());
    if (row >= 0) emit rightClicked(row);
  }
}

void DataGrid::paintEvent(QPaintEvent* e) {
  QTableView::paintEvent(e);
  paintDividers(this);
}

void DataGrid::resizeEvent(QResizeEvent* e) {
  QTableView::resizeEvent(e);
  layoutOverlays();
}

void DataGrid::focusInEvent(QFocusEvent* e) {
  QTableView::focusInEvent(e);
  viewport()->update();
  frozen_->viewport()->update();
}

void DataGrid::focusOutEvent(QFocusEvent* e) {
  QTableView::focusOutEvent(e);
  viewport()->update();
  frozen_->viewport()->update();
}

void DataGrid::updateGeometries() {
  if (inGeometry_) return;
  inGeometry_ = true;
  // The view's own layout briefly counts the footer's strip as rows and cuts the scroll value
  // to that range; the value is put back once the range is right.
  const int keep = verticalScrollBar()->value();
  QTableView::updateGeometries();
  // The footer row takes the bottom of the area the view gives its rows; the view itself
  // lays its margins out without it, so the margin, the record selector and the vertical
  // range are set again here.
  const int footerHeight = footerVisible() ? horizontalHeader()->sizeHint().height() : 0;
  QMargins m = viewportMargins();
  if (m.bottom() != footerHeight) {
    m.setBottom(footerHeight);
    setViewportMargins(m);
  }
  const QRect vg = viewport()->geometry();
  if (verticalHeader()->isVisible())
    verticalHeader()->setGeometry(vg.left() - verticalHeader()->width(), vg.top(), verticalHeader()->width(),
                                  vg.height());
  verticalScrollBar()->setPageStep(vg.height());
  verticalScrollBar()->setSingleStep(lineHeight());
  verticalScrollBar()->setRange(0, std::max(0, verticalHeader()->length() - vg.height()));
  verticalScrollBar()->setValue(keep);
  inGeometry_ = false;
  layoutOverlays();
}

void DataGrid::layoutOverlays() {
  if (!frozen_ || !footer_) return;  // still being built
  const QRect vg = viewport()->geometry();
  const int vh = verticalHeader()->isVisible() ? verticalHeader()->width() : 0;
  if (footerVisible()) {
    const int footerHeight = horizontalHeader()->sizeHint().height();
    footer_->setGeometry(vg.left() - vh, vg.bottom() + 1, vh + vg.width(), footerHeight);
    footer_->show();
    footer_->raise();
    footer_->update();
  } else {
    footer_->hide();
  }
  const int n = frozenColumns();
  if (n <= 0 || !model()) {
    frozen_->hide();
    return;
  }
  const int headerHeight = horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0;
  frozen_->horizontalHeader()->setFixedHeight(std::max(headerHeight, 1));
  frozen_->horizontalHeader()->setVisible(horizontalHeader()->isVisible());
  const int width = std::min(frozenWidth(), vg.width());
  frozen_->setGeometry(vg.left(), vg.top() - headerHeight, width, vg.height() + headerHeight);
  frozen_->show();
  frozen_->raise();
  frozen_->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void DataGrid::exportXlsx(const QString& path) const {
  if (model_) platform::gui::exportXlsx(*model_, path, QString::fromStdString(model_->alias().name()));
}

}  // namespace platform::gui
