#include "platform/db/cursor.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/core/strings.h"
#include "platform/db/error.h"
#include "platform/text/codepage.h"

namespace platform::db {

namespace {

// Compares the leading bound.size() bytes of key with bound.
int cmpPrefix(std::string_view key, std::string_view bound) {
  const size_t n = std::min(key.size(), bound.size());
  int c = std::memcmp(key.data(), bound.data(), n);
  if (c != 0) return c;
  return key.size() < bound.size() ? -1 : 0;
}

// Text values travel inside the engine as Windows-1252 bytes (expressions and index keys see
// that form whatever the file's code page). A table of another code page may lack some of
// those characters: refuse them naming the characters, as for user text, rather than let the
// file layer store '?' in their place.
void checkStorable(const Dbf& dbf, int index, const expr::Value& v) {
  if (dbf.codePage() == text::CodePage::Win1252 || v.type != expr::Type::Char) return;
  const QString bad = text::unstorable(text::decode(v.str, text::CodePage::Win1252), dbf.codePage());
  if (bad.isEmpty()) return;
  const FieldInfo& f = dbf.fields()[static_cast<size_t>(index)];
  throw DbError(DbError::Kind::TooWide,
                text::unstorableMessage(bad).toStdString() + " (campo " + f.name + " de " + dbf.name() + ").");
}

// Reads of the index take its shared lock in shared mode so that another program's half-done
// update is never seen: a read session of the table (Table::beginRead), in which the records
// read are served by its cache too. Inside a longer session (a window opening) it costs nothing.
using ReadLock = ReadScope;

}  // namespace

Cursor::Cursor(std::shared_ptr<Table> table, std::string alias) : table_(std::move(table)), alias_(std::move(alias)) {
  order_ = table_->tagCount() > 0 ? 1 : 0;
  goTop();
}

Cursor::~Cursor() = default;

bool Cursor::descending() const { return order_ > 0 && table_->tag(order_ - 1).descending; }

void Cursor::setOrder(int tagNumber) {
  if (tagNumber < 0 || tagNumber > table_->tagCount())
    throw DbError(DbError::Kind::Usage, "La tabla " + table_->name() + " no tiene la etiqueta número " +
                                            std::to_string(tagNumber) + ".");
  const uint32_t keep = eof_ ? 0 : recno_;
  order_ = tagNumber;
  scoped_ = false;
  pos_ = IndexPos{};
  if (keep)
    go(keep);
  else
    setEof();
}

void Cursor::setOrder(std::string_view tagName) {
  int i = table_->tagIndex(tagName);
  if (i < 0)
    throw DbError(DbError::Kind::Usage,
                  "La tabla " + table_->name() + " no tiene la etiqueta " + std::string(tagName) + ".");
  setOrder(i + 1);
}

void Cursor::setScope(const expr::Value& top, const expr::Value& bottom) {
  if (order_ == 0) throw DbError(DbError::Kind::Usage, "Ámbito sin orden en " + alias_ + ".");
  std::string a = table_->seekKey(order_ - 1, top);
  std::string b = table_->seekKey(order_ - 1, bottom);
  if (descending()) std::swap(a, b);
  scopeLo_ = std::move(a);
  scopeHi_ = std::move(b);
  scoped_ = true;
}

void Cursor::clearScope() { scoped_ = false; }

void Cursor::setFilter(std::function<bool(Cursor&)> filter) {
  filterExpr_.reset();
  filter_ = std::move(filter);
}

void Cursor::setFilter(std::string_view expression) {
  filter_ = nullptr;
  filterExpr_ = table_->compile(expression);
}

void Cursor::clearFilter() {
  filter_ = nullptr;
  filterExpr_.reset();
}

bool Cursor::inScope(std::string_view key) const {
  if (!scoped_) return true;
  return cmpPrefix(key, scopeLo_) >= 0 && cmpPrefix(key, scopeHi_) <= 0;
}

void Cursor::loadCurrent() {
  table_->read(recno_, rec_);
  recVersion_ = table_->version();
}

bool Cursor::acceptRecord() {
  if (Dbf::isDeleted(rec_)) return false;
  if (filterExpr_) {
    expr::Value v = table_->eval(*filterExpr_, rec_, recno_);
    if (v.type != expr::Type::Logical || !v.log) return false;
  }
  if (filter_) {
    eof_ = false;
    if (!filter_(*this)) return false;
  }
  return true;
}

void Cursor::setEof() {
  eof_ = true;
  pos_.valid = false;
  recno_ = table_->recordCount() + 1;
  rec_ = table_->dbf().blankRecord();
  recVersion_ = table_->version();
}

// Moves pos_ one entry in the index, in ascending direction when `ascending`. Re-finds the
// entry first when the tree changed since pos_ was taken.
bool Cursor::stepIndex(bool forward) {
  Cdx* cdx = table_->index();
  const int tag = order_ - 1;
  const bool ascending = forward != descending();
  if (!pos_.valid && pos_.key.empty()) return false;
  if (pos_.generation != cdx->generation() || !pos_.valid) {
    IndexPos p;
    if (cdx->find(tag, pos_.key, pos_.recno, p)) {
      pos_ = p;
    } else {
      // Our entry left the tree (the record changed or was deleted): the entry after it is
      // already the next one going up.
      bool ok = cdx->seekEntry(tag, pos_.key, pos_.recno, p);
      if (ascending) {
        pos_ = p;
        return ok;
      }
      if (ok) {
        pos_ = p;
        return cdx->prev(pos_);
      }
      return cdx->last(tag, pos_);
    }
  }
  return ascending ? cdx->next(pos_) : cdx->prev(pos_);
}

// From pos_ (already on a candidate entry or invalid), moves in the logical direction until
// a visible record in scope; false at the end.
void Cursor::settleForward() {
  while (pos_.valid && inScope(pos_.key)) {
    recno_ = pos_.recno;
    loadCurrent();
    eof_ = false;
    if (acceptRecord()) {
      bof_ = false;
      return;
    }
    if (!stepIndex(true)) break;
  }
  setEof();
}

void Cursor::settleBackward() {
  while (pos_.valid && inScope(pos_.key)) {
    recno_ = pos_.recno;
    loadCurrent();
    eof_ = false;
    if (acceptRecord()) return;
    if (!stepIndex(false)) break;
  }
  pos_.valid = false;
  eof_ = true;
}

void Cursor::positionFirst(bool top) {
  Cdx* cdx = table_->index();
  const int tag = order_ - 1;
  const bool wantLow = top != descending();
  IndexPos p;
  if (wantLow) {
    if (scoped_)
      cdx->seek(tag, scopeLo_, p);
    else
      cdx->first(tag, p);
  } else {
    bool after = scoped_ ? cdx->seekAfter(tag, scopeHi_, p) : false;
    if (after)
      cdx->prev(p);
    else
      cdx->last(tag, p);
  }
  pos_ = p;
}

void Cursor::goTop() {
  bof_ = false;
  found_ = false;
  if (order_ == 0) {
    const uint32_t n = table_->recordCount();
    for (uint32_t r = 1; r <= n; ++r) {
      recno_ = r;
      loadCurrent();
      eof_ = false;
      if (acceptRecord()) return;
    }
    setEof();
    return;
  }
  ReadLock lock(*table_);
  positionFirst(true);
  settleForward();
}

void Cursor::goBottom() {
  bof_ = false;
  found_ = false;
  if (order_ == 0) {
    for (uint32_t r = table_->recordCount(); r >= 1; --r) {
      recno_ = r;
      loadCurrent();
      eof_ = false;
      if (acceptRecord()) return;
    }
    setEof();
    return;
  }
  ReadLock lock(*table_);
  positionFirst(false);
  settleBackward();
  if (eof_) setEof();
}

void Cursor::skip(int n) {
  if (n == 0) {
    if (!eof_) loadCurrent();
    return;
  }
  found_ = false;
  if (n > 0) {
    bof_ = false;
    for (int i = 0; i < n && !eof_; ++i) {
      if (order_ == 0) {
        const uint32_t count = table_->recordCount();
        uint32_t r = recno_ + 1;
        bool ok = false;
        for (; r <= count; ++r) {
          recno_ = r;
          loadCurrent();
          if (acceptRecord()) {
            ok = true;
            break;
          }
        }
        if (!ok) setEof();
      } else {
        ReadLock lock(*table_);
        if (stepIndex(true))
          settleForward();
        else
          setEof();
      }
    }
    // Records come in key order, scattered over the file: ask for the next one now, so that
    // its trip from memory overlaps the caller's work on this one.
    if (!eof_ && order_ > 0 && table_->mode() == OpenMode::Exclusive)
      if (const uint32_t next = table_->index()->peek(pos_, descending() ? -1 : 1)) table_->dbf().prefetchRecord(next);
    return;
  }
  for (int i = 0; i < -n; ++i) {
    if (eof_) {
      goBottom();
      if (eof_) {
        bof_ = true;
        return;
      }
      continue;
    }
    const uint32_t here = recno_;
    const IndexPos herePos = pos_;
    bool ok = false;
    if (order_ == 0) {
      for (uint32_t r = recno_; r-- > 1;) {
        recno_ = r;
        loadCurrent();
        if (acceptRecord()) {
          ok = true;
          break;
        }
      }
    } else {
      ReadLock lock(*table_);
      if (stepIndex(false)) {
        settleBackward();
        ok = !eof_;
      }
    }
    if (!ok) {
      // Before the first record: stand on the first one with BOF set.
      eof_ = false;
      recno_ = here;
      pos_ = herePos;
      loadCurrent();
      bof_ = true;
      return;
    }
  }
}

void Cursor::go(uint32_t recno) {
  found_ = false;
  bof_ = false;
  if (recno < 1 || recno > table_->recordCount()) {
    setEof();
    return;
  }
  std::optional<ReadLock> lock;
  if (order_ > 0) lock.emplace(*table_);
  recno_ = recno;
  loadCurrent();
  eof_ = false;
  if (order_ > 0) {
    IndexPos p;
    p.tag = order_ - 1;
    p.recno = recno;
    table_->keyOf(order_ - 1, rec_, recno, p.key, true);
    if (!table_->index()->find(order_ - 1, p.key, recno, pos_)) {
      // A record outside the tag (deleted): remember where it would stand so skips go on from there.
      pos_ = p;
      pos_.valid = false;
    }
  }
}

uint32_t Cursor::recno() const { return recno_; }

// Keys are built from the Windows-1252 form of the text whatever the file's code page.
bool Cursor::seek(const QString& key, bool soft) {
  return seek(expr::Value::ofChar(text::encode(key, text::CodePage::Win1252)), soft);
}

bool Cursor::seek(const expr::Value& value, bool soft) {
  if (order_ == 0) throw DbError(DbError::Kind::Usage, "Búsqueda sin orden activo en " + alias_ + ".");
  bof_ = false;
  const int tag = order_ - 1;
  // Key and position go through buffers the cursor keeps, so a seek allocates nothing.
  std::string& key = seekKey_;
  table_->seekKey(tag, value, key);
  Cdx* cdx = table_->index();
  ReadLock lock(*table_);
  IndexPos& p = probe_;  // a fresh position, but for the key's buffer
  p.tag = -1;
  p.valid = false;
  p.key.clear();
  p.recno = p.page = 0;
  p.slot = 0;
  p.generation = 0;
  if (!descending()) {
    cdx->seek(tag, key, p);
    pos_ = p;
    settleForward();
  } else {
    // The first of equal keys walking down is the last one going up.
    if (cdx->seekAfter(tag, key, p))
      cdx->prev(p);
    else
      cdx->last(tag, p);
    pos_ = p;
    settleForward();
  }
  found_ = !eof_ && cmpPrefix(pos_.key, key) == 0;
  if (!found_ && !soft) setEof();
  return found_;
}

uint32_t Cursor::keyCount() {
  if (order_ == 0 || filter_ || filterExpr_) {
    // Counting with a filter (or in record order) has to look at the records.
    const uint32_t here = eof_ ? 0 : recno_;
    uint32_t n = 0;
    for (goTop(); !eof_; skip()) ++n;
    if (here)
      go(here);
    else
      setEof();
    return n;
  }
  Cdx* cdx = table_->index();
  const int tag = order_ - 1;
  ReadLock lock(*table_);
  if (!scoped_) return cdx->count(tag);
  // Only the scope is counted, not the tag around it.
  IndexPos lo, hi;
  if (!cdx->seek(tag, scopeLo_, lo)) return 0;
  cdx->seekAfter(tag, scopeHi_, hi);  // none: the scope runs to the end
  return cdx->distance(lo, hi);
}

uint32_t Cursor::keyNo() {
  if (eof_) return 0;
  if (order_ == 0 || filter_ || filterExpr_) {
    const uint32_t here = recno_;
    uint32_t n = 0;
    for (goTop(); !eof_; skip()) {
      ++n;
      if (recno_ == here) return n;
    }
    go(here);
    return 0;
  }
  Cdx* cdx = table_->index();
  const int tag = order_ - 1;
  ReadLock lock(*table_);
  IndexPos here;
  if (!cdx->find(tag, pos_.key, recno_, here)) return 0;
  pos_ = here;
  if (!scoped_) {
    const uint32_t ord = cdx->ordinal(here);
    return descending() ? cdx->count(tag) + 1 - ord : ord;
  }
  // Counted from the scope's end the cursor walks from, within the scope only.
  IndexPos lo, hi;
  if (!descending()) return cdx->seek(tag, scopeLo_, lo) ? cdx->distance(lo, here) + 1 : 0;
  cdx->seekAfter(tag, scopeHi_, hi);
  return cdx->distance(here, hi);
}

int Cursor::fieldAt(size_t position, const std::string& name) {
  if (position < namesSeen_.size() && namesSeen_[position].first == name) return namesSeen_[position].second;
  const int i = fieldIndex(name);
  if (position >= namesSeen_.size()) namesSeen_.resize(position + 1);
  namesSeen_[position] = {name, i};
  return i;
}

int Cursor::fieldIndex(std::string_view name) const {
  int i = table_->dbf().fieldIndex(name);
  if (i < 0)
    throw DbError(DbError::Kind::NoField,
                  "La tabla " + table_->name() + " no tiene el campo " + std::string(name) + ".");
  return i;
}

void Cursor::refreshIfStale() {
  if (!eof_ && recVersion_ != table_->version()) loadCurrent();
}

const std::string& Cursor::record() {
  refreshIfStale();
  return rec_;
}

expr::Value Cursor::get(int index) {
  refreshIfStale();
  return table_->dbf().getField(rec_, index);
}

void Cursor::get(int index, expr::Value& out) {
  refreshIfStale();
  table_->dbf().getField(rec_, index, out);
}

expr::Value Cursor::get(std::string_view field) { return get(fieldIndex(field)); }

QString Cursor::text(std::string_view field) { return textAt(fieldIndex(field)); }

QString Cursor::trimmed(std::string_view field) {
  QString s = text(field);
  while (!s.isEmpty() && s.back() == QLatin1Char(' ')) s.chop(1);
  return s;
}

double Cursor::num(std::string_view field) {
  get(fieldIndex(field), scratch_);
  return scratch_.num;
}
text::Date Cursor::date(std::string_view field) {
  get(fieldIndex(field), scratch_);
  return scratch_.date;
}
bool Cursor::logical(std::string_view field) {
  get(fieldIndex(field), scratch_);
  return scratch_.log;
}

bool Cursor::deleted() {
  refreshIfStale();
  return !eof_ && Dbf::isDeleted(rec_);
}

void Cursor::modifyRecord(const std::function<void(std::string&)>& change) {
  if (eof_) throw DbError(DbError::Kind::Usage, "No hay registro activo en " + alias_ + " para escribir.");
  const bool autoLock = !table_->isLocked(recno_);
  if (autoLock && !table_->lock(recno_))
    throw DbError(DbError::Kind::Locked, "El registro " + std::to_string(recno_) + " de " + table_->name() +
                                             " está bloqueado por otro usuario.");
  try {
    table_->modify(recno_, change, written_);
  } catch (...) {
    if (autoLock) table_->unlock(recno_);
    throw;
  }
  if (autoLock) table_->unlock(recno_);
  rec_.swap(written_);
  recVersion_ = table_->version();
  if (order_ > 0) {
    std::string key;
    if (table_->keyOf(order_ - 1, rec_, recno_, key)) {
      ReadLock lock(*table_);
      IndexPos p;
      if (table_->index()->find(order_ - 1, key, recno_, p)) pos_ = p;
    }
  }
}

void Cursor::writeChanged(const std::string& wanted, const std::string& seen) {
  // Field by field, never byte by byte: a text the caller changed goes whole, or not at all.
  const Dbf& dbf = table_->dbf();
  auto differs = [&](size_t from, size_t length) {
    return std::memcmp(wanted.data() + from, seen.data() + from, length) != 0;
  };
  changedFields_.clear();
  for (const FieldInfo& f : dbf.fields())
    if (differs(f.offset, f.length)) changedFields_.emplace_back(f.offset, f.length);
  const bool flag = differs(0, 1);
  modifyRecord([&](std::string& rec) {
    if (flag) rec[0] = wanted[0];
    for (const auto& [from, length] : changedFields_) std::memcpy(rec.data() + from, wanted.data() + from, length);
  });
}

void Cursor::replace(const std::vector<std::pair<std::string, expr::Value>>& values) {
  refreshIfStale();
  if (eof_) throw DbError(DbError::Kind::Usage, "No hay registro activo en " + alias_ + " para escribir.");
  std::string rec = rec_;
  for (size_t i = 0; i < values.size(); ++i) table_->dbf().putField(rec, fieldAt(i, values[i].first), values[i].second);
  const std::string seen = rec_;
  writeChanged(rec, seen);
}

void Cursor::put(std::string_view field, const expr::Value& value) {
  replace({{std::string(field), value}});
}

void Cursor::put(std::string_view field, const QString& value) {
  // Text the table cannot hold is refused whole, never stored with '?' in its place: the caller
  // keeps what was typed and shows why.
  const QString bad = text::unstorable(value, table_->dbf().codePage());
  if (!bad.isEmpty())
    throw DbError(DbError::Kind::TooWide, text::unstorableMessage(bad).toStdString() + " (campo " + std::string(field) +
                                              " de " + table_->name() + ").");
  put(field, expr::Value::ofChar(text::encode(value, text::CodePage::Win1252)));
}

void Cursor::put(std::string_view field, double value) { put(field, expr::Value::ofNum(value)); }
void Cursor::put(std::string_view field, bool value) { put(field, expr::Value::ofLogical(value)); }
void Cursor::put(std::string_view field, text::Date value) { put(field, expr::Value::ofDate(value)); }

void Cursor::append(const std::vector<std::pair<std::string, expr::Value>>& values) {
  // The record is built in a buffer kept for the purpose; it becomes the current record only
  // once appended, and the old current record's buffer takes its place for the next time.
  std::string& rec = appendRec_;
  rec.assign(table_->dbf().recordLength(), ' ');
  for (size_t i = 0; i < values.size(); ++i) table_->dbf().putField(rec, fieldAt(i, values[i].first), values[i].second);
  // Stand on the new record whatever the filter says, as the program expects after appending.
  IndexPos& p = probe_;
  const uint32_t r = table_->append(rec, order_ - 1, &p);
  bof_ = false;
  found_ = false;
  recno_ = r;
  rec_.swap(rec);
  recVersion_ = table_->version();
  eof_ = false;
  if (order_ > 0) pos_ = p;
}

void Cursor::markDeleted() {
  if (eof_) return;
  modifyRecord([](std::string& rec) { Dbf::setDeleted(rec, true); });
}

void Cursor::recall() {
  if (eof_) return;
  modifyRecord([](std::string& rec) { Dbf::setDeleted(rec, false); });
}

bool Cursor::lock() {
  if (eof_ || !table_->lock(recno_)) return false;
  // What the caller reads from here on is what the file holds now, not what was read before
  // another program changed it: a value computed from it and written under this lock is exact.
  loadCurrent();
  return true;
}
void Cursor::unlock() {
  if (!eof_) table_->unlock(recno_);
}
void Cursor::unlockAll() { table_->unlockAll(); }
void Cursor::commit() { table_->flush(); }

namespace {

// Converts a value to the type of the receiving field, for copies between layouts where a
// field changed type.
expr::Value convertTo(const expr::Value& v, char type) {
  using expr::Type;
  switch (type) {
    case 'C':
      if (v.type == Type::Char) return v;
      if (v.type == Type::Num) {
        std::ostringstream os;
        os << v.num;
        return expr::Value::ofChar(os.str());
      }
      if (v.type == Type::Date) return expr::Value::ofChar(v.date.dtos());
      if (v.type == Type::Logical) return expr::Value::ofChar(v.log ? "T" : "F");
      break;
    case 'N':
    case 'F':
      if (v.type == Type::Num) return v;
      if (v.type == Type::Char) return expr::Value::ofNum(std::atof(v.str.c_str()));
      return expr::Value::ofNum(0);
    case 'D':
      if (v.type == Type::Date) return v;
      if (v.type == Type::Char) return expr::Value::ofDate(text::Date::fromDtos(v.str));
      return expr::Value::ofDate({});
    case 'L':
      if (v.type == Type::Logical) return v;
      if (v.type == Type::Char) return expr::Value::ofLogical(!v.str.empty() && (v.str[0] == 'T' || v.str[0] == 'S'));
      return expr::Value::ofLogical(false);
  }
  return v;
}

// For each field of `to`, the field of `from` with the same name and the same occurrence of
// that name (-1 when none), so a repeated name maps first to first and second to second.
std::vector<int> mapByName(const Dbf& to, const Dbf& from) {
  std::vector<int> map;
  std::map<std::string, int> seen;
  for (const FieldInfo& f : to.fields()) {
    const int k = seen[f.name]++;
    map.push_back(from.fieldIndex(f.name, k));
  }
  return map;
}

}  // namespace

uint32_t Cursor::appendFrom(Cursor& source) {
  Dbf& to = table_->dbf();
  const Dbf& from = source.table().dbf();
  const std::vector<int> map = mapByName(to, from);
  const bool sameCodePage = to.codePage() == from.codePage();
  uint32_t n = 0;
  std::string rec;
  for (source.goTop(); !source.eof(); source.skip()) {
    const std::string& src = source.record();
    rec = to.blankRecord();
    for (size_t i = 0; i < map.size(); ++i) {
      if (map[i] < 0) continue;
      const FieldInfo& tf = to.fields()[i];
      const FieldInfo& sf = from.fields()[static_cast<size_t>(map[i])];
      if (sameCodePage && tf.type == sf.type && tf.length == sf.length && tf.decimals == sf.decimals) {
        std::string_view raw = from.rawField(src, map[i]);
        std::memcpy(rec.data() + tf.offset, raw.data(), raw.size());
      } else {
        to.putField(rec, static_cast<int>(i), convertTo(from.getField(src, map[i]), tf.type));
      }
    }
    table_->append(rec);
    ++n;
  }
  goTop();
  return n;
}

namespace {

using core::rtrim;

std::string ltrim(std::string s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// Splits one delimited line: fields separated by commas, text between double quotes.
std::vector<std::string> splitDelimited(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= line.size()) {
    std::string field;
    if (i < line.size() && line[i] == '"') {
      size_t close = line.find('"', i + 1);
      while (close != std::string::npos && close + 1 < line.size() && line[close + 1] != ',') close = line.find('"', close + 1);
      if (close == std::string::npos) close = line.size();
      field = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      size_t comma = line.find(',', i);
      if (comma == std::string::npos) comma = line.size();
      field = line.substr(i, comma - i);
      i = comma;
    }
    out.push_back(field);
    if (i >= line.size()) break;
    ++i;  // the comma
  }
  return out;
}

}  // namespace

uint32_t Cursor::appendFromDelimited(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DbError(DbError::Kind::Io, "No se puede leer el fichero " + path + ".");
  Dbf& dbf = table_->dbf();
  uint32_t n = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line == "\x1a") continue;
    std::vector<std::string> parts = splitDelimited(line);
    std::string rec = dbf.blankRecord();
    for (size_t i = 0; i < parts.size() && i < dbf.fields().size(); ++i) {
      const FieldInfo& f = dbf.fields()[i];
      std::string raw = parts[i];
      expr::Value v;
      switch (f.type) {
        case 'C': {
          std::string s;
          text::toWin1252(raw, dbf.codePage(), s);
          v = expr::Value::ofChar(rtrim(s));
          break;
        }
        case 'N':
        case 'F': v = expr::Value::ofNum(std::atof(ltrim(raw).c_str())); break;
        case 'D': v = expr::Value::ofDate(text::Date::fromDtos(raw)); break;
        case 'L': v = expr::Value::ofLogical(!raw.empty() && (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y')); break;
        default: continue;
      }
      try {
        dbf.putField(rec, static_cast<int>(i), v);
      } catch (const DbError& e) {
        throw DbError(e.kind(), std::string(e.what()) + " (línea " + std::to_string(n + 1) + " de " + path + ")");
      }
    }
    table_->append(rec);
    ++n;
  }
  goTop();
  return n;
}

uint32_t Cursor::exportDelimited(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw DbError(DbError::Kind::Io, "No se puede escribir el fichero " + path + ".");
  const Dbf& dbf = table_->dbf();
  uint32_t n = 0;
  for (goTop(); !eof(); skip()) {
    const std::string& rec = record();
    std::string line;
    for (size_t i = 0; i < dbf.fields().size(); ++i) {
      if (i) line += ',';
      const FieldInfo& f = dbf.fields()[i];
      std::string raw(dbf.rawField(rec, static_cast<int>(i)));
      switch (f.type) {
        case 'C': line += '"' + rtrim(raw) + '"'; break;
        case 'N':
        case 'F': line += ltrim(rtrim(raw)); break;
        case 'L': line += (raw == "T" || raw == "t" || raw == "Y" || raw == "y") ? 'T' : 'F'; break;
        default: line += rtrim(raw); break;
      }
    }
    line += "\r\n";
    out << line;
    ++n;
  }
  out.flush();
  if (!out) throw DbError(DbError::Kind::Io, "Error al escribir el fichero " + path + ".");
  return n;
}

// ---- Access through typed handles ----------------------------------------------------------

void Cursor::checkLayout(const Layout* layout) {
  if (!layout) throw DbError(DbError::Kind::Usage, "Campo sin tabla en " + alias_ + ".");
  const auto& fields = table_->dbf().fields();
  auto sameName = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (text::upper1252(static_cast<uint8_t>(a[i])) != text::upper1252(static_cast<uint8_t>(b[i]))) return false;
    return true;
  };
  for (int i = 0; i < layout->count; ++i) {
    const FieldDef& want = layout->fields[i];
    const bool fits = static_cast<size_t>(i) < fields.size() && sameName(fields[static_cast<size_t>(i)].name, want.name) &&
                      fields[static_cast<size_t>(i)].type == want.type &&
                      fields[static_cast<size_t>(i)].length == want.width &&
                      fields[static_cast<size_t>(i)].decimals == want.decimals;
    if (fits) continue;
    std::string what = "el campo " + std::to_string(i + 1) + " no es " + std::string(want.name);
    if (static_cast<size_t>(i) < fields.size() && sameName(fields[static_cast<size_t>(i)].name, want.name)) {
      const FieldInfo& have = fields[static_cast<size_t>(i)];
      what = "el campo " + std::to_string(i + 1) + ", " + std::string(want.name) + ", ";
      if (have.type != want.type)
        what += "es de tipo " + std::string(1, have.type) + " y se espera de tipo " + std::string(1, want.type);
      else if (have.length != want.width)
        what += "mide " + std::to_string(have.length) + " y se espera que mida " + std::to_string(want.width);
      else
        what += "tiene " + std::to_string(have.decimals) + " decimales y se esperan " + std::to_string(want.decimals);
    }
    throw DbError(DbError::Kind::Usage, "La tabla " + table_->name() + " (alias " + alias_ +
                                             ") no tiene la estructura de " + std::string(layout->table) + ": " + what + ".");
  }
  checkedLayout_ = layout;
}

