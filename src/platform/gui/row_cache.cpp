/*
 * Maps a grid's row numbers to record numbers and record bytes for a cursor's current order, scope
 * and filter. scan builds a Scope, either a list of record numbers or the scope's ordinal bounds
 * in an index tag with two anchors, and reads its first rows; adopt installs it, moving the
 * anchors into anchors_ and the head rows into rows_. row, recnoAt and forEach reach records
 * through recnosOf, which starts each index walk from the nearest anchor found by indexedPos and
 * leaves new anchors behind. Until a scope is adopted, count is 0 and every lookup comes back
 * empty; stale tells the owner when to refresh again.
 */
#include "platform/gui/row_cache.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <tuple>

namespace platform::gui {

// Walks and fetches run in one read session of the table (db::ReadScope): the index's shared lock
// held once, so another program's half-done update is never seen and each step does not take
// and drop the lock itself, and the records read come from the table's cache.
using db::ReadScope;

RowCache::Scope RowCache::scan(db::Cursor* c) const {
  Scope s;
  if (!c) return s;
  db::Table& t = c->table();
  s.table = &t;
  // The record to return the cursor to after the walks; 0 stands for end of file, and go(0) at the
  // end keeps it there.
  const uint32_t here = c->eof() ? 0 : c->recno();
  try {
    ReadScope session(t);
    // List mode when the cursor is in record order, the table has no index, or a filter hides
    // records: an index cannot count those rows without reading each one.
    if (c->order() == 0 || !t.index() || c->hasFilter()) {
      s.listMode = true;
      for (c->goTop(); !c->eof(); c->skip()) s.list.push_back(c->recno());
      s.count = static_cast<int>(s.list.size());
      // Empty positions suffice here, since list mode takes the rows from s.list.
      readHead(*c, s, {}, {});
    } else {
      // The cursor's order counts tags from 1, 0 being record order.
      s.tag = c->order() - 1;
      s.descending = c->descending();
      db::Cdx* cdx = t.index();
      // The ends of the scope, found by the cursor itself (it knows the scope), then placed in
      // the index by their entries; the count is the distance between them, counted over the
      // scope alone (ordinals in the whole tag would cost as much as the table is large). Rows
      // are numbered by their place from the scope's lower entry, which stands at ordinal 1.
      auto entryOfCursor = [&](db::IndexPos& pos) {
        std::string key;
        t.keyOf(s.tag, c->record(), c->recno(), key, true);
        return cdx->find(s.tag, key, c->recno(), pos);
      };
      db::IndexPos top, bottom;
      c->goTop();
      const bool hasTop = !c->eof() && entryOfCursor(top);
      c->goBottom();
      const bool hasBottom = !c->eof() && entryOfCursor(bottom);
      // Either end missing, including a scope with no records, leaves an empty scope with no
      // anchors.
      if (!hasTop || !hasBottom) {
        s.count = 0;
      } else {
        // A descending cursor's goTop lands on the tag's highest entry, so the swap is needed for
        // lo to stay at the lower entry.
        if (s.descending) std::swap(top, bottom);  // top and bottom as the tag ascends
        s.lo = 1;
        // For example, bottom nine entries past top gives hi = 10 and ten rows.
        s.hi = 1 + cdx->distance(top, bottom);
        s.count = static_cast<int>(s.hi);
        s.first = top;
        s.anchors[s.lo] = top;
        s.anchors[s.hi] = bottom;
        readHead(*c, s, top, bottom);
      }
      // Kept even when the count is 0, so that stale still sees the index change.
      if (cdx) s.generation = cdx->generation();
    }
    s.version = t.version();
  } catch (const std::exception& e) {
    report(e);
    s.count = 0;
    s.list.clear();
  }
  // A separate try, so the cursor goes back even when the scan failed.
  try {
    c->go(here);  // 0 leaves it at the end, as it was
  } catch (const std::exception& e) {
    report(e);
  }
  return s;
}

void RowCache::readHead(db::Cursor& c, Scope& s, const db::IndexPos& top, const db::IndexPos& bottom) const {
  db::Table& t = c.table();
  // For example, a scope of 5 rows reads 5, one of 500 reads kHead.
  const int n = std::min(s.count, kHead);
  s.head.reserve(static_cast<size_t>(n));
  // Row 0 is the scope's highest entry when descending, which after the swap in scan is bottom;
  // later rows step from it.
  db::IndexPos p = s.descending ? bottom : top;
  try {
    for (int row = 0; row < n; ++row) {
      uint32_t recno = 0;
      if (s.listMode) {
        recno = s.list[static_cast<size_t>(row)];
      } else {
        // A step past the index's end stops the head short instead of throwing.
        if (row > 0 && !(s.descending ? t.index()->prev(p) : t.index()->next(p))) break;
        recno = p.recno;
      }
      std::string rec;
      t.read(recno, rec);
      ++reads_;
      s.head.emplace_back(recno, std::move(rec));
    }
  } catch (const std::exception& e) {
    report(e);  // the rows not read are left to the grid's own fetch, which reports them again
  }
}

void RowCache::adopt(Scope scope) {
  s_ = std::move(scope);
  // The anchors live in the mutable anchors_ so that const walks can add to them; clearing the
  // moved-from map leaves s_ holding none.
  anchors_ = std::move(s_.anchors);
  s_.anchors.clear();
  rows_.clear();
  listRow_.clear();
  // listRow_ was built from the old list and is rebuilt on first use.
  runLength_ = 0;
  int row = 0;
  for (auto& [recno, rec] : s_.head) {
    Row r;
    r.recno = recno;
    r.rec = std::move(rec);
    // serial_ keeps counting across refreshes, so no new row shares a serial with one read before.
    r.serial = ++serial_;
    rows_.emplace(row++, std::move(r));
  }
  s_.head.clear();
}

bool RowCache::stale(db::Cursor* c) const {
  const db::Table* t = c ? &c->table() : nullptr;
  if (t != s_.table) return true;
  // With no cursor and no adopted table there is nothing to redo.
  if (!c) return false;
  db::Table& table = c->table();
  return table.version() != s_.version ||
         (!s_.listMode && table.index() && table.index()->generation() != s_.generation);
}

bool RowCache::indexedPos(db::Cdx& cdx, int row, db::IndexPos& out) const {
  if (anchors_.empty()) return false;
  // Row to ordinal: with lo = 1 and hi = 10, ascending row 3 is ordinal 4, descending row 0 is
  // ordinal 10.
  const uint32_t ord = s_.descending ? s_.hi - static_cast<uint32_t>(row) : s_.lo + static_cast<uint32_t>(row);
  auto it = anchors_.lower_bound(ord);
  auto best = it;
  // Starts from the previous anchor when no anchor lies at or above ord, or when the previous one
  // is strictly nearer; with anchors 1 and 300, ordinal 120 walks up from 1.
  if (it == anchors_.end() || (it != anchors_.begin() && ord - std::prev(it)->first < it->first - ord))
    best = std::prev(it);
  uint32_t at = best->first;
  db::IndexPos p = best->second;
  int steps = 0;
  while (at < ord) {
    if (!cdx.next(p)) return false;
    ++at;
    // emplace does not replace an anchor already held at that ordinal.
    if (++steps % kAnchorEvery == 0) anchors_.emplace(at, p);
  }
  while (at > ord) {
    if (!cdx.prev(p)) return false;
    --at;
    if (++steps % kAnchorEvery == 0) anchors_.emplace(at, p);
  }
  out = p;
  return true;
}

void RowCache::recnosOf(db::Cursor& c, int first, int last, std::vector<uint32_t>& out) const {
  out.clear();
  first = std::max(first, 0);
  // Clipping: with 10 rows, [-3, 20] becomes [0, 9]; an empty scope returns nothing.
  last = std::min(last, s_.count - 1);
  if (first > last) return;
  if (s_.listMode) {
    out.assign(s_.list.begin() + first, s_.list.begin() + last + 1);
    return;
  }
  db::Cdx* cdx = c.table().index();
  if (!cdx) return;
  ReadScope session(c.table());
  db::IndexPos p;
  // A walk that runs off the index leaves out empty.
  if (!indexedPos(*cdx, first, p)) return;
  out.push_back(p.recno);
  for (int r = first + 1; r <= last; ++r) {
    if (!(s_.descending ? cdx->prev(p) : cdx->next(p))) break;
    out.push_back(p.recno);
  }
  // The end of each walk is a good place to walk from next time.
  const uint32_t ord = s_.descending ? s_.hi - static_cast<uint32_t>(last) : s_.lo + static_cast<uint32_t>(last);
  // Only a walk that reached last leaves its anchor, so p is surely the entry at ord.
  if (static_cast<int>(out.size()) == last - first + 1) anchors_.emplace(ord, p);
}

void RowCache::fetch(db::Cursor& c, int first, int last) const {
  first = std::max(first, 0);
  last = std::min(last, s_.count - 1);
  if (first > last) return;
  // Evicts before reading: rows more than kCacheRows / 2 from the request's centre go, so for rows
  // 2000 to 2063 (centre 2031) rows below 1519 and above 2543 are dropped.
  if (rows_.size() + static_cast<size_t>(last - first + 1) > kCacheRows) {
    const int centre = (first + last) / 2;
    for (auto it = rows_.begin(); it != rows_.end();) {
      if (std::abs(it->first - centre) > static_cast<int>(kCacheRows / 2))
        it = rows_.erase(it);
      else
        ++it;
    }
  }
  std::vector<uint32_t> recnos;
  try {
    db::Table& t = c.table();
    ReadScope session(t);
    recnosOf(c, first, last, recnos);
    for (size_t i = 0; i < recnos.size(); ++i) {
      const int row = first + static_cast<int>(i);
      // A row already held keeps its record and serial.
      if (rows_.count(row)) continue;
      Row r;
      r.recno = recnos[i];
      // A failed read throws out of the loop; rows read before it stay held.
      t.read(r.recno, r.rec);
      ++reads_;
      r.serial = ++serial_;
      rows_.emplace(row, std::move(r));
    }
  } catch (const std::exception& e) {
    report(e);
  }
}

const RowCache::Row* RowCache::row(db::Cursor& c, int row) const {
  if (row < 0 || row >= s_.count) return nullptr;
  auto it = rows_.find(row);
  if (it != rows_.end()) return &it->second;
  if (rows_.count(row - 1)) {
    // scrolling down
    const int size = static_cast<int>(std::min<size_t>(size_t{kChunk} << (2 * std::min(runLength_, 4) + 2), kCacheRows));
    ++runLength_;
    fetch(c, row, row + size - 1);
  } else {
    runLength_ = 0;
    if (rows_.count(row + 1))
      fetch(c, row - kChunk + 1, row);  // scrolling up
    else
      fetch(c, row - kChunk / 4, row + kChunk * 3 / 4);
  }
  it = rows_.find(row);
  // Still null when the read failed.
  return it == rows_.end() ? nullptr : &it->second;
}

uint32_t RowCache::recnoAt(db::Cursor& c, int row) const {
  if (row < 0 || row >= s_.count) return 0;
  if (s_.listMode) return s_.list[static_cast<size_t>(row)];
  auto it = rows_.find(row);
  if (it != rows_.end()) return it->second.recno;
  std::vector<uint32_t> one;
  try {
    // recnosOf throws on read errors; caught here so the caller only sees 0.
    recnosOf(c, row, row, one);
  } catch (const std::exception& e) {
    report(e);
  }
  return one.empty() ? 0 : one.front();
}

int RowCache::rowOf(db::Cursor& c) const {
  if (c.eof() || s_.count == 0) return -1;
  const uint32_t recno = c.recno();
  if (s_.listMode) {
    if (listRow_.empty())
      for (size_t i = 0; i < s_.list.size(); ++i) listRow_.emplace(s_.list[i], static_cast<int>(i));
    auto it = listRow_.find(recno);
    return it == listRow_.end() ? -1 : it->second;
  }
  // Ordinals belong to the scanned tag, so a cursor now in another order has no row here.
  if (c.order() - 1 != s_.tag) return -1;
  try {
    db::Table& t = c.table();
    db::Cdx* cdx = t.index();
    std::string key;
    t.keyOf(s_.tag, c.record(), recno, key, true);
    ReadScope session(t);
    db::IndexPos pos;
    if (!cdx->find(s_.tag, key, recno, pos)) return -1;
    // An entry below the scope's first one, compared by key and then record number, lies outside
    // the scope.
    if (std::tie(pos.key, pos.recno) < std::tie(s_.first.key, s_.first.recno)) return -1;
    const uint32_t ord = s_.lo + cdx->distance(s_.first, pos);
    if (ord < s_.lo || ord > s_.hi) return -1;
    // With lo = 1 and hi = 10, ordinal 4 is row 3 ascending and row 6 descending.
    return static_cast<int>(s_.descending ? s_.hi - ord : ord - s_.lo);
  } catch (const std::exception& e) {
    report(e);
    return -1;
  }
}

void RowCache::forEach(db::Cursor& c,
                       const std::function<void(uint32_t recno, const std::string& rec, int row)>& fn) const {
  db::Table& t = c.table();
  ReadScope session(t);
  std::vector<uint32_t> recnos;
  std::string rec;
  constexpr int kBlock = 1024;
  // Blocks of 1024: 2500 rows are walked as 0 to 1023, 1024 to 2047 and 2048 to 2499, each from
  // the anchor the previous block left.
  for (int first = 0; first < s_.count; first += kBlock) {
    recnosOf(c, first, std::min(s_.count, first + kBlock) - 1, recnos);
    for (size_t i = 0; i < recnos.size(); ++i) {
      t.read(recnos[i], rec);
      ++reads_;
      // rec is reused for each record, so fn sees its bytes only during the call; nothing goes
      // into rows_.
      fn(recnos[i], rec, first + static_cast<int>(i));
    }
  }
}

}  // namespace platform::gui
