#include "platform/report/column_report.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/db/cdx.h"
#include "platform/db/cursor.h"
#include "platform/db/dbf.h"
#include "platform/db/file_order.h"
#include "platform/report/page_store.h"
#include "platform/report/painter.h"
#include "platform/text/codepage.h"
#include "platform/text/picture.h"

namespace platform::report {

QString pageLabel(int page) { return QStringLiteral("Página: %1").arg(page, 3); }

FooterLine pageFooter(const Font& font, Align align) {
  return FooterLine{[](int page) { return pageLabel(page); }, font, align};
}

RowSource cursorRows(db::Cursor& cursor, std::function<bool()> whileCond) {
  RowSource rs;
  rs.atEnd = [&cursor, cond = std::move(whileCond)] { return cursor.eof() || (cond && !cond()); };
  rs.next = [&cursor] { cursor.skip(1); };
  rs.session = std::make_shared<db::ReadSession>(cursor.tablePtr());
  rs.estimate = cursor.table().recordCount();
  // The current row was read before the session: read again in it, it is what the walk shows.
  if (!cursor.eof()) cursor.skip(0);
  return rs;
}

CellFn fieldText(db::Cursor& cursor, const db::Field<QString>& field) {
  return [&cursor, field, checked = false, character = false]() mutable {
    if (!checked) {
      // The first read goes through the handle, which checks that the file holds its layout.
      CellValue first(cursor.get(field));
      checked = true;
      character = cursor.table().dbf().fields().at(static_cast<size_t>(field.index)).type == 'C';
      return first;
    }
    if (!character) return CellValue(cursor.get(field));
    const db::Dbf& dbf = cursor.table().dbf();
    return CellValue::bytes(dbf.rawField(cursor.record(), field.index), dbf.codePage());
  };
}

namespace {

template <class T>
std::function<T()> sameBytes(db::Cursor& cursor, std::vector<int> fields, std::function<T()> make) {
  // Beyond this many distinct ones the rows rarely repeat them: start again rather than grow.
  constexpr size_t kMostKept = 4096;
  struct Kept {
    std::string key, lastKey;
    const T* last = nullptr;  // the row before's, in `made`
    std::unordered_map<std::string, T> made;
  };
  auto kept = std::make_shared<Kept>();
  return [&cursor, fields = std::move(fields), make = std::move(make), kept]() -> T {
    Kept& k = *kept;
    const std::string& record = cursor.record();
    const db::Dbf& dbf = cursor.table().dbf();
    k.key.clear();
    for (int f : fields) k.key.append(dbf.rawField(record, f));  // fixed widths: no separator needed
    if (k.last && k.key == k.lastKey) return *k.last;
    auto at = k.made.find(k.key);
    if (at == k.made.end()) {
      if (k.made.size() >= kMostKept) k.made.clear();
      at = k.made.emplace(k.key, make()).first;
    }
    k.key.swap(k.lastKey);
    k.last = &at->second;
    return *k.last;
  };
}

}  // namespace

CellFn sameBytesCell(db::Cursor& cursor, std::vector<int> fields, CellFn make) {
  return sameBytes<CellValue>(cursor, std::move(fields), std::move(make));
}

std::function<QString()> sameBytesText(db::Cursor& cursor, std::vector<int> fields, std::function<QString()> make) {
  return sameBytes<QString>(cursor, std::move(fields), std::move(make));
}

namespace {

// 0..n-1 ordered by key(i), equal keys kept in turn: a hundred thousand rows sorted by record
// number or by place cost a sort's comparisons and jumps about memory, where keys that fill
// most of their range are counted into place in two passes.
template <class Key>
std::vector<uint32_t> orderBy(size_t n, Key key) {
  std::vector<uint32_t> order(n);
  uint32_t most = 0;
  for (size_t i = 0; i < n; ++i) most = std::max(most, key(i));
  if (most / 4 > n + 4096) {
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&key](uint32_t a, uint32_t b) { return key(a) < key(b); });
    return order;
  }
  std::vector<uint32_t> first(size_t{most} + 2, 0);  // of each key, its first place in `order`
  for (size_t i = 0; i < n; ++i) ++first[size_t{key(i)} + 1];
  for (size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
  for (size_t i = 0; i < n; ++i) order[first[key(i)]++] = static_cast<uint32_t>(i);
  return order;
}

// The record numbers of tag `tag` (0-based) whose keys lie from `top` to `bottom`, each cut to
// its length as a scope cuts them, in the tag's order.
std::vector<uint32_t> rangeRecnos(db::Table& table, int tag, const std::string& top, const std::string& bottom) {
  if (top == bottom) return db::keyRecnos(table, tag, top);
  std::vector<uint32_t> out;
  db::Cdx* cdx = table.index();
  if (!cdx) return db::keyRecnos(table, tag, top);  // says what is missing
  const db::ReadScope reading(table);
  db::IndexPos p;
  for (bool ok = cdx->seek(tag, top, p); ok && p.valid; ok = cdx->next(p)) {
    if (std::string_view(p.key).substr(0, bottom.size()) > std::string_view(bottom)) break;
    out.push_back(p.recno);
  }
  return out;
}

}  // namespace

RowSource taggedRows(db::Cursor& cursor, int tag, const expr::Value& key) { return taggedRows(cursor, tag, key, key); }

RowSource taggedRows(db::Cursor& cursor, int tag, const expr::Value& top, const expr::Value& bottom) {
  if (cursor.hasFilter()) {
    cursor.setOrder(tag);
    cursor.setScope(top, bottom);
    cursor.goTop();
    return cursorRows(cursor);
  }
  RowSource rs;
  // The index and the records are read in the same session: no change lands between them.
  rs.session = std::make_shared<db::ReadSession>(cursor.tablePtr());
  db::Table& table = cursor.table();
  auto recnos = std::make_shared<const std::vector<uint32_t>>(
      rangeRecnos(table, tag - 1, table.seekKey(tag - 1, top), table.seekKey(tag - 1, bottom)));
  // The records in ascending number (each block read once and forward), a slice at a time.
  struct Walk {
    std::vector<uint32_t> places;  // of the records, in ascending record number
    size_t next = 0;
  };
  auto walk = std::make_shared<Walk>();
  walk->places = orderBy(recnos->size(), [&r = *recnos](size_t k) { return r[k]; });
  rs.visit = [&cursor, recnos, walk](const std::function<void(size_t)>& fn, const std::function<bool()>& stop) {
    const db::ReadScope reading(cursor.table());
    // In record order, standing on a record by number costs no look in a tag.
    cursor.setOrder(0);
    const size_t from = walk->next;
    for (size_t k = from; k < walk->places.size(); ++k) {
      if (stop && k > from && (k - from) % 64 == 0 && stop()) {
        walk->next = k;
        return false;
      }
      const uint32_t place = walk->places[k];
      cursor.go((*recnos)[place]);
      if (cursor.eof() || cursor.deleted()) continue;  // deleted meanwhile
      fn(place);
    }
    walk->next = walk->places.size();
    cursor.go(0);
    return true;
  };
  rs.revisit = [&cursor, recnos](size_t place) { cursor.go((*recnos)[place]); };
  rs.expected = recnos->size();
  return rs;
}

RowSource listRows(int count, int& index) {
  index = 0;
  RowSource rs;
  rs.atEnd = [&index, count] { return index >= count; };
  rs.next = [&index] { ++index; };
  rs.expected = static_cast<size_t>(std::max(count, 0));
  return rs;
}