// Decoded straight from the file's bytes in the table's own code page, so a character of a DOS
// table that Windows-1252 lacks reads as itself rather than as '?'.
QString Cursor::textAt(int index) {
  refreshIfStale();
  const Dbf& dbf = table_->dbf();
  if (dbf.fields().at(static_cast<size_t>(index)).type != 'C') {
    get(index, scratch_);
    return text::decode(scratch_.str, text::CodePage::Win1252);
  }
  return text::decode(dbf.rawField(rec_, index), dbf.codePage());
}

QString Cursor::trimmed(const Field<QString>& field) {
  QString s = get(field);
  qsizetype n = s.size();
  while (n > 0 && s[n - 1] == QLatin1Char(' ')) --n;
  s.truncate(n);
  return s;
}

void Cursor::putAt(const Layout* layout, int index, const expr::Value& value) {
  if (layout != checkedLayout_) checkLayout(layout);
  refreshIfStale();
  if (eof_) throw DbError(DbError::Kind::Usage, "No hay registro activo en " + alias_ + " para escribir.");
  std::string rec = rec_;
  checkStorable(table_->dbf(), index, value);
  table_->dbf().putField(rec, index, value);
  const std::string seen = rec_;
  writeChanged(rec, seen);
}

void Cursor::replaceRow(const RowValues& row, const std::string* seen) {
  if (row.empty()) return;
  if (row.layout() != checkedLayout_) checkLayout(row.layout());
  refreshIfStale();
  if (eof_) throw DbError(DbError::Kind::Usage, "No hay registro activo en " + alias_ + " para escribir.");
  const std::string base = seen && seen->size() == rec_.size() ? *seen : rec_;
  std::string rec = base;
  for (const RowValues::Entry& e : row.entries()) {
    checkStorable(table_->dbf(), e.index, e.value);
    table_->dbf().putField(rec, e.index, e.value);
  }
  writeChanged(rec, base);
}

