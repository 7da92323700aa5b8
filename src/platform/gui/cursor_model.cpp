/*
 * Shows the rows of a database cursor, reached through an alias, as a Qt table model of configured
 * columns. refresh scans the rows into a RowCache, compiles each column into a ColumnPlan when the
 * table changes, and announces rows added or removed at the end instead of resetting. data answers
 * the roles it uses, lets checkStale queue a refresh when the table has changed, and keeps each
 * row's texts and colours in slots checked by row and serial. Plain text, date and STR() number
 * fields are shown from their stored bytes; other cells are evaluated and formatted through
 * pictures. Exceptions go to noteError instead of reaching the view.
 */
#include "platform/gui/cursor_model.h"

#include <QDate>
#include <QLocale>
#include <QMetaObject>
#include <algorithm>
#include <bit>
#include <cmath>
#include <concepts>

#include "platform/core/strings.h"
#include "platform/db/error.h"
#include "platform/text/codepage.h"
#include "platform/text/rounding.h"

namespace platform::gui {

namespace {

using core::rtrim;

// Text is decoded from Windows-1252 and right-trimmed; an empty date becomes a null QDate; Nil
// gives an invalid QVariant.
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

// "FIELD,width[,decimals]" of a numeric field whose decimals STR() keeps and whose width it does
// not cut: the column shows the field's bytes after `blanks` more blanks.
void planNumber(const db::Table& t, const std::string& args, int blanks, auto& plan) {
  // The arguments are split on commas: "F,10,2" gives "F", "10" and "2".
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t comma; (comma = args.find(',', from)) != std::string::npos; from = comma + 1)
    parts.push_back(args.substr(from, comma - from));
  parts.push_back(args.substr(from));
  // Anything but "field,width" or "field,width,decimals" leaves the plan as it was, so the column
  // is evaluated per cell.
  if (parts.size() < 2 || parts.size() > 3) return;
  auto number = [](const std::string& s, int& out) {
    // At most three digits, so stoi cannot overflow; a missing decimals part counts as 0.
    if (s.empty() || s.size() > 3 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    out = std::stoi(s);
    return true;
  };
  int width = 0, decimals = 0;
  if (!number(parts[1], width) || (parts.size() == 3 && !number(parts[2], decimals))) return;
  const int f = t.dbf().fieldIndex(parts[0]);
  if (f < 0) return;
  const db::FieldInfo& info = t.dbf().fields().at(static_cast<size_t>(f));
  // The field must be numeric with the same decimals and no longer than the width. E.g. a field of
  // length 8 in STR(F,10,2) gets numBlanks = blanks + 2: its 8 right-aligned bytes after 2 blanks
  // make STR's 10 characters.
  if (info.type != 'N' || info.decimals != decimals || width < info.length) return;
  plan.numField = f;
  plan.decimals = decimals;
  plan.numBlanks = blanks + width - info.length;
}

// A number written plainly ("-12.50", no thousands marks) with the decimal comma.
QString commaDecimal(QString s) {
  // Only the point is replaced, so the input must carry no thousands marks.
  s.replace(u'.', u',');
  return s;
}

}  // namespace

// Makes sure a picture for numbers on screen has the E function. "" gives "@E", "999.99" gives "@E
// 999.99", "@Z 999" gives "@EZ 999". Only the function letters before the first blank are
// searched, so an E in the template part does not count.
QString screenPicture(const QString& picture) {
  if (!picture.startsWith(u'@')) return picture.isEmpty() ? QStringLiteral("@E") : QStringLiteral("@E ") + picture;
  const qsizetype blank = picture.indexOf(u' ');
  if (QStringView(picture).mid(1, blank < 0 ? -1 : blank - 1).contains(u'E', Qt::CaseInsensitive)) return picture;
  return QStringLiteral("@E") + picture.mid(1);
}

// ---- RowView ----

expr::Value RowView::get(int fieldIndex) const { return table_->dbf().getField(*rec_, fieldIndex); }

// A name the table lacks throws DbError NoField naming table and field; the name is looked up at
// each call.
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

// Evaluates against this row's record bytes and number, not the cursor's current record.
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

// Image columns have no expression, so compileColumns skips them and data gives them no
// DisplayRole text.
GridColumn GridColumn::image(QString header, std::function<QPixmap(const RowView&)> fn, int width) {
  GridColumn c;
  c.header = std::move(header);
  c.bitmap = std::move(fn);
  c.width = width;
  c.alignment = Qt::AlignCenter;
  return c;
}

// ---- CursorModel ----

CursorModel::CursorModel(db::Alias alias, QObject* parent) : QAbstractTableModel(parent), alias_(std::move(alias)) {
  // Errors raised inside the row cache are reported the same way as the model's own.
  rows_.setErrorHandler([this](const std::exception& e) { noteError(e); });
}

CursorModel::~CursorModel() = default;

// A DbError from dereferencing the alias means no cursor; callers treat null as an empty grid.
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
  // Adding one column copies the list and resets the whole model.
  std::vector<GridColumn> all = columns_;
  all.push_back(std::move(column));
  setColumns(std::move(all));
}