namespace {

// Page geometry, in centimetres.
constexpr double kMarginTop = 1.2;
constexpr double kMarginBottom = 1.0;
constexpr double kMarginSide = 1.2;
constexpr double kPadX = 0.09;           // text to cell edge
constexpr double kPadY = 0.045;          // text to cell top and bottom
constexpr double kGapAfterTitles = 0.3;  // titles to column headings
constexpr double kGapBeforeFooter = 0.25;
constexpr double kGapAfterGroupRule = 0.12;
const Pen kFramePen{0.012, QColor(50, 50, 50), Qt::SolidLine};
const Pen kRulePen{0.02, QColor(0, 0, 0), Qt::SolidLine};
const QColor kHeadingShade(228, 228, 228);
const QColor kTotalShade(242, 242, 242);
const Pen kGrandTotalPen{0.05, QColor(0, 0, 0), Qt::SolidLine};

Font scaled(Font f, double s) {
  f.pointSize *= s;
  return f;
}

Font bolded(Font f) {
  f.bold = true;
  return f;
}

// A formatted line of a cell and whether it may wrap (text does, numbers and dates never).
// The text is a view: of the cell's own text, or of the formatter's, until its next line.
struct CellLine {
  QStringView text;
  bool wraps = false;
};

// The rows as read, kept compactly: a listing of a hundred thousand rows holds millions of cell
// lines, so their characters share one buffer and each line is a place in it. A line equal to
// the one above it in its column (a date, a product, a holding repeated down a list), or to a
// recent one of its column, shares its characters.
class RowStore {
 public:
  struct Line {
    uint32_t start = 0;
    uint32_t size : 31 = 0;
    uint32_t wraps : 1 = 0;
  };
  struct GroupStart {
    QStringList keys;     // group keys
    QStringList headers;  // group header texts (levels >= breakLevel)
  };

  // `totalled`: whether each column is summed; only those keep their numbers.
  explicit RowStore(const std::vector<bool>& totalled)
      : columns_(totalled.size()), last_(totalled.size()), recent_(totalled.size() * kRecent, unused()), fresh_(totalled.size()) {
    for (bool t : totalled) slot_.push_back(t ? static_cast<int>(totals_++) : -1);
  }

  // Room for `rows` rows of `lines` lines each: a long listing's arrays grown by doubling copy
  // all they hold again and again, into memory touched for the first time.
  void reserve(size_t rows, size_t lines) {
    breakLevel_.reserve(rows);
    groupStart_.reserve(rows);
    offsets_.reserve(rows * (columns_ + 1));
    lines_.reserve(rows * lines);
    numbers_.reserve(rows * totals_);
    negative_.reserve(rows * totals_);
  }

  size_t size() const { return breakLevel_.size(); }
  size_t columns() const { return columns_; }

  // A new row: its outermost starting group (groups.size(): none) with the keys and headers.
  void startRow(int breakLevel, GroupStart group, bool grouped) {
    breakLevel_.push_back(breakLevel);
    groupStart_.push_back(grouped ? static_cast<int32_t>(groups_.size()) : -1);
    if (grouped) groups_.push_back(std::move(group));
    offsets_.push_back(static_cast<uint32_t>(lines_.size()));
    numbers_.resize(numbers_.size() + totals_, 0);
    negative_.resize(negative_.size() + totals_, 0);
    column_ = 0;
  }
  // The lines of the row's columns in order: every line of column 0, then of column 1, ...
  Line addLine(size_t column, QStringView text, bool wraps) {
    while (column_ < column) offsets_.push_back(static_cast<uint32_t>(lines_.size())), ++column_;
    lines_.push_back(place(column, text, wraps));
    return lines_.back();
  }
  // A line this column was given before, added again as it stands.
  void addAgain(size_t column, Line l) {
    while (column_ < column) offsets_.push_back(static_cast<uint32_t>(lines_.size())), ++column_;
    lines_.push_back(l);
    last_[column] = l;
  }
  void addNumber(size_t column, double v) {
    const int k = slot_[column];
    if (k < 0) return;
    numbers_[(size() - 1) * totals_ + static_cast<size_t>(k)] += v;
    if (v < 0) negative_[(size() - 1) * totals_ + static_cast<size_t>(k)] = 1;
  }
  void endRow() {
    while (column_ < columns_) offsets_.push_back(static_cast<uint32_t>(lines_.size())), ++column_;
  }
  // Rows read out of their order: row k becomes the row read as order[k] (every row once).
  void reorder(const std::vector<uint32_t>& order) {
    const size_t stride = columns_ + 1;
    std::vector<uint32_t> offsets(offsets_.size());
    std::vector<double> numbers(numbers_.size());
    std::vector<char> negative(negative_.size());
    std::vector<int> breakLevel(breakLevel_.size());
    std::vector<int32_t> groupStart(groupStart_.size());
    for (size_t k = 0; k < order.size(); ++k) {
      const size_t from = order[k];
      std::copy_n(offsets_.begin() + static_cast<ptrdiff_t>(from * stride), stride, offsets.begin() + static_cast<ptrdiff_t>(k * stride));
      std::copy_n(numbers_.begin() + static_cast<ptrdiff_t>(from * totals_), totals_, numbers.begin() + static_cast<ptrdiff_t>(k * totals_));
      std::copy_n(negative_.begin() + static_cast<ptrdiff_t>(from * totals_), totals_, negative.begin() + static_cast<ptrdiff_t>(k * totals_));
      breakLevel[k] = breakLevel_[from];
      groupStart[k] = groupStart_[from];
    }
    offsets_.swap(offsets);
    numbers_.swap(numbers);
    negative_.swap(negative);
    breakLevel_.swap(breakLevel);
    groupStart_.swap(groupStart);
  }
  // The groups a row starts, once the rows stand in their order.
  void setGroup(size_t row, int breakLevel, GroupStart group) {
    breakLevel_[row] = breakLevel;
    groupStart_[row] = static_cast<int32_t>(groups_.size());
    groups_.push_back(std::move(group));
  }

  int breakLevel(size_t row) const { return breakLevel_[row]; }
  const GroupStart& group(size_t row) const { return groups_[static_cast<size_t>(groupStart_[row])]; }
  // Of a totalled column.
  double number(size_t row, size_t c) const { return numbers_[row * totals_ + static_cast<size_t>(slot_[c])]; }
  bool negative(size_t row, size_t c) const { return negative_[row * totals_ + static_cast<size_t>(slot_[c])] != 0; }

  const Line* begin(size_t row, size_t c) const { return lines_.data() + offsets_[row * (columns_ + 1) + c]; }
  const Line* end(size_t row, size_t c) const { return lines_.data() + offsets_[row * (columns_ + 1) + c + 1]; }
  size_t lineCount(size_t row, size_t c) const { return end(row, c) - begin(row, c); }
  QStringView view(const Line& l) const {
    return QStringView(blocks_[l.start / kBlock].get() + l.start % kBlock, static_cast<qsizetype>(l.size));
  }
  QString text(const Line& l) const { return view(l).toString(); }
  // A column's lines as they first came, each text (and its wrapping) once but for the few a
  // crowded column let go and took again: what the widths are measured over, instead of every
  // line of every row.
  const std::vector<Line>& fresh(size_t column) const { return fresh_[column]; }

 private:
  Line place(size_t column, QStringView text, bool wraps) {
    Line l;
    l.wraps = wraps ? 1 : 0;
    l.size = static_cast<uint32_t>(text.size());
    const Line& prev = last_[column];
    if (!fresh_[column].empty() && prev.size == l.size && same(view(prev), text)) {
      l.start = prev.start;
      if (prev.wraps != l.wraps) fresh_[column].push_back(l);
      last_[column] = l;
      return l;
    }
    // A column's texts come back a few rows apart (products, lots, quantities taking turns):
    // the last one of each hash is kept and shared.
    Line& recent = recent_[column * kRecent + (qHash(text, 0) & (kRecent - 1))];
    if (recent.size == l.size && recent.wraps == l.wraps && recent.start != kNone && same(view(recent), text)) {
      last_[column] = recent;
      return recent;
    }
    const size_t n = static_cast<size_t>(text.size());
    if (blocks_.empty() || used_ + n > kBlock) {
      if (n > kBlock || blocks_.size() >= kMaxBlocks) throw ReportError(QStringLiteral("El listado es demasiado largo"));
      blocks_.emplace_back(new char16_t[kBlock]);  // left uninitialised: its pages are taken as they are written
      used_ = 0;
    }
    l.start = static_cast<uint32_t>((blocks_.size() - 1) * kBlock + used_);
    std::copy_n(text.utf16(), n, blocks_.back().get() + used_);
    used_ += n;
    last_[column] = l;
    recent = l;
    fresh_[column].push_back(l);
    return l;
  }

