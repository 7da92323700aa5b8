#include "platform/gui/cursor_model.h"

#include <QDate>
#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <concepts>

#include "platform/db/error.h"
#include "platform/text/codepage.h"
#include "platform/text/rounding.h"

namespace platform::gui {

namespace {

constexpr int kChunk = 64;           // rows read per fetch
constexpr size_t kCacheRows = 512;   // rows kept around the last access
constexpr int kAnchorEvery = 256;    // index entries walked between remembered positions

// Shared lock of the index file for the length of a walk, so another program's half-done
// update is never seen and each step does not take and drop the lock itself.
class IndexReadLock {
 public:
  explicit IndexReadLock(db::Cdx* cdx) : cdx_(cdx) {
    if (cdx_) cdx_->lockRead();
  }
  ~IndexReadLock() {
    if (cdx_) cdx_->unlock();
  }
  IndexReadLock(const IndexReadLock&) = delete;
  IndexReadLock& operator=(const IndexReadLock&) = delete;

 private:
  db::Cdx* cdx_;
};

char typeChar(expr::Type t) {
  switch (t) {
    case expr::Type::Num: return 'N';
    case expr::Type::Date: return 'D';
    case expr::Type::Logical: return 'L';
    default: return 'C';
  }
}

QString rtrim(QString s) {
  qsizetype n = s.size();
  while (n > 0 && s[n - 1] == QLatin1Char(' ')) --n;
  s.truncate(n);
  return s;
}

QVariant toVariant(const expr::Value& v) {
  switch (v.type) {
    case expr::Type::Char: return rtrim(text::decode(v.str, text::CodePage::Win1252));
    case expr::Type::Num: return v.num;
    case expr::Type::Logical: return v.log;
    case expr::Type::Date:
      if (v.date.isEmpty()) return QDate();
      return QDate(v.date.year(), v.date.month(), v.date.day());
    default: return {};
  }
}

}  // namespace

// ---- RowView ----

expr::Value RowView::get(int fieldIndex) const { return table_->dbf().getField(*rec_, fieldIndex); }

expr::Value RowView::get(std::string_view field) const {
  const int i = table_->dbf().fieldIndex(field);
  if (i < 0)
    throw db::DbError(db::DbError::Kind::NoField,
                      "La tabla " + table_->name() + " no tiene el campo " + std::string(field) + ".");
  return get(i);
}

QString RowView::text(std::string_view field) const {
  return text::decode(get(field).str, text::CodePage::Win1252);
}

QString RowView::trimmed(std::string_view field) const { return rtrim(text(field)); }

expr::Value RowView::eval(const expr::Expression& e) const { return table_->eval(e, *rec_, recno_); }

// ---- GridColumn ----

GridColumn GridColumn::field(QString header, std::string expression, int width, QString picture) {
  GridColumn c;
  c.header = std::move(header);
  c.expression = std::move(expression);
  c.width = width;
  c.picture = std::move(picture);
  return c;
}

GridColumn GridColumn::computed(QString header, std::function<expr::Value(const RowView&)> fn, int width,
                                QString picture) {
  GridColumn c;
  c.header = std::move(header);
  c.value = std::move(fn);
  c.width = width;
  c.picture = std::move(picture);
  return c;
}

GridColumn GridColumn::image(QString header, std::function<QPixmap(const RowView&)> fn, int width) {
  GridColumn c;
  c.header = std::move(header);
  c.bitmap = std::move(fn);
  c.width = width;
  c.alignment = Qt::AlignCenter;
  return c;
}

// ---- CursorModel ----

CursorModel::CursorModel(db::Alias alias, QObject* parent) : QAbstractTableModel(parent), alias_(std::move(alias)) {}

CursorModel::~CursorModel() = default;

db::Cursor* CursorModel::cursorOrNull() const {
  try {
    return &*alias_;
  } catch (const db::DbError&) {
    return nullptr;
  }
}

void CursorModel::setColumns(std::vector<GridColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  table_ = nullptr;  // recompiles on refresh
  endResetModel();
  refresh();
}

void CursorModel::addColumn(GridColumn column) {
  std::vector<GridColumn> all = columns_;
  all.push_back(std::move(column));
  setColumns(std::move(all));
}

void CursorModel::setRowColors(std::function<RowColors(const RowView&)> fn) {
  rowColors_ = std::move(fn);
  for (auto& [row, cr] : cache_) cr.colored = false;
  if (count_ > 0) emit dataChanged(index(0, 0), index(count_ - 1, columnCount() - 1));
}

void CursorModel::setSelectionColors(QColor text, QColor background) {
  selText_ = text;
  selBack_ = background;
}

void CursorModel::compileColumns() {
  plans_.assign(columns_.size(), ColumnPlan{});
  db::Cursor* c = cursorOrNull();
  if (!c) return;
  db::Table& t = c->table();
  for (size_t i = 0; i < columns_.size(); ++i) {
    const GridColumn& col = columns_[i];
    ColumnPlan& plan = plans_[i];
    if (col.bitmap || col.expression.empty()) continue;
    try {
      plan.expr = t.compile(col.expression);
      plan.type = typeChar(plan.expr->type());
      if (auto info = t.schema().find(col.expression)) {
        plan.plainField = true;
        plan.width = info->length;
        plan.decimals = info->decimals;
      }
    } catch (const std::exception& e) {
      lastError_ = QString::fromStdString(e.what());
      plan.expr.reset();
    }
  }
}

void CursorModel::dropCache() {
  cache_.clear();
  anchors_.clear();
  listRow_.clear();
  totalsDone_ = false;
}

void CursorModel::refresh() {
  refreshQueued_ = false;
  emit aboutToRefresh();
  db::Cursor* c = cursorOrNull();

  const db::Table* table = c ? &c->table() : nullptr;
  const bool tableChanged = table != table_;
  if (tableChanged) {
    table_ = table;
    compileColumns();
  }

  int count = 0;
  bool listMode = false;
  std::vector<uint32_t> list;
  int tag = -1;
  bool desc = false;
  uint32_t lo = 0, hi = 0;
  std::map<uint32_t, db::IndexPos> anchors;
  uint64_t version = 0, generation = 0;

  if (c) {
    db::Table& t = c->table();
    const uint32_t here = c->eof() ? 0 : c->recno();
    try {
      if (c->order() == 0 || !t.index() || c->hasFilter()) {
        listMode = true;
        for (c->goTop(); !c->eof(); c->skip()) list.push_back(c->recno());
        count = static_cast<int>(list.size());
      } else {
        tag = c->order() - 1;
        desc = c->descending();
        db::Cdx* cdx = t.index();
        count = static_cast<int>(c->keyCount());
        if (count > 0) {
          // The ends of the scope, found by the cursor itself (it knows the scope), then placed
          // in the index by their entries.
          auto entryOfCursor = [&](db::IndexPos& pos) {
            std::string key;
            t.keyOf(tag, c->record(), c->recno(), key, true);
            IndexReadLock lock(cdx);
            return cdx->find(tag, key, c->recno(), pos) ? cdx->ordinal(pos) : 0u;
          };
          db::IndexPos top, bottom;
          c->goTop();
          const uint32_t topOrd = c->eof() ? 0 : entryOfCursor(top);
          c->goBottom();
          const uint32_t bottomOrd = c->eof() ? 0 : entryOfCursor(bottom);
          if (topOrd == 0 || bottomOrd == 0) {
            count = 0;
          } else {
            lo = std::min(topOrd, bottomOrd);
            hi = std::max(topOrd, bottomOrd);
            count = static_cast<int>(hi - lo + 1);
            anchors[topOrd] = top;
            anchors[bottomOrd] = bottom;
          }
        }
        if (cdx) generation = cdx->generation();
      }
      version = t.version();
    } catch (const std::exception& e) {
      lastError_ = QString::fromStdString(e.what());
      count = 0;
      list.clear();
    }
    try {
      c->go(here);  // 0 leaves it at the end, as it was
    } catch (const std::exception& e) {
      lastError_ = QString::fromStdString(e.what());
    }
  }

  auto apply = [&] {
    count_ = count;
    listMode_ = listMode;
    list_ = std::move(list);
    tag_ = tag;
    descending_ = desc;
    lo_ = lo;
    hi_ = hi;
    dropCache();
    anchors_ = std::move(anchors);
    version_ = version;
    generation_ = generation;
  };
  // Rows come and go at the end: views keep their column widths and scroll position, which a
  // reset would throw away. Every row's content is then announced as changed.
  if (tableChanged) {
    beginResetModel();
    apply();
    endResetModel();
  } else {
    if (count > count_) {
      beginInsertRows({}, count_, count - 1);
      apply();
      endInsertRows();
    } else if (count < count_) {
      beginRemoveRows({}, count, count_ - 1);
      apply();
      endRemoveRows();
    } else {
      apply();
    }
    if (count_ > 0 && !columns_.empty()) emit dataChanged(index(0, 0), index(count_ - 1, columnCount() - 1));
  }
  emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
  emit footersChanged();
  emit refreshed();
}

// A change made to the table since the last refresh (by this or another cursor, or another
// program) shows at the next turn of the event loop.
void CursorModel::checkStale() const {
  if (refreshQueued_) return;
  db::Cursor* c = cursorOrNull();
  const db::Table* t = c ? &c->table() : nullptr;
  bool stale = t != table_;
  if (!stale && c) {
    db::Table& table = c->table();
    stale = table.version() != version_ || (!listMode_ && table.index() && table.index()->generation() != generation_);
  }
  if (!stale) return;
  refreshQueued_ = true;
  auto* self = const_cast<CursorModel*>(this);
  QMetaObject::invokeMethod(self, [self] { if (self->refreshQueued_) self->refresh(); }, Qt::QueuedConnection);
}

int CursorModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

int CursorModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

bool CursorModel::indexedPos(int row, db::IndexPos& out) const {
  db::Cursor* c = cursorOrNull();
  if (!c || !c->table().index() || anchors_.empty()) return false;
  db::Cdx* cdx = c->table().index();
  const uint32_t ord = descending_ ? hi_ - static_cast<uint32_t>(row) : lo_ + static_cast<uint32_t>(row);
  auto it = anchors_.lower_bound(ord);
  auto best = it;
  if (it == anchors_.end() || (it != anchors_.begin() && ord - std::prev(it)->first < it->first - ord))
    best = std::prev(it);
  uint32_t at = best->first;
  db::IndexPos p = best->second;
  int steps = 0;
  while (at < ord) {
    if (!cdx->next(p)) return false;
    ++at;
    if (++steps % kAnchorEvery == 0) anchors_.emplace(at, p);
  }
  while (at > ord) {
    if (!cdx->prev(p)) return false;
    --at;
    if (++steps % kAnchorEvery == 0) anchors_.emplace(at, p);
  }
  out = p;
  return true;
}

void CursorModel::recnosOf(int first, int last, std::vector<uint32_t>& out) const {
  out.clear();
  first = std::max(first, 0);
  last = std::min(last, count_ - 1);
  if (first > last) return;
  if (listMode_) {
    out.assign(list_.begin() + first, list_.begin() + last + 1);
    return;
  }
  db::Cursor* c = cursorOrNull();
  if (!c) return;
  db::Cdx* cdx = c->table().index();
  if (!cdx) return;
  IndexReadLock lock(cdx);
  db::IndexPos p;
  if (!indexedPos(first, p)) return;
  out.push_back(p.recno);
  for (int r = first + 1; r <= last; ++r) {
    if (!(descending_ ? cdx->prev(p) : cdx->next(p))) break;
    out.push_back(p.recno);
  }
  // The start of each fetch is a good place to walk from next time.
  const uint32_t ord = descending_ ? hi_ - static_cast<uint32_t>(last) : lo_ + static_cast<uint32_t>(last);
  if (static_cast<int>(out.size()) == last - first + 1) anchors_.emplace(ord, p);
}

void CursorModel::fetch(int first, int last) const {
  db::Cursor* c = cursorOrNull();
  if (!c) return;
  first = std::max(first, 0);
  last = std::min(last, count_ - 1);
  if (first > last) return;
  if (cache_.size() + static_cast<size_t>(last - first + 1) > kCacheRows) {
    const int centre = (first + last) / 2;
    for (auto it = cache_.begin(); it != cache_.end();) {
      if (std::abs(it->first - centre) > static_cast<int>(kCacheRows / 2))
        it = cache_.erase(it);
      else
        ++it;
    }
  }
  std::vector<uint32_t> recnos;
  try {
    recnosOf(first, last, recnos);
    db::Table& t = c->table();
    for (size_t i = 0; i < recnos.size(); ++i) {
      const int row = first + static_cast<int>(i);
      if (cache_.count(row)) continue;
      CachedRow cr;
      cr.recno = recnos[i];
      t.read(cr.recno, cr.rec);
      ++reads_;
      cr.texts.resize(columns_.size());
      cr.textDone.assign(columns_.size(), 0);
      cache_.emplace(row, std::move(cr));
    }
  } catch (const std::exception& e) {
    lastError_ = QString::fromStdString(e.what());
  }
}

const CursorModel::CachedRow* CursorModel::rowAt(int row) const {
  if (row < 0 || row >= count_) return nullptr;
  auto it = cache_.find(row);
  if (it != cache_.end()) return &it->second;
  if (cache_.count(row - 1))
    fetch(row, row + kChunk - 1);  // scrolling down
  else if (cache_.count(row + 1))
    fetch(row - kChunk + 1, row);  // scrolling up
  else
    fetch(row - kChunk / 4, row + kChunk * 3 / 4);
  it = cache_.find(row);
  return it == cache_.end() ? nullptr : &it->second;
}

expr::Value CursorModel::columnValue(int column, const RowView& view) const {
  const GridColumn& col = columns_[static_cast<size_t>(column)];
  try {
    if (static_cast<size_t>(column) < plans_.size() && plans_[static_cast<size_t>(column)].expr)
      return view.eval(*plans_[static_cast<size_t>(column)].expr);
    if (col.value) return col.value(view);
  } catch (const std::exception& e) {
    lastError_ = QString::fromStdString(e.what());
  }
  return {};
}

QString CursorModel::format(int column, const expr::Value& v) const {
  const GridColumn& col = columns_[static_cast<size_t>(column)];
  if (v.type == expr::Type::Nil) return {};
  if (v.type == expr::Type::Date && v.date.isEmpty()) return {};
  const ColumnPlan* plan = static_cast<size_t>(column) < plans_.size() ? &plans_[static_cast<size_t>(column)] : nullptr;
  const char t = typeChar(v.type);
  if (col.picture.isEmpty()) {
    // Without a picture a field shows in its own width and decimals; a computed number as it is.
    if (t == 'C') return rtrim(text::decode(v.str, text::CodePage::Win1252));
    if (t == 'N' && !(plan && plan->plainField)) return QString::number(text::roundHalfAway(v.num, 10), 'f', -1);
  }
  if (plan) {
    if (!plan->pic || plan->picType != t) {
      plan->pic = text::Picture::parse(col.picture, t, plan->width, plan->decimals);
      plan->picType = t;
    }
    QString s = plan->pic->display(v);
    return t == 'N' ? s.trimmed() : rtrim(s);
  }
  return text::Picture::parse(col.picture, t).display(v).trimmed();
}

QVariant CursorModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count_ || index.column() >= columnCount()) return {};
  checkStale();
  const int col = index.column();
  const GridColumn& column = columns_[static_cast<size_t>(col)];

  if (role == Qt::TextAlignmentRole) {
    if (column.alignment) return static_cast<int>(*column.alignment);
    const bool number = static_cast<size_t>(col) < plans_.size() && plans_[static_cast<size_t>(col)].type == 'N' &&
                        plans_[static_cast<size_t>(col)].expr;
    return static_cast<int>(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
  }

  const CachedRow* cr = rowAt(index.row());
  if (!cr) return {};
  db::Cursor* c = cursorOrNull();
  if (!c) return {};
  RowView view(c->table(), cr->rec, cr->recno, index.row());

  switch (role) {
    case Qt::DisplayRole: {
      if (column.bitmap) return {};
      auto* row = const_cast<CachedRow*>(cr);
      if (!row->textDone[static_cast<size_t>(col)]) {
        row->texts[static_cast<size_t>(col)] = format(col, columnValue(col, view));
        row->textDone[static_cast<size_t>(col)] = 1;
      }
      return row->texts[static_cast<size_t>(col)];
    }
    case Qt::DecorationRole: {
      if (!column.bitmap) return {};
      try {
        QPixmap p = column.bitmap(view);
        if (p.isNull()) return {};
        return p;
      } catch (const std::exception& e) {
        lastError_ = QString::fromStdString(e.what());
        return {};
      }
    }
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
      if (isSelected(cr->recno)) return role == Qt::ForegroundRole ? selText_ : selBack_;
      if (!rowColors_) return {};
      auto* row = const_cast<CachedRow*>(cr);
      if (!row->colored) {
        try {
          row->colors = rowColors_(view);
        } catch (const std::exception& e) {
          lastError_ = QString::fromStdString(e.what());
          row->colors = {};
        }
        row->colored = true;
      }
      const QColor& color = role == Qt::ForegroundRole ? row->colors.text : row->colors.background;
      return color.isValid() ? QVariant(color) : QVariant();
    }
    case RecnoRole: return static_cast<uint>(cr->recno);
    case SelectedRole: return isSelected(cr->recno);
    case ValueRole: return column.bitmap ? QVariant() : toVariant(columnValue(col, view));
    default: return {};
  }
}