void Cursor::appendRow(const RowValues& row) {
  if (!row.empty() && row.layout() != checkedLayout_) checkLayout(row.layout());
  std::string& rec = appendRec_;
  rec.assign(table_->dbf().recordLength(), ' ');
  for (const RowValues::Entry& e : row.entries()) {
    checkStorable(table_->dbf(), e.index, e.value);
    table_->dbf().putField(rec, e.index, e.value);
  }
  IndexPos& p = probe_;
  const uint32_t r = table_->append(rec, order_ - 1, &p);
  bof_ = false;
  found_ = false;
  recno_ = r;
  rec_.swap(rec);
  recVersion_ = table_->version();
  eof_ = false;
  if (order_ > 0) pos_ = p;
}

void Cursor::appendAll(const std::vector<RowValues>& rows) {
  if (rows.empty()) return;
  if (rows.size() == 1) return appendRow(rows.front());
  const size_t length = table_->dbf().recordLength();
  std::string records;
  records.reserve(rows.size() * length);
  std::string rec;
  for (const RowValues& row : rows) {
    rec.assign(length, ' ');
    fill(rec, row);
    records += rec;
  }
  appendRecords(records, static_cast<uint32_t>(rows.size()));
}

void Cursor::fill(std::string& rec, const RowValues& row) {
  if (!row.empty() && row.layout() != checkedLayout_) checkLayout(row.layout());
  const Dbf& dbf = table_->dbf();
  for (const RowValues::Entry& e : row.entries()) {
    checkStorable(dbf, e.index, e.value);
    dbf.putField(rec, e.index, e.value);
  }
}

void Cursor::appendRecords(const std::string& records, uint32_t count) {
  if (count == 0) return;
  const uint32_t first = table_->appendMany(records, count);
  go(first + count - 1);
}

}  // namespace platform::db