  // Of two texts as long as each other. Most that differ differ in their first character (the
  // amounts, codes and names of a column): told apart here without a call.
  static bool same(QStringView a, QStringView b) {
    const qsizetype n = a.size();
    return n == 0 || (a.front() == b.front() && std::memcmp(a.utf16(), b.utf16(), static_cast<size_t>(n) * sizeof(char16_t)) == 0);
  }

  // The characters in blocks that never move: growing one buffer would copy all it holds into
  // one twice its size, again and again over a long listing.
  static constexpr size_t kBlock = size_t{1} << 20;
  static constexpr size_t kMaxBlocks = (size_t{1} << 31) / kBlock;

  size_t columns_;
  size_t column_ = 0;
  std::vector<int> breakLevel_;
  std::vector<int32_t> groupStart_;
  std::vector<GroupStart> groups_;
  std::vector<uint32_t> offsets_;  // per row, columns + 1 places in lines_
  std::vector<Line> lines_;
  std::vector<int> slot_;          // per column, its place among the totalled ones or -1
  size_t totals_ = 0;
  std::vector<double> numbers_;    // [row][totalled column] sum of the cell's numbers
  std::vector<char> negative_;
  std::vector<Line> last_;         // per column, the line added last
  static constexpr uint32_t kNone = UINT32_MAX;
  static Line unused() {
    Line l;
    l.start = kNone;
    return l;
  }
  static constexpr size_t kRecent = 256;  // a power of two
  std::vector<Line> recent_;       // per column, kRecent lines by their text's hash; start kNone: none
  std::vector<std::vector<Line>> fresh_;  // see fresh()
  std::vector<std::unique_ptr<char16_t[]>> blocks_;
  size_t used_ = 0;                // characters of the last block taken
};

QStringView trimRight(QStringView s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  return s.left(n);
}

QString trimRight(const QString& s) { return s.left(trimRight(QStringView(s)).size()); }  // shared when nothing goes

// Shortest plain form of a number shown without a picture.
QString plainNumber(double v) {
  if (std::fabs(v - std::round(v)) < 1e-9 && std::fabs(v) < 1e15)
    return QString::number(static_cast<long long>(std::llround(v)));
  QString s = QString::number(v, 'f', 6);
  while (s.endsWith(u'0')) s.chop(1);
  if (s.endsWith(u'.')) s.chop(1);
  return s;
}

class Formatter {
 public:
  explicit Formatter(const QString& picture) {
    hasPicture_ = !picture.trimmed().isEmpty();
    if (hasPicture_) number_ = text::Picture::parse(picture, 'N');
    upper_ = picture.trimmed().startsWith(u'@') && picture.section(u' ', 0, 0).contains(u'!');
  }

  // A number as the column shows it (totals).
  QString number(double v) const { return numberView(v).toString(); }

  // The same, seen through until the next number of this column. A column's numbers repeat down
  // a long listing (quantities, doses, surfaces): each goes through the picture once while it
  // is in the cache, a slot a value; amounts that never repeat only take their slot over, with
  // no text trimmed into a copy and nothing of the cache built up and thrown away.
  QStringView numberView(double v) const {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    if (numbers_.empty()) numbers_.resize(size_t{1} << kNumberSlotsLog2);  // a column of numbers only
    Shown& slot = numbers_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kNumberSlotsLog2)];
    if (!slot.used || slot.bits != bits) {
      slot.used = true;
      slot.bits = bits;
      slot.text = hasPicture_ ? number_.display(expr::Value::ofNum(v)) : plainNumber(v);
      const QStringView trimmed = QStringView(slot.text).trimmed();
      slot.from = trimmed.isEmpty() ? 0 : trimmed.data() - slot.text.constData();
      slot.size = trimmed.size();
    }
    return QStringView(slot.text).mid(slot.from, slot.size);
  }

  // A line of the cell, seen through until the next call or the cell's end: a text cell's
  // characters are not copied to drop its trailing blanks.
  CellLine format(const CellValue& c) const {
    if (c.isBytes()) {
      const std::string_view b = c.bytes();
      // Plain ASCII reads the same in every code page: widened as it stands. Other bytes go
      // through their code page.
      if (upper_ || std::any_of(b.begin(), b.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; })) {
        scratch_ = text::decode(b, c.codePage());
        scratch_.truncate(trimRight(QStringView(scratch_)).size());
        if (upper_) scratch_ = scratch_.toUpper();
        return {scratch_, true};
      }
      size_t n = b.size();
      while (n > 0 && (b[n - 1] == ' ' || (b[n - 1] >= '\t' && b[n - 1] <= '\r'))) --n;
      wide_.resize(n);
      std::copy_n(b.begin(), n, wide_.begin());
      return {QStringView(wide_.data(), static_cast<qsizetype>(n)), true};
    }
    if (c.isText()) {
      const QStringView s = trimRight(QStringView(c.text()));
      if (!upper_) return {s, true};
      scratch_ = s.toString().toUpper();
      return {scratch_, true};
    }
    const expr::Value& v = c.value();
    switch (v.type) {
      case expr::Type::Num: return {numberView(v.num), false};
      case expr::Type::Char: {
        scratch_ = text::decode(v.str, text::CodePage::Win1252);
        scratch_.truncate(trimRight(QStringView(scratch_)).size());
        if (upper_) scratch_ = scratch_.toUpper();
        return {scratch_, true};
      }
      case expr::Type::Date: {
        // A listing's dates are a few hundred days, read in any order (rows read in file
        // order): each day is made into its text once while it holds its slot.
        if (v.date.isEmpty()) return {QStringView(), false};
        if (dates_.empty()) dates_.resize(kDateSlots);  // a column of dates only
        DateShown& slot = dates_[static_cast<uint32_t>(v.date.julian()) & (kDateSlots - 1)];
        if (slot.text.isNull() || !(slot.date == v.date)) {
          slot.date = v.date;
          slot.text = v.date.toText();
        }
        return {slot.text, false};
      }
      case expr::Type::Logical: return {v.log ? u"S" : u"N", false};
      case expr::Type::Nil: break;
    }
    return {};
  }

 private:
  static constexpr int kNumberSlotsLog2 = 12;
  struct Shown {
    uint64_t bits = 0;
    bool used = false;
    QString text;  // as the picture makes it
    qsizetype from = 0, size = 0;  // its blanks left out
  };

  bool hasPicture_ = false;
  bool upper_ = false;
  text::Picture number_;
  mutable std::vector<Shown> numbers_;
  static constexpr size_t kDateSlots = 1024;  // about three years of days, one slot each
  struct DateShown {
    text::Date date;
    QString text;
  };
  mutable std::vector<DateShown> dates_;
  mutable QString scratch_;  // a line made here, seen through by the CellLine returned
  mutable std::u16string wide_;  // the same for a field's ASCII bytes
};

