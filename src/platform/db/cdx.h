#pragma once
// A compound index file (.CDX): a bag of named tags, each a B-tree of 512-byte pages
// with compressed leaves; or, for work tables, a single-tag compact index file (.IDX layout).
// Works on key bytes only: the table layer evaluates key expressions and collates text.
// Entries are ordered by (key bytes, record number); descending tags are stored ascending and
// walked backwards by the cursor. Every failure throws DbError naming the file.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/dbf.h"

namespace platform::db {

struct TagInfo {
  std::string name;     // up to 10 characters, upper case
  std::string keyExpr;  // as typed
  std::string forExpr;  // as typed ("!DELETED()"), empty when none
  bool descending = false;
  bool unique = false;
  char keyType = 'C';   // C (Spanish-collated text), N, D (8-byte double form), L
  uint16_t keyLength = 0;
  // Set on open when the tag header lacks this engine's key-type mark (a file another program
  // wrote): its key bytes follow another collation, so the table layer should rebuild the tag.
  bool foreign = false;
  // Text keys: the parts of the key DESCEND() wraps are stored inverted after collation (see
  // expr::Expression::keyParts). Recorded in the header, so a file from before is told apart.
  bool descendParts = false;
};

// The entries of one tag gathered for a bulk build: keys of the tag's length with their record
// numbers, added in any order and sorted once into (key, recno) order. Keys live back to back in
// one buffer, so gathering a large tag costs no allocation per key.
class SortedKeys {
 public:
  explicit SortedKeys(int keyLength) : keyLen_(keyLength) {}
  int keyLength() const { return keyLen_; }
  void reserve(size_t n);
  // `key` has exactly keyLength() bytes (DbError Usage otherwise; the messages of this class
  // are details for the index to complete with its file's name).
  void add(std::string_view key, uint32_t recno);
  // Into (key, recno) order; with `unique` only the first record of each key stays.
  void sort(bool unique);
  // Takes entries already in (key, recno) order (one per key when `unique`), checking that.
  static SortedKeys fromSorted(int keyLength, const std::vector<std::pair<std::string, uint32_t>>& sorted, bool unique);
  size_t size() const { return order_.size(); }
  // The i-th entry in order (after sort()).
  const char* key(size_t i) const { return keys_.data() + static_cast<size_t>(order_[i]) * static_cast<size_t>(keyLen_); }
  uint32_t recno(size_t i) const { return recnos_[order_[i]]; }

 private:
  int keyLen_;
  std::string keys_;
  std::vector<uint32_t> recnos_;
  std::vector<uint32_t> order_;  // positions of the entries in order
};

// A position in one tag. Cheap to copy. Stays usable across changes of the tree: when the
// file's generation moved on, the index re-finds the entry by (key, recno).
struct IndexPos {
  int tag = -1;
  bool valid = false;
  std::string key;
  uint32_t recno = 0;
  // private to the index: the leaf page and slot, and the generation they belong to
  uint32_t page = 0;
  int slot = 0;
  uint64_t generation = 0;
};

class Cdx {
 public:
  // A new, empty compound index file (no tags), opened with `mode`. Fails when it exists.
  static std::unique_ptr<Cdx> create(const std::string& path, OpenMode mode);
  // A new single-tag index file with the tag built from `sorted` entries, opened exclusive.
  // Opened again, its tag is named after the file (upper case, without extension).
  static std::unique_ptr<Cdx> createSingle(const std::string& path, const TagInfo& info, const SortedKeys& keys);
  static std::unique_ptr<Cdx> createSingle(const std::string& path, const TagInfo& info,
                                           const std::vector<std::pair<std::string, uint32_t>>& sorted);
  // Opens either layout; checks the header and tag directory (Damaged on any inconsistency).
  static std::unique_ptr<Cdx> open(const std::string& path, OpenMode mode);
  ~Cdx();

  const std::string& path() const;
  std::string name() const;
  bool single() const;

  // Tags in creation order (tag 0 is the first created).
  int tagCount() const;
  const TagInfo& tag(int i) const;
  int tagIndex(std::string_view name) const;  // case-insensitive, -1 when none

  // Adds a tag whose entries are given sorted by (key, recno); its pages are written straight to
  // the file, leaves first, then each level over the one below. For a unique tag the keys hold
  // one entry per key already. Exclusive only.
  void addTag(const TagInfo& info, const SortedKeys& keys);
  void addTag(const TagInfo& info, const std::vector<std::pair<std::string, uint32_t>>& sorted);

  // Incremental maintenance. insert on a unique tag whose key is present does nothing and
  // returns false. remove returns false when the entry is not there.
  // Keys passed to insert/remove/find/seekEntry are whole keys of exactly keyLength bytes
  // (DbError Usage otherwise); inserting an entry (key, recno) that is already there returns false.
  // `pos`, when given, is placed on the new entry (left alone when nothing was inserted).
  bool insert(int tag, std::string_view key, uint32_t recno, IndexPos* pos = nullptr);
  bool remove(int tag, std::string_view key, uint32_t recno);