void CursorModel::setRowColors(std::function<RowColors(const RowView&)> fn) {
  rowColors_ = std::move(fn);
  // Only the colours are dropped; each row's colours are worked out again the next time they are
  // asked for, its texts are kept.
  for (Slot& slot : looks_) slot.look.colored = false;
  // The guard avoids index(-1, ...) on an empty grid.
  if (rows_.count() > 0) emit dataChanged(index(0, 0), index(rows_.count() - 1, columnCount() - 1));
}

// No signal is emitted; the new colours show when cells are next painted.
void CursorModel::setSelectionColors(QColor text, QColor background) {
  selText_ = text;
  selBack_ = background;
}

void CursorModel::compileColumns() {
  // One default plan per column even without a cursor, so plans_ has as many entries as columns_.
  plans_.assign(columns_.size(), ColumnPlan{});
  db::Cursor* c = cursorOrNull();
  if (!c) return;
  db::Table& t = c->table();
  for (size_t i = 0; i < columns_.size(); ++i) {
    const GridColumn& col = columns_[i];
    ColumnPlan& plan = plans_[i];
    // Image and computed columns keep an empty plan; columnValue then uses the column's function.
    if (col.bitmap || col.expression.empty()) continue;
    try {
      plan.expr = t.compile(col.expression);
      plan.type = expr::typeLetter(plan.expr->type());
      // When the expression is exactly a field, its value is read by index; a 'C' field without a
      // picture is shown from its bytes.
      if (auto info = t.schema().find(col.expression)) {
        plan.plainField = true;
        plan.fieldIndex = info->index;
        plan.width = info->length;
        plan.decimals = info->decimals;
        if (info->type == expr::Type::Char && col.picture.isEmpty() &&
            t.dbf().fields().at(static_cast<size_t>(info->index)).type == 'C')
          plan.textField = info->index;
      } else if (col.picture.isEmpty()) {
        // A text field with a blank before it (and its trailing blanks or a blank after, which
        // the display drops anyway), or a number in STR(): shown from its bytes, without
        // evaluating per cell.
        std::string_view e = col.expression;
        // Strips a literal prefix and suffix when both are there: "' '+F+' '" gives "F".
        auto cut = [&e](std::string_view front, std::string_view back) {
          if (e.size() < front.size() + back.size() || e.substr(0, front.size()) != front ||
              e.substr(e.size() - back.size()) != back)
            return false;
          e = e.substr(front.size(), e.size() - front.size() - back.size());
          return true;
        };
        // The two-sided form is tried first; padded means the text shows after one blank.
        const bool padded = cut("' '+", "+' '") || cut("' '+", "");
        const std::string upper = core::upperAscii(std::string(e));
        // More than 6 characters means at least two inside the parentheses; "STR(F,8,2)" passes
        // "F,8,2" on.
        if (upper.size() > 6 && upper.compare(0, 4, "STR(") == 0 && upper.back() == ')') {
          planNumber(t, upper.substr(4, upper.size() - 5), padded ? 1 : 0, plan);
        } else if (padded) {
          std::string name(e);
          // TRIM( is matched on the upper-case copy, so its spelling is free; "' '+TRIM(F)" gives
          // "F", since the display drops trailing blanks anyway.
          if (name.size() > 6 && upper.compare(0, 5, "TRIM(") == 0 && name.back() == ')')
            name = name.substr(5, name.size() - 6);
          const int f = t.dbf().fieldIndex(name);
          if (f >= 0 && t.dbf().fields().at(static_cast<size_t>(f)).type == 'C') {
            plan.textField = f;
            plan.padded = true;
          }
        }
      }
    } catch (const std::exception& e) {
      // A column whose expression fails keeps no expression and shows blank; the error is reported
      // once here, not per cell.
      noteError(e);
      plan.expr.reset();
    }
  }
}