QVariant CursorModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const GridColumn& column = columns_[static_cast<size_t>(section)];
  if (role == Qt::DisplayRole) return column.header;
  if (role == Qt::TextAlignmentRole) {
    if (column.alignment) return static_cast<int>(*column.alignment);
    return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
  }
  return {};
}

Qt::ItemFlags CursorModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

uint32_t CursorModel::recnoAt(int row) const {
  if (row < 0 || row >= count_) return 0;
  if (listMode_) return list_[static_cast<size_t>(row)];
  auto it = cache_.find(row);
  if (it != cache_.end()) return it->second.recno;
  std::vector<uint32_t> one;
  try {
    recnosOf(row, row, one);
  } catch (const std::exception& e) {
    lastError_ = QString::fromStdString(e.what());
  }
  return one.empty() ? 0 : one.front();
}

bool CursorModel::positionCursor(int row) {
  const uint32_t recno = recnoAt(row);
  db::Cursor* c = cursorOrNull();
  if (!recno || !c) return false;
  try {
    c->go(recno);
  } catch (const std::exception& e) {
    lastError_ = QString::fromStdString(e.what());
    return false;
  }
  return true;
}

int CursorModel::rowOfCursor() const {
  db::Cursor* c = cursorOrNull();
  if (!c || c->eof() || count_ == 0) return -1;
  const uint32_t recno = c->recno();
  if (listMode_) {
    if (listRow_.empty())
      for (size_t i = 0; i < list_.size(); ++i) listRow_.emplace(list_[i], static_cast<int>(i));
    auto it = listRow_.find(recno);
    return it == listRow_.end() ? -1 : it->second;
  }
  if (c->order() - 1 != tag_) return -1;
  try {
    db::Table& t = c->table();
    db::Cdx* cdx = t.index();
    std::string key;
    t.keyOf(tag_, c->record(), recno, key, true);
    IndexReadLock lock(cdx);
    db::IndexPos pos;
    if (!cdx->find(tag_, key, recno, pos)) return -1;
    const uint32_t ord = cdx->ordinal(pos);
    if (ord < lo_ || ord > hi_) return -1;
    return static_cast<int>(descending_ ? hi_ - ord : ord - lo_);
  } catch (const std::exception& e) {
    lastError_ = QString::fromStdString(e.what());
    return -1;
  }
}

