#pragma once
// The rows of a cursor in its current order, scope and filter, as a grid asks for them: a row
// number gives a record number and the record's bytes.
//
// Without a filter and on an index tag, the row count and the record of any row come from the
// index alone (entry ordinals): walking from the nearest remembered entry (an anchor), and only
// the rows asked for are read, a window of them kept around the last access. With a filter, or
// in record order, the rows are found once per refresh by walking the cursor, which has to
// read them.
//
// The cursor is passed in on every call (its owner reaches it by alias), and is never left
// moved. Errors met while reading go to the error handler and leave the rows blank.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/cursor.h"

namespace platform::gui {

class RowCache {
 public:
  struct Row {
    uint32_t recno = 0;
    std::string rec;
    uint64_t serial = 0;  // new for every read: what was worked out from an older read is stale
  };

  static constexpr int kChunk = 64;           // rows read per fetch
  static constexpr int kHead = 32;            // rows read with the count: a screenful
  static constexpr size_t kCacheRows = 1024;  // rows kept around the last access
  static constexpr int kAnchorEvery = 256;    // index entries walked between remembered positions

  // What a refresh finds: the rows' table, order, bounds and count.
  struct Scope {
    const db::Table* table = nullptr;
    int count = 0;
    bool listMode = false;
    std::vector<uint32_t> list;  // list mode: recnos in order
    int tag = -1;
    bool descending = false;
    uint32_t lo = 0, hi = 0;  // indexed mode: ascending ordinals, inclusive, counted from `first`
    db::IndexPos first;       // indexed mode: the scope's lowest entry as the tag ascends
    std::map<uint32_t, db::IndexPos> anchors;
    uint64_t version = 0;
    uint64_t generation = 0;
    // The first rows (up to kHead), read in the scan's own session: a grid that opens at its
    // top paints without a read of its own.
    std::vector<std::pair<uint32_t, std::string>> head;
  };

  void setErrorHandler(std::function<void(const std::exception&)> fn) { onError_ = std::move(fn); }

  // Finds order, scope, filter and count again; the cursor is left where it was. Without a
  // cursor there are no rows. A table model looks at the new count before it adopts it.
  Scope scan(db::Cursor* c) const;
  // Takes a scan's result and drops what was held.
  void adopt(Scope scope);
  void refresh(db::Cursor* c) { adopt(scan(c)); }
  // Whether the table or its index changed since refresh (by any cursor or program), or the
  // cursor is now on another table.
  bool stale(db::Cursor* c) const;

  int count() const { return s_.count; }
  const db::Table* table() const { return s_.table; }
  bool indexed() const { return !s_.listMode; }

  // The row, read with a window of its neighbours when not held; null when out of range or
  // unreadable.
  const Row* row(db::Cursor& c, int row) const;
  uint32_t recnoAt(db::Cursor& c, int row) const;  // 0 when out of range
  // Record numbers of rows [first, last] in order (clipped to the count). Throws on read errors.
  void recnosOf(db::Cursor& c, int first, int last, std::vector<uint32_t>& out) const;
  // The row of the cursor's record, -1 when not among the rows.
  int rowOf(db::Cursor& c) const;
  // Every row in order, read in blocks and not kept. Throws on read errors.
  void forEach(db::Cursor& c, const std::function<void(uint32_t recno, const std::string& rec, int row)>& fn) const;

  // Records read since made (not counting the cursor's own moves).
  uint64_t recordReads() const { return reads_; }
  size_t rowsHeld() const { return rows_.size(); }
  size_t anchorsHeld() const { return anchors_.size(); }

 private:
  void fetch(db::Cursor& c, int first, int last) const;  // inclusive, clipped to the count
  bool indexedPos(db::Cdx& cdx, int row, db::IndexPos& pos) const;
  void report(const std::exception& e) const {
    if (onError_) onError_(e);
  }

  void readHead(db::Cursor& c, Scope& s, const db::IndexPos& top, const db::IndexPos& bottom) const;

  std::function<void(const std::exception&)> onError_;

  // What the last refresh found, but its anchors, which walks add to.
  Scope s_;
  mutable std::map<uint32_t, db::IndexPos> anchors_;  // ordinal -> entry, to walk from
  mutable std::unordered_map<uint32_t, int> listRow_;  // list mode: recno -> row, built on demand

  mutable std::unordered_map<int, Row> rows_;
  mutable uint64_t reads_ = 0;
  mutable uint64_t serial_ = 0;
  // Fetches that went on straight after the rows held, one after another: each reads four times
  // as many rows as the last (up to the rows kept), so reading down a long scope takes a few
  // reads.
  mutable int runLength_ = 0;
};

}  // namespace platform::gui