void CursorModel::refresh() {
  refreshQueued_ = false;
  // While reads are held nothing is scanned; refreshQueued_ is already cleared, so a later
  // checkStale can queue another refresh.
  if (readsHeld_) return;
  emit aboutToRefresh();
  db::Cursor* c = cursorOrNull();

  const db::Table* table = c ? &c->table() : nullptr;
  // A cursor that vanished, or an alias now on another table, counts as a table change and resets
  // the model.
  const bool tableChanged = table != table_;
  if (tableChanged) {
    table_ = table;
    compileColumns();
  }
  // The new rows are scanned before anything is announced; apply installs them between the begin
  // and end calls, where Qt expects the change.
  RowCache::Scope scope = rows_.scan(c);
  const int count = scope.count;
  const int before = rows_.count();

  auto apply = [&] {
    rows_.adopt(std::move(scope));
    // Row numbers may now name other records, so every look slot is emptied and totals are summed
    // again when asked for.
    for (Slot& slot : looks_) slot.row = -1;
    totalsDone_ = false;
  };
  // Rows come and go at the end: views keep their column widths and scroll position, which a
  // reset would throw away. Every row's content is then announced as changed.
  if (tableChanged) {
    beginResetModel();
    apply();
    endResetModel();
  } else {
    // E.g. 10 rows before and 12 now insert rows 10..11; 7 now removes rows 7..9.
    if (count > before) {
      beginInsertRows({}, before, count - 1);
      apply();
      endInsertRows();
    } else if (count < before) {
      beginRemoveRows({}, count, before - 1);
      apply();
      endRemoveRows();
    } else {
      apply();
    }
    if (count > 0 && !columns_.empty()) emit dataChanged(index(0, 0), index(count - 1, columnCount() - 1));
  }
  // max keeps the last section at 0 when there are no columns.
  emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
  emit footersChanged();
  emit refreshed();
}

// A change made to the table since the last refresh (by this or another cursor, or another
// program) shows at the next turn of the event loop.
void CursorModel::checkStale(db::Cursor* c) const {
  // At most one refresh is queued at a time.
  if (refreshQueued_) return;
  const db::Table* t = c ? &c->table() : nullptr;
  if (t == table_ && !rows_.stale(c)) return;
  refreshQueued_ = true;
  // data is const but a refresh changes the model. The queued call checks the flag again, so a
  // direct refresh in between (which clears it) makes it do nothing; with self as context the call
  // is dropped if the model is destroyed first.
  auto* self = const_cast<CursorModel*>(this);
  QMetaObject::invokeMethod(self, [self] { if (self->refreshQueued_) self->refresh(); }, Qt::QueuedConnection);
}

int CursorModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.count(); }

int CursorModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

CursorModel::RowLook& CursorModel::lookOf(int row, const RowCache::Row& r) const {
  // As many slots as rows, up to twice the rows the cache keeps: a grid of a few rows holds few.
  const size_t want = std::min(2 * RowCache::kCacheRows, std::bit_ceil(static_cast<size_t>(std::max(rows_.count(), 1))));
  if (looks_.size() < want) looks_.resize(want);  // a row in another slot now is worked out again
  // Rows share a slot by row modulo the slot count; two rows in one slot evict each other.
  Slot& slot = looks_[static_cast<size_t>(row) % looks_.size()];
  RowLook& look = slot.look;
  // A slot is kept only for the same row with the same serial; otherwise its colours and texts are
  // cleared and filled again on demand.
  if (slot.row != row || look.serial != r.serial) {
    slot.row = row;
    look.serial = r.serial;
    look.colored = false;
    look.colors = {};
    look.texts.assign(columns_.size(), QString());
    look.textDone.assign(columns_.size(), 0);
  }
  return look;
}

// The column's picture for values of type `t`, parsed once.
const text::Picture& CursorModel::pictureOf(int column, char t) const {
  const ColumnPlan& plan = plans_[static_cast<size_t>(column)];
  // The parsed picture is cached per type, so a column whose values change type is parsed again;
  // numbers get screenPicture.
  if (!plan.pic || plan.picType != t) {
    const QString& picture = columns_[static_cast<size_t>(column)].picture;
    plan.pic = text::Picture::parse(t == 'N' ? screenPicture(picture) : picture, t, plan.width, plan.decimals);
    plan.picType = t;
  }
  return *plan.pic;
}