expr::Value CursorModel::value(int row, int column) const {
  if (column < 0 || column >= columnCount()) return {};
  const CachedRow* cr = rowAt(row);
  db::Cursor* c = cursorOrNull();
  if (!cr || !c) return {};
  return columnValue(column, RowView(c->table(), cr->rec, cr->recno, row));
}

QString CursorModel::displayText(int row, int column) const {
  return data(index(row, column), Qt::DisplayRole).toString();
}

void CursorModel::forEachRow(const std::function<void(const RowView&)>& fn) const {
  db::Cursor* c = cursorOrNull();
  if (!c) return;
  db::Table& t = c->table();
  std::vector<uint32_t> recnos;
  std::string rec;
  constexpr int kBlock = 1024;
  for (int first = 0; first < count_; first += kBlock) {
    recnosOf(first, std::min(count_, first + kBlock) - 1, recnos);
    for (size_t i = 0; i < recnos.size(); ++i) {
      t.read(recnos[i], rec);
      ++reads_;
      fn(RowView(t, rec, recnos[i], first + static_cast<int>(i)));
    }
  }
}

bool CursorModel::isSelected(uint32_t recno) const {
  return std::find(selection_.begin(), selection_.end(), recno) != selection_.end();
}

bool CursorModel::toggleSelection(int row) {
  const uint32_t recno = recnoAt(row);
  if (!recno) return false;
  auto it = std::find(selection_.begin(), selection_.end(), recno);
  const bool selected = it == selection_.end();
  if (selected)
    selection_.push_back(recno);
  else
    selection_.erase(it);
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  emit selectionChanged();
  return selected;
}

