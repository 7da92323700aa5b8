#pragma once
// A cursor: an alias over an open table with its own position, order, scope and filter.
// Deleted records are invisible to every read. Orders are numbered as the program numbers
// tags: 0 = record order, 1 = the first tag created, and so on.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/expr/expr.h"

namespace platform::db {

class Cursor {
 public:
  Cursor(std::shared_ptr<Table> table, std::string alias);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  const std::string& alias() const { return alias_; }
  Table& table() { return *table_; }
  const std::shared_ptr<Table>& tablePtr() const { return table_; }

  // Order
  void setOrder(int tagNumber);          // 0 = record order
  void setOrder(std::string_view tagName);
  int order() const { return order_; }
  bool descending() const;

  // Scope on the current order: only keys between top and bottom (partial keys compare on
  // their leading characters). Changing the order clears the scope.
  void setScope(const expr::Value& top, const expr::Value& bottom);
  void setScope(const expr::Value& both) { setScope(both, both); }
  void clearScope();
  bool hasScope() const { return scoped_; }

  // Filter: records for which it is false are skipped (besides deleted ones).
  void setFilter(std::function<bool(Cursor&)> filter);
  void setFilter(std::string_view expression);
  void clearFilter();
  bool hasFilter() const { return filter_ || filterExpr_; }

  // Navigation
  void goTop();
  void goBottom();
  void skip(int n = 1);
  // Goes to a record by number, whatever the order, scope or filter; past the end is EOF.
  void go(uint32_t recno);
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  // Current record number; recordCount()+1 at EOF.
  uint32_t recno() const;
  // Seeks the key in the current order (text may be a partial key). Without `soft` a miss
  // leaves the cursor at EOF; with it the cursor stands on the next key in order.
  bool seek(const expr::Value& key, bool soft = false);
  bool seek(const QString& key, bool soft = false);
  bool found() const { return found_; }

  // Number of keys in the current order within the scope (and passing the filter when one is
  // set), and the 1-based position of the current record among them; read from the index
  // without reading records unless a filter is set.
  uint32_t keyCount();
  uint32_t keyNo();

  // Fields of the current record (blank values at EOF).
  int fieldIndex(std::string_view name) const;  // throws DbError NoField
  expr::Value get(std::string_view field);
  expr::Value get(int fieldIndex);
  // The same into `out` (its text keeps its capacity): a scan reading every field this way
  // allocates nothing per record.
  void get(int fieldIndex, expr::Value& out);
  QString text(std::string_view field);      // trailing blanks kept
  QString trimmed(std::string_view field);
  double num(std::string_view field);
  text::Date date(std::string_view field);
  bool logical(std::string_view field);
  bool deleted();
  const std::string& record();  // raw bytes of the current record

  // Writes. In shared mode each write locks the record if the program does not hold its lock
  // yet (and releases that lock after), failing with DbError Locked when another user holds it.
  // A write stores the fields it sets whose value differs from the record as this cursor read
  // it, over the record as the file holds it under the lock: what another program wrote to the
  // other fields meanwhile stays.
  // Text the table's code page cannot hold fails with DbError TooWide naming the characters
  // (text::unstorable tells them beforehand); nothing is written then.
  void put(std::string_view field, const expr::Value& value);
  void put(std::string_view field, const QString& value);
  void put(std::string_view field, const char* value) { put(field, QString::fromUtf8(value)); }
  void put(std::string_view field, double value);
  void put(std::string_view field, int value) { put(field, static_cast<double>(value)); }
  void put(std::string_view field, bool value);
  void put(std::string_view field, text::Date value);
  // Several fields in one write (one index update).
  void replace(const std::vector<std::pair<std::string, expr::Value>>& values);
  void append(const std::vector<std::pair<std::string, expr::Value>>& values);
  void markDeleted();  // the record leaves every tag and every read
  void recall();

  // Locks the current record and reads it again: under the lock the cursor shows what the file
  // holds, so a value read, changed and written under one lock (a stock, a counter) is exact.
  bool lock();
  void unlock();     // current record
  void unlockAll();
  void commit();     // flush to disk

  // Copy by field name: for each field of this cursor's table, the k-th field of that name in
  // `source` (same occurrence). Returns how many records were appended. Copies the records the
  // source cursor would visit from its top (order, scope, filter), deleted ones never.
  uint32_t appendFrom(Cursor& source);
  // Delimited text: one line per record, fields separated by commas, text in double quotes
  // (trailing blanks dropped), dates yyyymmdd, logicals T/F. Lines end with CR LF.
  uint32_t appendFromDelimited(const std::string& path);
  uint32_t exportDelimited(const std::string& path);