// A cell's text as the column shows it.
QString CursorModel::cellText(int col, const RowView& view) const {
  // Tries, in turn: a text field's bytes, a number's bytes in STR form, a date field without
  // picture, a numeric field through its picture; anything else is evaluated and formatted.
  const ColumnPlan* plan = static_cast<size_t>(col) < plans_.size() ? &plans_[static_cast<size_t>(col)] : nullptr;
  if (plan && (plan->textField >= 0 || plan->numField >= 0)) {
    try {
      const db::Dbf& dbf = view.table().dbf();
      auto shown = [plan](std::string_view bytes, auto decode) {
        // Each plan remembers its last bytes and text, so equal values down a column are decoded
        // once; the isNull test makes the first call decode even empty bytes.
        if (bytes != plan->lastBytes || plan->lastText.isNull()) {
          plan->lastText = decode(bytes);
          plan->lastBytes.assign(bytes);
        }
        return plan->lastText;
      };
      if (plan->textField >= 0) {
        // A text field shown as it is: its bytes, without the trailing blanks, decoded once.
        return shown(rtrim(dbf.rawField(view.record(), plan->textField)), [&](std::string_view b) {
          // A padded column decodes with one leading blank, except an all-blank field, which shows
          // empty rather than as one blank.
          return text::decode(b, dbf.codePage(), plan->padded && !b.empty() ? 1 : 0);
        });
      }
      const std::string_view bytes = dbf.rawField(view.record(), plan->numField);
      // Bytes not in the form readStoredNumber accepts for these decimals fall through to
      // evaluation below.
      if (text::readStoredNumber(bytes, plan->decimals))
        return shown(bytes, [&](std::string_view b) { return text::decode(b, dbf.codePage(), plan->numBlanks); });
    } catch (const std::exception& e) {
      noteError(e);
      return {};
    }
  } else if (plan && plan->fieldIndex >= 0 && plan->type == 'D' && columns_[static_cast<size_t>(col)].picture.isEmpty()) {
    // A date field as it shows without a picture, an empty date blank.
    try {
      const text::Date d = text::Date::fromDtos(view.table().dbf().rawField(view.record(), plan->fieldIndex));
      return d.isEmpty() ? QString() : d.toText();
    } catch (const std::exception& e) {
      noteError(e);
      return {};
    }
  } else if (plan && plan->fieldIndex >= 0 && plan->type == 'N' && !columns_[static_cast<size_t>(col)].picture.isEmpty()) {
    // A numeric field through a picture: from the digits it stores, when they are in STR's form.
    try {
      const text::Picture& pic = pictureOf(col, 'N');
      if (std::optional<QString> shown = pic.displayStored(view.table().dbf().rawField(view.record(), plan->fieldIndex)))
        return shown->trimmed();
    } catch (const std::exception& e) {
      noteError(e);
      return {};
    }
  }
  return format(col, columnValue(col, view));
}

// Plain fields are read by index, expressions evaluated, computed columns call their function; an
// exception is reported and gives Nil, shown blank.
expr::Value CursorModel::columnValue(int column, const RowView& view) const {
  const GridColumn& col = columns_[static_cast<size_t>(column)];
  try {
    if (static_cast<size_t>(column) < plans_.size() && plans_[static_cast<size_t>(column)].expr) {
      const ColumnPlan& plan = plans_[static_cast<size_t>(column)];
      return plan.fieldIndex >= 0 ? view.get(plan.fieldIndex) : view.eval(*plan.expr);
    }
    if (col.value) return col.value(view);
  } catch (const std::exception& e) {
    noteError(e);
  }
  return {};
}