void CursorModel::selectAll() {
  std::vector<uint32_t> all;
  try {
    recnosOf(0, count_ - 1, all);
  } catch (const std::exception& e) {
    lastError_ = QString::fromStdString(e.what());
  }
  for (uint32_t r : all)
    if (!isSelected(r)) selection_.push_back(r);
  if (count_ > 0) emit dataChanged(index(0, 0), index(count_ - 1, columnCount() - 1));
  emit selectionChanged();
}

void CursorModel::clearSelection() {
  selection_.clear();
  if (count_ > 0) emit dataChanged(index(0, 0), index(count_ - 1, columnCount() - 1));
  emit selectionChanged();
}

bool CursorModel::sortByColumn(int column) {
  if (column < 0 || column >= columnCount() || columns_[static_cast<size_t>(column)].sortTag.empty()) return false;
  db::Cursor* c = cursorOrNull();
  if (!c) return false;
  try {
    c->setOrder(columns_[static_cast<size_t>(column)].sortTag);
  } catch (const std::exception& e) {
    lastError_ = QString::fromStdString(e.what());
    return false;
  }
  refresh();
  return true;
}

int CursorModel::sortColumn() const {
  db::Cursor* c = cursorOrNull();
  if (!c || c->order() == 0) return -1;
  const QString name = QString::fromStdString(c->table().tag(c->order() - 1).name);
  for (size_t i = 0; i < columns_.size(); ++i)
    if (!columns_[i].sortTag.empty() &&
        QString::fromStdString(columns_[i].sortTag).compare(name, Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  return -1;
}

bool CursorModel::hasFooters() const {
  return std::any_of(columns_.begin(), columns_.end(), [](const GridColumn& c) { return c.footer != Footer::None; });
}

int CursorModel::decimalsOf(int column) const {
  if (column < 0 || column >= columnCount()) return -1;
  const GridColumn& col = columns_[static_cast<size_t>(column)];
  if (!col.picture.isEmpty()) {
    text::Picture pic = text::Picture::parse(col.picture, 'N');
    if (pic.pointPos() >= 0 || pic.length() > 0) return pic.decimals();
  }
  if (static_cast<size_t>(column) < plans_.size() && plans_[static_cast<size_t>(column)].plainField)
    return plans_[static_cast<size_t>(column)].decimals;
  return -1;
}

void CursorModel::computeTotals() const {
  if (totalsDone_) return;
  totals_.assign(columns_.size(), 0.0);
  std::vector<int> sums;
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].footer == Footer::Sum) sums.push_back(static_cast<int>(i));
  if (!sums.empty()) {
    try {
      forEachRow([&](const RowView& view) {
        for (int col : sums) {
          expr::Value v = columnValue(col, view);
          if (v.type == expr::Type::Num) totals_[static_cast<size_t>(col)] += v.num;
        }
      });
    } catch (const std::exception& e) {
      lastError_ = QString::fromStdString(e.what());
    }
    // Sums of decimal amounts: rounded to what the column shows, so 0.1 + 0.2 totals 0.30.
    for (int col : sums) {
      const int decimals = decimalsOf(col);
      double& total = totals_[static_cast<size_t>(col)];
      if (decimals >= 0) total = text::roundHalfAway(total, decimals);
    }
  }
  totalsDone_ = true;
}

double CursorModel::footerSum(int column) const {
  if (column < 0 || column >= columnCount()) return 0;
  computeTotals();
  return totals_[static_cast<size_t>(column)];
}

QString CursorModel::footerText(int column) const {
  if (column < 0 || column >= columnCount()) return {};
  const GridColumn& col = columns_[static_cast<size_t>(column)];
  switch (col.footer) {
    case Footer::None: return {};
    case Footer::Text: return col.footerText;
    case Footer::Count: return QString::number(count_);
    case Footer::Sum: {
      computeTotals();
      return format(column, expr::Value::ofNum(totals_[static_cast<size_t>(column)]));
    }
  }
  return {};
}

void CursorModel::setFooterText(int column, const QString& text) {
  if (column < 0 || column >= columnCount()) return;
  columns_[static_cast<size_t>(column)].footer = Footer::Text;
  columns_[static_cast<size_t>(column)].footerText = text;
  emit footersChanged();
}

}  // namespace platform::gui