// The longest n in [lo, hi] for which fits(n) holds, given that fits grows false with n and
// fits(lo) is taken as true: a handful of measurements instead of one per character.
template <class Fits>
qsizetype longestFitting(qsizetype lo, qsizetype hi, Fits fits) {
  while (lo < hi) {
    const qsizetype mid = lo + (hi - lo + 1) / 2;
    if (fits(mid)) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// Splits text into lines no wider than `width`: at blanks where it can, inside a word where a
// single word is wider than the column. Every character is kept.
QStringList wrap(const QString& text, const Font& font, double width) {
  if (TextMetrics::width(font, text) <= width) return {text};
  QStringList out;
  QString line;
  const QStringList words = text.split(u' ');
  for (int i = 0; i < words.size(); ++i) {
    const QString candidate = line.isEmpty() ? words[i] : line + u' ' + words[i];
    if (TextMetrics::width(font, candidate) <= width) {
      line = candidate;
      continue;
    }
    if (!line.isEmpty()) out << line;
    line = words[i];
    while (line.size() > 1 && TextMetrics::width(font, line) > width) {
      const qsizetype fit =
          longestFitting(1, line.size() - 1, [&](qsizetype n) { return TextMetrics::width(font, line.left(n)) <= width; });
      out << line.left(fit);
      line = line.mid(fit);
    }
  }
  if (!line.isEmpty() || out.isEmpty()) out << line;
  return out;
}

// A decorative run of fill characters at the end of a label (dashes, dots) is shortened to
// the space it has, down to one character; other text is left whole.
QString fitFill(const QString& label, const Font& font, double width) {
  auto isFill = [](QChar c) { return c == u'-' || c == u'.' || c == u'_' || c == u'=' || c == u' '; };
  if (label.size() < 2 || !isFill(label.back()) || TextMetrics::width(font, label) <= width) return label;
  qsizetype runStart = label.size() - 1;
  while (runStart > 0 && label.at(runStart - 1) == label.back()) --runStart;
  const qsizetype keep = longestFitting(1, label.size() - runStart, [&](qsizetype n) {
    return TextMetrics::width(font, label.left(runStart + n)) <= width;
  });
  return label.left(runStart + keep);
}

class Builder {
 public:
  Builder(const ColumnReport& r, RowStore& rows, PageSink& sink)
      : r_(r), rows_(rows), sink_(sink), store_(dynamic_cast<PageStore*>(&sink)) {}

  // Lays the pages out, handing each to the sink as it is finished; returns how many.
  int run() {
    prepare();
    while (!layoutSome(nullptr)) {
    }
    return pageNo_;
  }

  // The widths measured and the first page begun: what must be done before any page stands.
  void prepare() {
    measure();
    findWrapping();
    layoutBegin();
  }

  // Lays out rows until `stop` says so (checked every few rows) or the last page is finished;
  // true when it is.
  bool layoutSome(const std::function<bool()>& stop) {
    if (done_) return true;
    const int levels = static_cast<int>(r_.groups.size());
    while (row_ < rows_.size()) {
      const size_t row = row_++;
      const int level = rows_.breakLevel(row);
      if (any_ && level < levels) closeGroups(level);
      if (level < levels) openGroups(row);
      dataRow(row);
      any_ = true;
      if (stop && row % 16 == 15 && stop()) return false;
    }
    layoutEnd();
    done_ = true;
    return true;
  }

  bool done() const { return done_; }
  // Of the rows; the rows may be gone once the last page is done.
  double progress() const { return done_ ? 1.0 : rows_.size() == 0 ? 0.0 : static_cast<double>(row_) / static_cast<double>(rows_.size()); }

 private:
  // ---- widths --------------------------------------------------------------------------

  void computeTotalsBounds() {
    const size_t n = r_.columns.size();
    sumAbs_.assign(n, 0);
    anyNegative_.assign(n, false);
    for (size_t row = 0; row < rows_.size(); ++row)
      for (size_t c = 0; c < n; ++c) {
        if (!r_.columns[c].total) continue;
        sumAbs_[c] += std::fabs(rows_.number(row, c));
        if (rows_.negative(row, c)) anyNegative_[c] = true;
      }
  }

  // Widths of every column with the table's fonts scaled by s.
  std::vector<double> widthsAt(double s) const {
    const Font data = scaled(r_.dataFont, s);
    const Font heading = scaled(headingBase(), s);
    const Font total = scaled(totalBase(), s);
    const double unit = TextMetrics::width(data, QStringLiteral("0"));
    std::vector<double> w(r_.columns.size(), 0);
    for (size_t c = 0; c < r_.columns.size(); ++c) {
      const Column& col = r_.columns[c];
      double inner = col.width > 0 ? col.width * unit : 0;
      for (const QString& t : col.titles) inner = std::max(inner, TextMetrics::width(heading, trimRight(t)));
      for (const DistinctLine& d : distinct_[c]) {
        const QString text = d.text.toString();
        if (col.width <= 0 || !d.wraps) {
          inner = std::max(inner, TextMetrics::width(data, text));
        } else if (TextMetrics::width(data, text) > inner) {
          // Text wraps at blanks; a word is never split, the column takes the longest.
          for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
            inner = std::max(inner, TextMetrics::width(data, word));
        }
      }
      if (col.total) {
        QString bound = formatters_[c].number(sumAbs_[c]);
        if (anyNegative_[c]) bound.prepend(u'-');
        inner = std::max(inner, TextMetrics::width(total, bound));
      }
      w[c] = inner + 2 * kPadX;
    }
    return w;
  }

  // The distinct texts of each column's lines, found once: the widths are measured again at
  // every scale tried, and a long listing repeats a few texts down its columns.
  //
  // A column of amounts holds as many distinct texts as rows, but texts that differ only in
  // their digits are as wide as each other when the font's digits all have one width and
  // nothing kerns between them: then one text of each shape is kept instead of every amount.
  // The font is checked, and so are a few more texts of every shape against the first; when
  // one of them measures otherwise, every distinct text is kept.
  void collectDistinct() {
    if (digitsAlike(r_.dataFont) && collectDistinct(true)) return;
    collectDistinct(false);
  }

  static bool digitsAlike(const Font& font) {
    const double digit = TextMetrics::width(font, QStringLiteral("0"));
    for (char16_t d = u'1'; d <= u'9'; ++d)
      if (!sameWidth(TextMetrics::width(font, QString(QChar(d))), digit)) return false;
    return sameWidth(TextMetrics::width(font, QStringLiteral("0123456789")), 10 * digit);
  }
  static bool sameWidth(double a, double b) { return std::fabs(a - b) <= 1e-9; }
  static char16_t shapeOf(char16_t ch, bool fold) { return fold && ch >= u'1' && ch <= u'9' ? u'0' : ch; }

  // False when folding digits was asked and a text measured otherwise than its shape's first.
  bool collectDistinct(bool fold) {
    struct Hash {
      bool fold;
      size_t operator()(std::u16string_view t) const {
        size_t h = 1469598103934665603ull;
        for (char16_t ch : t) h = (h ^ shapeOf(ch, fold)) * 1099511628211ull;
        return h;
      }
    };
    struct Equal {
      bool fold;
      bool operator()(std::u16string_view a, std::u16string_view b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
          if (shapeOf(a[i], fold) != shapeOf(b[i], fold)) return false;
        return true;
      }
    };
    using Seen = std::unordered_map<std::u16string_view, std::pair<size_t, int>, Hash, Equal>;  // -> (its place, checked)
    constexpr int kChecked = 2;  // texts of a shape measured against its first
    const size_t n = r_.columns.size();
    distinct_.assign(n, {});
    std::vector<std::array<Seen, 2>> seen;
    for (size_t c = 0; c < n; ++c)
      seen.push_back({Seen(16, Hash{fold}, Equal{fold}), Seen(16, Hash{fold}, Equal{fold})});
    std::vector<std::pair<QStringView, QStringView>> checks;  // (first of a shape, another)
    for (size_t c = 0; c < n; ++c)
      for (const RowStore::Line& line : rows_.fresh(c)) {
        const QStringView text = rows_.view(line);
        const std::u16string_view key(text.utf16(), static_cast<size_t>(text.size()));
        auto [it, added] = seen[c][line.wraps].try_emplace(key, distinct_[c].size(), 0);
        auto& [place, checked] = it->second;
        if (added) {
          distinct_[c].push_back({text, line.wraps != 0});
        } else if (fold && checked < kChecked && distinct_[c][place].text != text) {
          ++checked;
          checks.emplace_back(distinct_[c][place].text, text);
        }
      }
    for (const auto& [first, other] : checks)
      if (!sameWidth(TextMetrics::width(r_.dataFont, first.toString()), TextMetrics::width(r_.dataFont, other.toString())))
        return false;
    return true;
  }

  void measure() {
    collectDistinct();
    formatters_.clear();
    for (const Column& col : r_.columns) formatters_.emplace_back(col.picture);
    computeTotalsBounds();

    widths_ = widthsAt(1.0);
    double total = 0;
    for (double w : widths_) total += w;
    const double portraitAvail = kA4WidthCm - 2 * kMarginSide;
    const double landscapeAvail = kA4HeightCm - 2 * kMarginSide;
    orientation_ = r_.orientation.value_or(total <= portraitAvail ? Orientation::Portrait
                                                                  : Orientation::Landscape);
    const double avail = orientation_ == Orientation::Portrait ? portraitAvail : landscapeAvail;
    scale_ = 1.0;
    // Too wide for the paper: the table prints smaller rather than losing columns. The pads
    // do not shrink, so a few rounds settle the factor.
    for (int round = 0; round < 6 && total > avail; ++round) {
      scale_ *= avail / total;
      widths_ = widthsAt(scale_);
      total = 0;
      for (double w : widths_) total += w;
    }
    dataFont_ = scaled(r_.dataFont, scale_);
    headingFont_ = scaled(headingBase(), scale_);
    groupFont_ = scaled(r_.groupFont.value_or(bolded(r_.dataFont)), scale_);
    totalFont_ = scaled(totalBase(), scale_);
    dataLineH_ = TextMetrics::lineHeight(dataFont_);
    totalLineH_ = TextMetrics::lineHeight(totalFont_);

    const QSizeF page = a4Size(orientation_);
    pageW_ = page.width();
    pageH_ = page.height();
    tableW_ = total;
    tableL_ = std::max(kMarginSide, (pageW_ - tableW_) / 2);
    xs_.resize(widths_.size());
    double x = tableL_;
    for (size_t c = 0; c < widths_.size(); ++c) {
      xs_[c] = x;
      x += widths_[c];
    }
    firstTotal_ = -1;
    for (size_t c = 0; c < r_.columns.size(); ++c)
      if (r_.columns[c].total) {
        firstTotal_ = static_cast<int>(c);
        break;
      }
  }

  Font headingBase() const { return r_.headingFont.value_or(r_.dataFont); }
  Font totalBase() const { return r_.totalFont.value_or(bolded(r_.dataFont)); }

  // The columns with a text wider than themselves: only their lines are looked at for wrapping,
  // as each row is laid out (nothing is wrapped before the first page, and no row is copied).
  void findWrapping() {
    mayWrap_.assign(r_.columns.size(), false);
    wrapCache_.assign(r_.columns.size(), WrapCache());
    for (size_t c = 0; c < r_.columns.size(); ++c) {
      if (r_.columns[c].width <= 0) continue;
      const double inner = widths_[c] - 2 * kPadX + 1e-6;
      for (const DistinctLine& d : distinct_[c])
        if (d.wraps && TextMetrics::width(dataFont_, d.text.toString()) > inner) {
          mayWrap_[c] = true;
          break;
        }
    }
  }

  // The lines a cell line prints as: its wrapped parts, or none when it prints as it stands.
  const std::vector<QString>* partsOf(size_t c, const RowStore::Line& line) {
    if (!mayWrap_[c] || !line.wraps) return nullptr;
    const std::vector<QString>& parts = wrappedLines(wrapCache_[c], c, rows_.view(line));
    return parts.empty() ? nullptr : &parts;
  }

  // The printed lines of a row's cell.
  size_t printedLines(size_t row, size_t c) {
    if (!mayWrap_[c]) return rows_.lineCount(row, c);
    size_t n = 0;
    for (const RowStore::Line* line = rows_.begin(row, c); line != rows_.end(row, c); ++line) {
      const std::vector<QString>* parts = partsOf(c, *line);
      n += parts ? parts->size() : 1;
    }
    return n;
  }

  // A column's texts and the lines each wraps into (none when it fits), found once for each
  // distinct text: a register repeats a few parties' names and addresses down its rows.
  struct WrapCache {
    struct Hash {
      using is_transparent = void;
      size_t operator()(std::u16string_view t) const { return std::hash<std::u16string_view>()(t); }
    };
    std::unordered_map<std::u16string, std::vector<QString>, Hash, std::equal_to<>> lines;
    std::vector<QString> uncached;
  };
  static constexpr size_t kMaxWrapCache = 4096;  // texts kept a column; past them, wrapped each time

  const std::vector<QString>& wrappedLines(WrapCache& cache, size_t c, QStringView text) {
    const std::u16string_view key(text.utf16(), static_cast<size_t>(text.size()));
    if (const auto it = cache.lines.find(key); it != cache.lines.end()) return it->second;
    const double inner = widths_[c] - 2 * kPadX + 1e-6;
    const QString whole = text.toString();
    std::vector<QString> parts;
    if (TextMetrics::width(dataFont_, whole) > inner)
      for (QString& part : wrap(whole, dataFont_, inner)) parts.push_back(std::move(part));
    if (cache.lines.size() >= kMaxWrapCache) return cache.uncached = std::move(parts);
    return cache.lines.emplace(std::u16string(key), std::move(parts)).first->second;
  }

  // ---- pages ---------------------------------------------------------------------------

  // The table's own fonts are asked for every row: their heights are taken once.
  double lineH(const Font& f) const {
    if (&f == &dataFont_) return dataLineH_;
    if (&f == &totalFont_) return totalLineH_;
    return TextMetrics::lineHeight(f);
  }
  double totalLineH() const { return lineH(totalFont_) + 2 * kPadY; }

  void text(double x, double y, double width, QStringView s, const Font& f, Align a) {
    if (s.isEmpty()) return;
    if (store_) {
      store_->addText(x, y, width, s, f, a);
      return;
    }
    add(TextItem{QPointF(x, y), width, s.toString(), f, a});
  }

  void box(double x, double y, double w, double h, const QColor& fill, bool outlined) {
    BoxItem b;
    b.rect = QRectF(x, y, w, h);
    b.outlined = outlined;
    b.outline = kFramePen;
    b.fill = fill;
    if (store_) store_->addBox(b);
    else add(std::move(b));
  }

  void rule(double y, const Pen& pen = kRulePen) {
    LineItem l;
    l.from = QPointF(tableL_, y);
    l.to = QPointF(tableL_ + tableW_, y);
    l.pen = pen;
    add(std::move(l));
  }

  // Into the page store as it comes, when the pages go to one; into the page otherwise.
  void add(Item&& item) {
    if (store_) store_->addItem(std::move(item));
    else page_.items.emplace_back(std::move(item));
  }

  // A page line (header, title, footer) aligned on the table's span, kept on the paper when
  // it is wider than the table.
  void pageLine(double y, const QString& s, const Font& given, Align a) {
    if (s.isEmpty()) return;
    Font f = given;
    double w = TextMetrics::width(f, s);
    // A heading wider than the paper (a long holder's name in it) prints smaller on its line
    // rather than past the paper's edge.
    const double room = pageW_ - 2 * kMarginSide;
    if (w > room) {
      f.pointSize = std::floor(f.pointSize * room / w * 10) / 10;
      w = TextMetrics::width(f, s);
    }
    double left = tableL_, right = tableL_ + tableW_;
    if (right - left < w) {
      const double grow = w - (right - left);
      if (a == Align::Left) right += grow;
      else if (a == Align::Right) left -= grow;
      else { left -= grow / 2; right += grow / 2; }
      if (left < kMarginSide) { right += kMarginSide - left; left = kMarginSide; }
      if (right > pageW_ - kMarginSide) {
        left = std::max(kMarginSide, left - (right - (pageW_ - kMarginSide)));
        right = pageW_ - kMarginSide;
      }
    }
    text(left, y, right - left, s, f, a);
  }

  double footerHeight() const {
    double h = 0;
    for (const FooterLine& f : r_.footerLines) h += lineH(f.font);
    return h;
  }

  void startPage() {
    page_ = Page();
    page_.orientation = orientation_;
    if (store_) store_->beginPage(page_.orientation, page_.paper);
    // Pages of a list hold about as many items as the one before: room for them at once
    // spares growing the page item by item through copies of all it holds.
    page_.items.reserve(itemsHint_ + itemsHint_ / 8);
    ++pageNo_;
    pageSums_.assign(r_.columns.size(), 0);
    y_ = kMarginTop;
    for (const ReportLine& l : r_.headerLines) {
      pageLine(y_, l.text, l.font, l.align);
      y_ += lineH(l.font);
    }
    for (const ReportLine& l : r_.titleLines) {
      pageLine(y_, l.text, l.font, l.align);
      y_ += lineH(l.font);
    }
    if (!r_.headerLines.empty() || !r_.titleLines.empty()) y_ += kGapAfterTitles;
    headings();
    bodyTop_ = y_;
    bodyBottom_ = pageH_ - kMarginBottom - footerHeight() - kGapBeforeFooter;
    if (r_.pageTotals && firstTotal_ >= 0) bodyBottom_ -= 2 * totalLineH();
    if (r_.runningTotals && firstTotal_ >= 0) bodyBottom_ -= 2 * totalLineH();
  }

  void headings() {
    int lines = 0;
    for (const Column& c : r_.columns) lines = std::max(lines, static_cast<int>(c.titles.size()));
    if (r_.columns.empty()) return;
    const double lh = lineH(headingFont_);
    const double h = std::max(1, lines) * lh + 2 * kPadY;
    if (r_.cellFrames) {
      for (size_t c = 0; c < r_.columns.size(); ++c) box(xs_[c], y_, widths_[c], h, kHeadingShade, true);
    } else {
      box(tableL_, y_, tableW_, h, kHeadingShade, false);
      rule(y_);
      rule(y_ + h);
    }
    for (size_t c = 0; c < r_.columns.size(); ++c) {
      const QStringList& t = r_.columns[c].titles;
      for (int i = 0; i < t.size(); ++i)
        text(xs_[c] + kPadX, y_ + kPadY + i * lh, widths_[c] - 2 * kPadX, trimRight(t[i]).trimmed(),
             headingFont_, Align::Center);
    }
    y_ += h;
  }

  void finishPage() {
    if (r_.pageTotals && firstTotal_ >= 0 && !pageTotalDone_)
      totalLine(r_.pageTotalLabel, pageSums_, true);
    pageTotalDone_ = false;
    if (r_.runningTotals && firstTotal_ >= 0 && !lastPage_ && !grandDone_) totalLine(r_.runningTotalLabel, grand_, true);
    double y = pageH_ - kMarginBottom - footerHeight();
    for (const FooterLine& f : r_.footerLines) {
      pageLine(y, f.text ? f.text(pageNo_) : QString(), f.font, f.align);
      y += lineH(f.font);
    }
    itemsHint_ = page_.items.size();
    if (!store_) sink_.add(std::move(page_));
    page_ = Page();
  }

  // Room for h more centimetres on this page, or a new page. A block taller than a whole
  // page goes on a fresh page and runs over its foot rather than looping.
  void ensure(double h) {
    if (y_ + h <= bodyBottom_ + 1e-9 || y_ <= bodyTop_ + 1e-9) return;
    finishPage();
    startPage();
  }

  void cellText(size_t c, double y, QStringView s, const Font& f, Align a) {
    text(xs_[c] + kPadX, y, widths_[c] - 2 * kPadX, s, f, a);
  }

  // A label followed by the sums of the totalled columns. The label takes the columns before
  // the first totalled one; when it needs more room the sums go on the line below it.
  void totalLine(const QString& rawLabel, const std::vector<double>& sums, bool withSums) {
    const double h = totalLineH();
    const bool sumsShown = withSums && firstTotal_ >= 0;
    const double span = sumsShown ? xs_[firstTotal_] - tableL_ : tableW_;
    QString label = fitted(rawLabel);
    const bool ownLine = sumsShown && !label.trimmed().isEmpty() &&
                         TextMetrics::width(totalFont_, label) > span - 2 * kPadX;
    if (ownLine || !sumsShown) {
      if (r_.cellFrames) box(tableL_, y_, tableW_, h, kTotalShade, true);
      text(tableL_ + kPadX, y_ + kPadY, 0, label, totalFont_, Align::Left);
      y_ += h;
      if (!sumsShown) return;
      label.clear();
    }
    if (r_.cellFrames) {
      if (span > 0) box(tableL_, y_, span, h, kTotalShade, true);
      for (size_t c = firstTotal_; c < r_.columns.size(); ++c) box(xs_[c], y_, widths_[c], h, kTotalShade, true);
    }
    if (!label.isEmpty()) text(tableL_ + kPadX, y_ + kPadY, 0, label, totalFont_, Align::Left);
    for (size_t c = firstTotal_; c < r_.columns.size(); ++c)
      if (r_.columns[c].total)
        cellText(c, y_ + kPadY, formatters_[c].number(sums[c]), totalFont_, r_.columns[c].align);
    y_ += h;
  }

  // The height totalLine takes for this label: the label as it prints, its fill shortened.
  double totalLineHeightFor(const QString& rawLabel, bool withSums) {
    const bool sumsShown = withSums && firstTotal_ >= 0;
    if (!sumsShown) return totalLineH();
    const double span = xs_[firstTotal_] - tableL_;
    const QString& label = fitted(rawLabel);
    const bool ownLine = !label.trimmed().isEmpty() && TextMetrics::width(totalFont_, label) > span - 2 * kPadX;
    return ownLine ? 2 * totalLineH() : totalLineH();
  }

  // A total label with its fill shortened to the table's width. Group footers repeat the same
  // label at every break, so each is fitted once.
  const QString& fitted(const QString& rawLabel) {
    auto it = fitted_.constFind(rawLabel);
    if (it == fitted_.constEnd()) it = fitted_.insert(rawLabel, fitFill(rawLabel, totalFont_, tableW_ - 2 * kPadX));
    return *it;
  }

  double rowHeight(size_t row) {
    size_t lines = 1;
    for (size_t c = 0; c < r_.columns.size(); ++c) lines = std::max(lines, printedLines(row, c));
    return lines * lineH(dataFont_) + 2 * kPadY;
  }

  double groupHeaderHeight(qsizetype lines) const { return static_cast<double>(lines) * lineH(groupFont_) + 2 * kPadY; }

  void dataRow(size_t row) {
    const double h = rowHeight(row);
    ensure(h);
    const double lh = lineH(dataFont_);
    for (size_t c = 0; c < r_.columns.size(); ++c) {
      if (r_.cellFrames) box(xs_[c], y_, widths_[c], h, QColor(), true);
      size_t i = 0;
      for (const RowStore::Line* line = rows_.begin(row, c); line != rows_.end(row, c); ++line) {
        if (const std::vector<QString>* parts = partsOf(c, *line)) {
          for (const QString& part : *parts) {
            if (!part.isEmpty()) cellText(c, y_ + kPadY + i * lh, part, dataFont_, r_.columns[c].align);
            ++i;
          }
          continue;
        }
        if (line->size > 0) cellText(c, y_ + kPadY + i * lh, rows_.view(*line), dataFont_, r_.columns[c].align);
        ++i;
      }
      if (r_.columns[c].total) {
        const double v = rows_.number(row, c);
        pageSums_[c] += v;
        grand_[c] += v;
        for (auto& g : groupSums_) g[c] += v;
      }
    }
    y_ += h;
  }

  bool groupFooterShown(const Group& g) const { return g.footer || (g.totals && firstTotal_ >= 0); }

  void closeGroups(int from) {
    for (int l = static_cast<int>(r_.groups.size()) - 1; l >= from; --l) {
      const Group& g = r_.groups[l];
      if (groupFooterShown(g)) {
        const QString label = g.footer ? g.footer(openKeys_[l]) : QString();
        ensure(totalLineHeightFor(label, g.totals));
        totalLine(label, groupSums_[l], g.totals);
      }
      if (g.lineAfter) {
        rule(y_ + kGapAfterGroupRule / 2);
        y_ += kGapAfterGroupRule;
      }
    }
  }

  void openGroups(size_t row) {
    const size_t from = static_cast<size_t>(rows_.breakLevel(row));
    const RowStore::GroupStart& starts = rows_.group(row);
    std::vector<QStringList> headers(r_.groups.size());
    double need = rowHeight(row);
    for (size_t l = from; l < r_.groups.size(); ++l)
      if (r_.groups[l].header) {
        headers[l] = headerLines(starts.headers[l]);
        need += groupHeaderHeight(headers[l].size());
      }
    ensure(need);
    for (size_t l = from; l < r_.groups.size(); ++l) {
      openKeys_[l] = starts.keys[l];
      std::fill(groupSums_[l].begin(), groupSums_[l].end(), 0.0);
      if (!r_.groups[l].header) continue;
      const double h = groupHeaderHeight(headers[l].size());
      if (r_.cellFrames) box(tableL_, y_, tableW_, h, QColor(), true);
      for (qsizetype k = 0; k < headers[l].size(); ++k)
        text(tableL_ + kPadX, y_ + kPadY + static_cast<double>(k) * lineH(groupFont_), 0, headers[l][k], groupFont_, Align::Left);
      y_ += h;
    }
  }

  // A group's header within the table's frame, or without frames within the paper's margin: a
  // long one (a product, its lot and who sold it) goes on over more lines rather than past them.
  QStringList headerLines(const QString& header) const {
    const double room = r_.cellFrames ? tableW_ - 2 * kPadX : pageW_ - kMarginSide - tableL_ - kPadX;
    if (TextMetrics::width(groupFont_, header) <= room) return {header};
    return wrap(header, groupFont_, room);
  }

  void layoutBegin() {
    const size_t n = r_.columns.size();
    grand_.assign(n, 0);
    groupSums_.assign(r_.groups.size(), std::vector<double>(n, 0));
    openKeys_ = QStringList(static_cast<qsizetype>(r_.groups.size()), QString());
    startPage();
    row_ = 0;
    any_ = false;
  }

  void layoutEnd() {
    if (any_) closeGroups(0);
    if (firstTotal_ >= 0 && r_.grandTotal) {
      // The last page's total and the grand total share the room kept at the foot for the
      // page total: the grand total moves on alone only when both cannot stand there.
      const double grandH = totalLineHeightFor(r_.grandTotalLabel, true);
      const double pageTotalH = r_.pageTotals ? totalLineHeightFor(r_.pageTotalLabel, true) : 0;
      const double kept = r_.pageTotals ? 2 * totalLineH() : 0;
      ensure(grandH + pageTotalH - kept);
      if (r_.pageTotals) {
        totalLine(r_.pageTotalLabel, pageSums_, true);
        pageTotalDone_ = true;
      }
      if (!r_.cellFrames) rule(y_);
      const double grandTop = y_;
      totalLine(r_.grandTotalLabel, grand_, true);
      if (r_.boxedGrandTotal) frameGrandTotal(grandTop);
      grandDone_ = true;
    }
    if (r_.closingBlock) closing(*r_.closingBlock);
    lastPage_ = true;
    finishPage();
  }

  void frameGrandTotal(double top) {
    BoxItem b;
    b.rect = QRectF(tableL_, top, tableW_, y_ - top);
    b.outline = kGrandTotalPen;
    add(std::move(b));
  }

  void closing(const ClosingBlock& block) {
    ClosingLayout at;
    at.lineHeight = lineH(dataFont_);
    at.scale = scale_;
    for (double x : xs_) at.columnLeft.push_back(x + kPadX);
    const double h = block.height ? block.height(at) : 0;
    // Whole on this page or whole on the next. The last page total is printed already: the
    // page the block moves to has no rows to total.
    const bool totalled = pageTotalDone_;
    ensure(h);
    if (totalled) pageTotalDone_ = true;
    at.top = y_;
    if (block.draw) {
      if (store_) {
        Page drawn;
        block.draw(at, drawn);
        for (Item& item : drawn.items) add(std::move(item));
      } else {
        block.draw(at, page_);
      }
    }
    y_ += h;
  }

  const ColumnReport& r_;
  RowStore& rows_;
  PageSink& sink_;
  PageStore* store_;  // the sink, when the pages are kept in a store: they are built in it
  QHash<QString, QString> fitted_;  // see fitted()
  std::vector<Formatter> formatters_;
  struct DistinctLine {
    QStringView text;
    bool wraps = false;
  };
  std::vector<std::vector<DistinctLine>> distinct_;  // see collectDistinct()
  std::vector<bool> mayWrap_;          // see findWrapping()
  std::vector<WrapCache> wrapCache_;
  std::vector<double> sumAbs_;
  std::vector<bool> anyNegative_;

  Orientation orientation_ = Orientation::Portrait;
  double scale_ = 1;
  Font dataFont_, headingFont_, groupFont_, totalFont_;
  double dataLineH_ = 0, totalLineH_ = 0;  // see lineH()
  std::vector<double> widths_, xs_;
  double pageW_ = 0, pageH_ = 0, tableL_ = 0, tableW_ = 0;
  int firstTotal_ = -1;

  Page page_;
  size_t row_ = 0;     // the next row to lay out
  bool any_ = false;   // a row laid out already
  bool done_ = false;  // the last page finished
  size_t itemsHint_ = 0;
  int pageNo_ = 0;
  double y_ = 0, bodyTop_ = 0, bodyBottom_ = 0;
  bool pageTotalDone_ = false;
  bool lastPage_ = false;
  bool grandDone_ = false;
  std::vector<double> pageSums_, grand_;
  std::vector<std::vector<double>> groupSums_;
  QStringList openKeys_;
};


// Reads the rows of the report into a store of its own, in the report's order, in the rows' read
// session, which goes when the last row is read (or with the reader, when it stops before).
class RowReader {
 public:
  RowReader(const ColumnReport& report, RowSource source)
      : r_(report), source_(std::move(source)), levels_(static_cast<int>(report.groups.size())) {
    for (const Column& col : r_.columns) formatters_.emplace_back(col.picture);
    std::vector<bool> totalled;
    for (const Column& col : r_.columns) totalled.push_back(col.total);
    store_ = std::make_unique<RowStore>(totalled);
    size_t linesPerRow = 0;
    for (const Column& col : r_.columns) linesPerRow += col.data.size();
    store_->reserve(source_.expected, linesPerRow);
    last_.resize(linesPerRow);
    if (source_.visit) {
      places_.reserve(source_.expected);
      rowKeys_.reserve(source_.expected * r_.groups.size());
    }
  }

  // Reads rows until `stop` says so (asked every few rows) or the last row is read; true when
  // it is.
  bool readSome(const std::function<bool()>& stop) {
    if (done_) return true;
    if (source_.visit ? !visitSome(stop) : !walkSome(stop)) return false;
    source_.session.reset();
    done_ = true;
    return true;
  }

  // Of the rows, as far as their number is known.
  double progress() const {
    if (done_) return 1;
    const size_t of = source_.expected ? source_.expected : source_.estimate;
    return of == 0 ? 0 : std::min(0.99, static_cast<double>(looked_) / static_cast<double>(of));
  }

  std::unique_ptr<RowStore> take() { return std::move(store_); }

 private:
  QStringList keys() const {
    QStringList k;
    for (const Group& g : r_.groups) k << (g.key ? g.key() : QString());
    return k;
  }

  void cells() {
    RowStore& rows = *store_;
    size_t k = 0;
    for (size_t c = 0; c < r_.columns.size(); ++c)
      for (const CellFn& fn : r_.columns[c].data) {
        const CellValue v = fn ? fn() : CellValue();
        Last& last = last_[k++];
        if (last.holds(v)) {
          rows.addAgain(c, last.line);
        } else if (v.isNumber()) {
          Last::Seen& seen = last.seen(v.value().num);
          if (seen.used && seen.bits == Last::bitsOf(v.value().num)) {
            rows.addAgain(c, seen.line);
          } else {
            const CellLine line = formatters_[c].format(v);
            seen = {Last::bitsOf(v.value().num), rows.addLine(c, line.text, line.wraps), true};
          }
          last.line = seen.line;
          last.keep(v);
        } else {
          const CellLine line = formatters_[c].format(v);
          last.line = rows.addLine(c, line.text, line.wraps);
          last.keep(v);
        }
        if (v.isNumber()) rows.addNumber(c, v.value().num);
      }
    rows.endRow();
  }

  // What a cell line was given on the row before and the line it made: down a listing most
  // columns hold what the row above held (the same holding, crop, place, date or dose), and a
  // cell given the same again makes the same line, with nothing formatted or compared as text.
  struct Last {
    enum class Kind : uint8_t { None, Bytes, Number, Date, Text };
    Kind kind = Kind::None;
    std::string bytes;
    uint64_t bits = 0;    // a number's, or a date's day
    QString text;         // held, so that the same characters mean the same text
    RowStore::Line line;

    bool holds(const CellValue& v) const {
      switch (kind) {
        case Kind::None: return false;
        case Kind::Bytes: return v.isBytes() && v.bytes() == bytes && v.codePage() == codePage;
        case Kind::Text: return v.isText() && v.text().constData() == text.constData() && v.text().size() == text.size();
        case Kind::Number: return v.isNumber() && bitsOf(v.value().num) == bits;
        case Kind::Date:
          return !v.isText() && !v.isBytes() && v.value().type == expr::Type::Date &&
                 static_cast<uint64_t>(v.value().date.julian()) == bits;
      }
      return false;
    }
    void keep(const CellValue& v) {
      kind = Kind::None;
      text = QString();
      if (v.isBytes()) {
        kind = Kind::Bytes;
        bytes.assign(v.bytes());
        codePage = v.codePage();
      } else if (v.isText()) {
        // Only characters of its own, which the copy held here keeps from being reused for
        // another text (not a view of characters someone else may overwrite).
        if (v.text().data_ptr().isMutable()) kind = Kind::Text, text = v.text();
      } else if (v.isNumber()) {
        kind = Kind::Number;
        bits = bitsOf(v.value().num);
      } else if (v.value().type == expr::Type::Date) {
        kind = Kind::Date;
        bits = static_cast<uint64_t>(v.value().date.julian());
      }
    }
    static uint64_t bitsOf(double d) {
      uint64_t b = 0;
      std::memcpy(&b, &d, sizeof b);
      return b;
    }
    text::CodePage codePage = text::CodePage::Win1252;

    // Numbers come back a few rows apart (quantities, prices, rates taking turns): the line
    // each made, a slot a value, so that a number seen lately is neither formatted nor placed.
    struct Seen {
      uint64_t bits = 0;
      RowStore::Line line;
      bool used = false;
    };
    static constexpr int kSeenLog2 = 10;
    std::vector<Seen> numbers;  // made when the first number comes
    Seen& seen(double v) {
      if (numbers.empty()) numbers.resize(size_t{1} << kSeenLog2);
      return numbers[(bitsOf(v) * 0x9E3779B97F4A7C15ull) >> (64 - kSeenLog2)];
    }
  };

  // The outermost group whose key differs from the row before (0 for the first row).
  int breakLevelOf(const QStringList& key, const QStringList* previous) const {
    if (!previous) return 0;
    for (int l = 0; l < levels_; ++l)
      if (key[l] != (*previous)[l]) return l;
    return levels_;
  }

  bool walkSome(const std::function<bool()>& stop) {
    RowStore& rows = *store_;
    size_t n = 0;
    while (source_.atEnd && !source_.atEnd()) {
      if (stop && n > 0 && n % 64 == 0 && stop()) return false;
      ++n;
      ++looked_;
      if (!r_.rowCondition || r_.rowCondition()) {
        RowStore::GroupStart group;
        group.keys = keys();
        const int breakLevel = breakLevelOf(group.keys, rows.size() == 0 ? nullptr : &previous_);
        for (int l = 0; l < levels_; ++l)
          group.headers << (l >= breakLevel && r_.groups[l].header ? r_.groups[l].header(group.keys[l]) : QString());
        previous_ = group.keys;
        rows.startRow(breakLevel, std::move(group), breakLevel < levels_);
        cells();
      }
      if (!source_.next) break;
      source_.next();
    }
    return true;
  }

  bool visitSome(const std::function<bool()>& stop) {
    RowStore& rows = *store_;
    const bool all = source_.visit(
        [&](size_t place) {
          ++looked_;
          if (r_.rowCondition && !r_.rowCondition()) return;
          for (const Group& g : r_.groups) rowKeys_.push_back(g.key ? g.key() : QString());
          places_.push_back(static_cast<uint32_t>(place));
          rows.startRow(levels_, {}, false);
          cells();
        },
        stop);
    if (!all) return false;
    // Every row read: in the report's order now, and the groups where they start.
    const std::vector<uint32_t> order = orderBy(places_.size(), [this](size_t k) { return places_[k]; });
    rows.reorder(order);
    const size_t levels = static_cast<size_t>(levels_);
    const QString* previous = nullptr;
    for (size_t k = 0; k < order.size() && levels > 0; ++k) {
      const QString* key = rowKeys_.data() + order[k] * levels;
      int breakLevel = previous ? levels_ : 0;
      for (int l = 0; previous && l < levels_; ++l)
        if (key[l] != previous[l]) {
          breakLevel = l;
          break;
        }
      previous = key;
      if (breakLevel >= levels_) continue;
      RowStore::GroupStart group;
      for (size_t l = 0; l < levels; ++l) group.keys << key[l];
      bool standing = false;  // on the row, for its headers
      for (int l = 0; l < levels_; ++l) {
        if (l >= breakLevel && r_.groups[l].header) {
          if (!standing && source_.revisit) source_.revisit(places_[order[k]]);
          standing = true;
          group.headers << r_.groups[l].header(group.keys[l]);
        } else {
          group.headers << QString();
        }
      }
      rows.setGroup(k, breakLevel, std::move(group));
    }
    return true;
  }

  const ColumnReport& r_;
  RowSource source_;
  int levels_;
  std::vector<Formatter> formatters_;
  std::unique_ptr<RowStore> store_;
  std::vector<Last> last_;        // of each cell line, columns left to right
  size_t looked_ = 0;            // rows read so far, listed or not
  QStringList previous_;         // the keys of the row before (rows read in their order)
  std::vector<uint32_t> places_;  // of the rows read out of their order, as read
  std::vector<QString> rowKeys_;  // the group keys of the rows read out of their order, as read
  bool done_ = false;
};

// The pages laid out a slice at a time into a store of their own.
class ColumnJob : public PageJob {
 public:
  ColumnJob(const ColumnReport& report, RowSource source)
      : report_(report), reader_(std::make_unique<RowReader>(report, std::move(source))) {
    pages_.name = report.name;
  }
  const PageStore& pages() const override { return pages_; }
  size_t ready() const override {
    if (!builder_) return 0;
    return builder_->done() ? pages_.size() : pages_.empty() ? 0 : pages_.size() - 1;
  }
  bool done() const override { return builder_ && builder_->done(); }
  bool reading() const override { return !builder_; }
  double progress() const override { return builder_ ? builder_->progress() : reader_->progress(); }
  bool more(int ms) override {
    if (done()) return true;
    QElapsedTimer clock;
    clock.start();
    std::function<bool()> stop;
    if (ms >= 0) stop = [&clock, ms] { return clock.elapsed() >= ms; };
    // The user waits for the first page: once the rows are read it is laid out at once and
    // handed over as soon as it stands, neither a slice later nor after the rest of a slice
    // spent on pages nobody looks at yet.
    std::function<bool()> layoutStop = stop;
    if (ms >= 0 && ready() == 0) layoutStop = [this] { return ready() > 0; };
    if (!builder_) {
      if (!reader_->readSome(stop)) return false;
      rows_ = reader_->take();
      reader_.reset();
      builder_ = std::make_unique<Builder>(report_, *rows_, pages_);
      builder_->prepare();
    }
    return builder_->layoutSome(layoutStop) && release();
  }

 private:
  // The rows are not needed once the last page is laid out.
  bool release() {
    rows_.reset();
    return true;
  }
  const ColumnReport& report_;
  PageStore pages_;
  std::unique_ptr<RowReader> reader_;  // until the last row is read
  std::unique_ptr<RowStore> rows_;
  std::unique_ptr<Builder> builder_;   // once it is
};

}  // namespace

int ColumnReport::build(RowSource source, PageSink& sink) const {
  RowReader reader(*this, std::move(source));
  reader.readSome(nullptr);
  std::unique_ptr<RowStore> rows = reader.take();
  sink.start(name);
  Builder builder(*this, *rows, sink);
  return builder.run();
}

std::unique_ptr<PageJob> ColumnReport::startPages(RowSource rows) const {
  return std::make_unique<ColumnJob>(*this, std::move(rows));
}

Document ColumnReport::build(RowSource rows) const {
  Document doc;
  doc.name = name;
  DocumentSink sink(doc);
  build(std::move(rows), sink);
  return doc;
}

PageStore ColumnReport::buildPages(RowSource rows) const {
  PageStore store;
  store.name = name;
  build(std::move(rows), store);
  return store;
}

void ColumnReport::preview(RowSource rows, PrintOutput& out) const {
  const std::unique_ptr<PageJob> job = startPages(std::move(rows));
  out.previewJob(*job);
}

void ColumnReport::print(RowSource rows, PrintOutput& out) const { out.printPages(buildPages(std::move(rows))); }

void ColumnReport::toPdf(RowSource rows, const QString& path) const {
  PdfFile file(path, name, true);
  build(std::move(rows), file);
  file.finish();
}

}  // namespace platform::report