  // Navigation in ascending (key, recno) order. Each returns false (pos.valid = false) when
  // there is no such entry.
  bool first(int tag, IndexPos& pos);
  bool last(int tag, IndexPos& pos);
  bool next(IndexPos& pos);
  bool prev(IndexPos& pos);
  // First entry whose key, cut to prefix.size() bytes, is >= prefix (a partial or whole key).
  bool seek(int tag, std::string_view prefix, IndexPos& pos);
  // First entry with key > prefix when cut to prefix.size() bytes (the end of a scope).
  bool seekAfter(int tag, std::string_view prefix, IndexPos& pos);
  // The entry (key, recno) exactly.
  bool find(int tag, std::string_view key, uint32_t recno, IndexPos& pos);
  // The first entry at or after (key, recno) in (key, recno) order; key is a whole key.
  // Lets a cursor whose entry was removed meanwhile carry on from where it stood.
  bool seekEntry(int tag, std::string_view key, uint32_t recno, IndexPos& pos);
  // The record number of the entry `step` entries from pos (negative: before it) when it lies
  // in the same page and nothing changed since pos was taken; 0 otherwise. Lets a scan ask for
  // the records ahead while it works on this one.
  uint32_t peek(const IndexPos& pos, int step);
  // 1-based ordinal of pos in its tag, and the number of entries; both without reading records
  // and cheap on large tags. A position whose entry is gone gets the ordinal that entry would
  // have (count() + 1 past the end); an invalid position gets 0.
  uint32_t ordinal(const IndexPos& pos);
  uint32_t count(int tag);
  // Entries from `from` (counted) up to `to` (not counted), both of one tag as seek/find place
  // them; an invalid `to` stands for the end of the tag, and a `to` not after `from` gives 0.
  // Counts only the part of the tree between the two, so a scope's count costs what the scope
  // holds, however large the tag.
  uint32_t distance(const IndexPos& from, const IndexPos& to);

  // Multi-process protocol on the file's lock byte (0x7FFFFFFE): shared around reads, exclusive
  // around updates; the change counter (bytes 8-11) is compared on locking (dropping the page
  // cache when another process changed the file) and raised when a write lock ends. Calls nest.
  // No-ops in exclusive mode. In shared mode every call above takes the lock it needs by itself
  // when the caller holds none; lockWrite while holding only a read lock releases it first
  // (positions stay valid: they re-find their entry). Shared opens write updates through when
  // the outermost write lock ends; exclusive opens keep them until flush() or close().
  void lockRead();
  void lockWrite();
  // lockWrite without waiting: false, and nothing held or let go, when another process holds
  // the lock (shared opens holding no lock only).
  bool tryLockWrite();
  void unlock();
  uint64_t generation() const;  // changes whenever this process sees the tree change
  // Changes whenever this process drops what it had cached of the file because another process
  // changed it (or an update of its own failed): whatever was read from the table behind the
  // index while an earlier value held may be stale, and goes too. Shared opens only.
  uint64_t changesSeen() const;
  // Within a shared write lock: the change counter goes up when the lock ends even though no
  // page changed, so that other processes drop what they derived from the records behind the
  // file (which records share a unique tag's key). Nothing to do in exclusive mode.
  void touch();

  // Saving a record and its keys all or nothing. The table layer changes the index first (in
  // memory), then calls prepareWrite(), which makes room in the file for every page the change
  // adds and marks the file as being updated; then it writes the record; then it ends the write
  // lock (shared opens write the pages and clear the mark then) or calls flush() (exclusive).
  // A failure before any page went out leaves the file as it was (the mark taken back); one
  // after leaves the mark, and every later open finds the file damaged, so it is rebuilt.
  // Shared: within the outermost write lock. Exclusive: before flush(). Nothing to do when
  // nothing changed.
  void prepareWrite();
  // Gives up the change in progress, never throwing: shared opens end the outermost write lock
  // and forget the change (the file never saw its pages); exclusive opens, whose memory may hold
  // changes the file lacks, become broken.
  void abandonWrite() noexcept;
  // Shared, within the outermost write lock, after writeOut(): the change's pages are in the
  // file but the save they belong to failed (its table write is not on disk, or was taken
  // back). The file is marked as half written, so that the next lock of any copy (this one
  // included) mends it from the records, and a close leaves it marked. Never throws: false
  // when the mark could not be written either.
  bool abandonWritten() noexcept;
  // An update failed half-way: every call fails with DbError Damaged, and closing leaves the
  // file marked so that the next open reports it damaged (and the program rebuilds it).
  bool broken() const;

  void flush();  // writes cached pages and syncs (a broken index: only the mark, then throws)
  // Shared, within the outermost write lock: writes the update's pages now, without a sync.
  void writeOut();
  // Shared compound index: an update left half written (the file marked, or this open's own
  // write failed half way) is not refused but mended by the next lock of this open: with the
  // write lock held, `mender` is called, and it must call rebuildInPlace with every tag's keys
  // made from the records as they stand. Until then, and when it fails, locks fail as before.
  // rebuildInPlace may also be called within a shared write lock with no change in progress.
  void setMender(std::function<void()> mender);
  void rebuildInPlace(const std::vector<SortedKeys>& keys);
  // Shared: pages this program wrote are not yet synced.
  bool unsynced() const;
  // Exclusive: flush() writes the pages without asking the disk to keep them (see
  // Table::setScratch).
  void setScratch();
  void close();

  struct Impl;

 private:
  explicit Cdx(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::db