QString CursorModel::format(int column, const expr::Value& v) const {
  const GridColumn& col = columns_[static_cast<size_t>(column)];
  if (v.type == expr::Type::Nil) return {};
  if (v.type == expr::Type::Date && v.date.isEmpty()) return {};
  const ColumnPlan* plan = static_cast<size_t>(column) < plans_.size() ? &plans_[static_cast<size_t>(column)] : nullptr;
  const char t = expr::typeLetter(v.type);
  if (col.picture.isEmpty()) {
    // Without a picture a field shows in its own width and decimals; a computed number as it is.
    // A text shows as the window wrote it, a number made text by STR() included.
    if (t == 'C') return text::decode(rtrim(std::string_view(v.str)), text::CodePage::Win1252);
    // A computed number is rounded at 10 decimals first, so 0.1 + 0.2 shows "0,3" rather than its
    // binary tail.
    if (t == 'N' && !(plan && plan->plainField)) return commaDecimal(QString::number(text::roundHalfAway(v.num, 10), 'f', QLocale::FloatingPointShortest));
  }
  if (plan) {
    // Plain fields and other types go through the picture parsed with the field's width and
    // decimals; numbers are trimmed on both sides, other types only on the right.
    QString s = pictureOf(column, t).display(v);
    return t == 'N' ? s.trimmed() : rtrim(s);
  }
  // A column beyond plans_ has its picture parsed at each call.
  return text::Picture::parse(t == 'N' ? screenPicture(col.picture) : col.picture, t).display(v).trimmed();
}

QVariant CursorModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.count() || index.column() >= columnCount()) return {};
  const int col = index.column();
  const GridColumn& column = columns_[static_cast<size_t>(col)];

  // A view asks every cell for many roles; those the model does not answer, or that a column
  // cannot have, cost no look-up of the cursor or the row.
  switch (role) {
    case Qt::TextAlignmentRole: {
      if (column.alignment) return static_cast<int>(*column.alignment);
      // Only compiled expression columns of type N align right; computed columns align left unless
      // an alignment is set.
      const bool number = static_cast<size_t>(col) < plans_.size() && plans_[static_cast<size_t>(col)].type == 'N' &&
                          plans_[static_cast<size_t>(col)].expr;
      return static_cast<int>(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::DisplayRole:
      if (column.bitmap) return {};
      break;
    case Qt::DecorationRole:
      if (!column.bitmap) return {};
      break;
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
    case RecnoRole:
    case SelectedRole:
    case ValueRole: break;
    default: return {};
  }

  // The cursor is reached by its alias once for the whole call.
  db::Cursor* c = cursorOrNull();
  // Checked before the null test, so a cursor that disappeared also queues a refresh.
  checkStale(c);
  if (!c) return {};
  const RowCache::Row* cr = rows_.row(*c, index.row());
  if (!cr) return {};
  RowView view(c->table(), cr->rec, cr->recno, index.row());

  switch (role) {
    case Qt::DisplayRole: {
      RowLook& look = lookOf(index.row(), *cr);
      // Each cell's text is worked out once while its slot holds this row.
      if (!look.textDone[static_cast<size_t>(col)]) {
        look.texts[static_cast<size_t>(col)] = cellText(col, view);
        look.textDone[static_cast<size_t>(col)] = 1;
      }
      return look.texts[static_cast<size_t>(col)];
    }
    case Qt::DecorationRole: {
      try {
        QPixmap p = column.bitmap(view);
        if (p.isNull()) return {};
        return p;
      } catch (const std::exception& e) {
        noteError(e);
        return {};
      }
    }
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
      // Selection colours take precedence over row colours.
      if (isSelected(cr->recno)) return role == Qt::ForegroundRole ? selText_ : selBack_;
      if (!rowColors_) return {};
      RowLook& look = lookOf(index.row(), *cr);
      if (!look.colored) {
        try {
          // The row function is called once for both roles; if it throws, the default colours stay
          // and it is not retried for that row.
          look.colors = rowColors_(view);
        } catch (const std::exception& e) {
          noteError(e);
          look.colors = {};
        }
        look.colored = true;
      }
      const QColor& color = role == Qt::ForegroundRole ? look.colors.text : look.colors.background;
      return color.isValid() ? QVariant(color) : QVariant();
    }
    case RecnoRole: return static_cast<uint>(cr->recno);
    case SelectedRole: return isSelected(cr->recno);
    // Evaluated at each call, not taken from the cached text.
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

// 0 means no record at that row.
uint32_t CursorModel::recnoAt(int row) const {
  db::Cursor* c = cursorOrNull();
  return c ? rows_.recnoAt(*c, row) : 0;
}

// Moves the cursor to the row's record; failures are reported and give false.
bool CursorModel::positionCursor(int row) {
  const uint32_t recno = recnoAt(row);
  db::Cursor* c = cursorOrNull();
  if (!recno || !c) return false;
  try {
    c->go(recno);
  } catch (const std::exception& e) {
    noteError(e);
    return false;
  }
  return true;
}

int CursorModel::rowOfCursor() const {
  db::Cursor* c = cursorOrNull();
  return c ? rows_.rowOf(*c) : -1;
}

expr::Value CursorModel::value(int row, int column) const {
  if (column < 0 || column >= columnCount()) return {};
  db::Cursor* c = cursorOrNull();
  if (!c) return {};
  const RowCache::Row* cr = rows_.row(*c, row);
  if (!cr) return {};
  return columnValue(column, RowView(c->table(), cr->rec, cr->recno, row));
}

QString CursorModel::displayText(int row, int column) const {
  return data(index(row, column), Qt::DisplayRole).toString();
}

void CursorModel::forEachRow(const std::function<void(const RowView&)>& fn) const {
  db::Cursor* c = cursorOrNull();
  if (!c) return;
  db::Table& t = c->table();
  rows_.forEach(*c, [&](uint32_t recno, const std::string& rec, int row) { fn(RowView(t, rec, recno, row)); });
}

bool CursorModel::isSelected(uint32_t recno) const {
  return std::find(selection_.begin(), selection_.end(), recno) != selection_.end();
}

// Selection is kept by record number, so it survives refreshes and reordering; returns true when
// the row is now selected.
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
    // Records are gathered first and added only if not already there, so each number is held once;
    // isSelected is a linear search.
    if (db::Cursor* c = cursorOrNull()) rows_.recnosOf(*c, 0, rows_.count() - 1, all);
  } catch (const std::exception& e) {
    noteError(e);
  }
  for (uint32_t r : all)
    if (!isSelected(r)) selection_.push_back(r);
  if (rows_.count() > 0) emit dataChanged(index(0, 0), index(rows_.count() - 1, columnCount() - 1));
  emit selectionChanged();
}