 private:
  bool inScope(std::string_view key) const;
  bool acceptRecord();  // filter on the loaded record
  void loadCurrent();
  void setEof();
  void settleForward();   // from pos_, move forward to the first visible entry
  void settleBackward();
  bool stepIndex(bool forward);
  void positionFirst(bool top);
  void indexLockRead();
  void indexUnlock();
  void refreshIfStale();
  // One change of the current record, applied under its lock to the record as the file holds
  // it then (Table::modify); the cursor shows the record as written.
  void modifyRecord(const std::function<void(std::string&)>& change);
  // The fields (and delete flag) in which `wanted` differs from `seen`, written over the file's
  // record.
  void writeChanged(const std::string& wanted, const std::string& seen);
  // fieldIndex of the name at `position` of a list of (name, value): the lists code passes to
  // append and replace repeat, so the last name seen at each position is remembered.
  int fieldAt(size_t position, const std::string& name);

  std::shared_ptr<Table> table_;
  std::string alias_;
  int order_ = 0;
  bool scoped_ = false;
  std::string scopeLo_, scopeHi_;  // ascending key bounds (partial keys allowed)
  std::function<bool(Cursor&)> filter_;
  std::optional<expr::Expression> filterExpr_;

  IndexPos pos_;
  uint32_t recno_ = 0;
  bool eof_ = true;
  bool bof_ = false;
  bool found_ = false;
  std::string rec_;
  uint64_t recVersion_ = 0;
  // Buffers kept for their capacity: seek's key, the position seek and append find, and the
  // value num(), date() and logical() read through.
  std::string seekKey_;
  IndexPos probe_;
  expr::Value scratch_;
  std::vector<std::pair<std::string, int>> namesSeen_;  // see fieldAt
  std::string appendRec_;                                // see append
  std::string written_;                                  // see modifyRecord
  std::vector<std::pair<size_t, size_t>> changedFields_;  // see writeChanged

  // ---- Access through typed handles (field.h) -------------------------------------------
  // A handle reaches its field by position, with no name look-up. The first handle of a
  // layout used on this cursor checks that the file holds that layout (names, types, widths
  // at the handle positions), so a handle of another table fails with DbError Usage instead of
  // reading a foreign field; after that each access costs one pointer compare.
 public:
  template <class T>
  T get(const Field<T>& field) {
    if (field.layout != checkedLayout_) checkLayout(field.layout);
    if constexpr (std::same_as<T, QString>) {
      return textAt(field.index);
    } else {
      get(field.index, scratch_);
      if constexpr (std::same_as<T, double>) return scratch_.num;
      else if constexpr (std::same_as<T, text::Date>) return scratch_.date;
      else return scratch_.log;
    }
  }
  // Text without its trailing blanks (get() keeps them, as the file holds them).
  QString trimmed(const Field<QString>& field);
  // One field in one write (see put by name for the locking).
  template <class T, class V>
    requires FieldValue<T, V>
  void put(const Field<T>& field, V&& value) {
    putAt(field.layout, field.index, RowValues::toValue<T>(std::forward<V>(value), field.name));
  }
  void setOrder(TagRef tag) { setOrder(tag.number); }
  // Several fields in one write, and a new record of those values (blank elsewhere).
  template <std::same_as<RowValues> R>
  void replace(const R& row) {
    replaceRow(row, nullptr);
  }
  // The same for a row read before its lock was taken (a dialog's): `seen` is the record as
  // the caller read it, and only the fields whose value differs from it are written.
  template <std::same_as<RowValues> R>
  void replace(const R& row, const std::string& seen) {
    replaceRow(row, &seen);
  }
  template <std::same_as<RowValues> R>
  void append(const R& row) {
    appendRow(row);
  }
  // New records of these values as one change: all of them or none, under one append lock
  // with one write of the index (see Table::appendMany). The cursor stands on the last.
  void appendAll(const std::vector<RowValues>& rows);
  // Puts the values of `row` into `rec`, a whole record of this cursor's table, checked as an
  // append checks them: a value the field cannot hold throws before anything is written. Values
  // shared by many new records go into one record once, which each of them then starts from.
  void fill(std::string& rec, const RowValues& row);
  // Records made with fill(), `count` of them back to back, as appendAll appends them.
  void appendRecords(const std::string& records, uint32_t count);

 private:
  void checkLayout(const Layout* layout);
  QString textAt(int index);
  void putAt(const Layout* layout, int index, const expr::Value& value);
  void replaceRow(const RowValues& row, const std::string* seen);
  void appendRow(const RowValues& row);
  const Layout* checkedLayout_ = nullptr;
};

}  // namespace platform::db