void CursorModel::clearSelection() {
  selection_.clear();
  if (rows_.count() > 0) emit dataChanged(index(0, 0), index(rows_.count() - 1, columnCount() - 1));
  emit selectionChanged();
}

bool CursorModel::sortByColumn(int column) {
  // Only columns with a sort tag can order the cursor; the refresh after setOrder shows the new
  // order.
  if (column < 0 || column >= columnCount() || columns_[static_cast<size_t>(column)].sortTag.empty()) return false;
  db::Cursor* c = cursorOrNull();
  if (!c) return false;
  try {
    c->setOrder(columns_[static_cast<size_t>(column)].sortTag);
  } catch (const std::exception& e) {
    noteError(e);
    return false;
  }
  refresh();
  return true;
}

int CursorModel::sortColumn() const {
  db::Cursor* c = cursorOrNull();
  // Order 0 is natural order; tag n is order n + 1, matched to the columns' tags ignoring case.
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

char CursorModel::columnType(int column) const {
  if (column < 0 || static_cast<size_t>(column) >= plans_.size()) return 'C';
  return plans_[static_cast<size_t>(column)].type;
}

int CursorModel::decimalsOf(int column) const {
  if (column < 0 || column >= columnCount()) return -1;
  const GridColumn& col = columns_[static_cast<size_t>(column)];
  // Decimals come from the picture when it has a point or a length, else from a plain field, else
  // -1, meaning totals are not rounded.
  if (!col.picture.isEmpty()) {
    text::Picture pic = text::Picture::parse(col.picture, 'N');
    if (pic.pointPos() >= 0 || pic.length() > 0) return pic.decimals();
  }
  if (static_cast<size_t>(column) < plans_.size() && plans_[static_cast<size_t>(column)].plainField)
    return plans_[static_cast<size_t>(column)].decimals;
  return -1;
}

// refresh clears totalsDone_; the sum runs over every row through forEachRow, skipping values that
// are not numbers.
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
      noteError(e);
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
    // Counts the rows the cache holds.
    case Footer::Count: return QString::number(rows_.count());
    case Footer::Sum: {
      computeTotals();
      // The total is formatted like the column's cells, picture included.
      return format(column, expr::Value::ofNum(totals_[static_cast<size_t>(column)]));
    }
  }
  return {};
}

void CursorModel::setFooterText(int column, const QString& text) {
  if (column < 0 || column >= columnCount()) return;
  // Setting a text turns the footer into a text footer from then on.
  columns_[static_cast<size_t>(column)].footer = Footer::Text;
  columns_[static_cast<size_t>(column)].footerText = text;
  emit footersChanged();
}

}  // namespace platform::gui
