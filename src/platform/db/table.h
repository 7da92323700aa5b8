#pragma once
// One open table: its DBF file, its index file and the compiled tag keys. Every cursor on the
// file shares one Table, so a write through one cursor is seen by the others at once. All
// record writes go through here so that the index can never fall out of step with the data.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/cdx.h"
#include "platform/db/dbf.h"
#include "platform/db/use_mark.h"
#include "platform/expr/expr.h"

namespace platform::db {

struct TagSpec {
  std::string name;
  std::string key;
  std::string forExpr = "!DELETED()";
  bool descending = false;
  bool unique = false;
};

class Table {
 public:
  // Opens the DBF and, when its header says it has one, the structural index file beside it
  // (same base name, ".CDX", looked up case-insensitively). A flagged table whose index file
  // is missing opens without index (the caller rebuilds it).
  // `withIndex` false leaves the index file closed (the reorganisation reads tables whose index
  // may be damaged or of an older layout). An index file that does not match the table throws
  // DbError Damaged.
  static std::shared_ptr<Table> open(const std::string& dbfPath, OpenMode mode, bool withIndex = true);
  // As open(), but an index file that is damaged, does not match the table or was written by
  // another program does not stop it: the table opens without its index and `indexProblem`
  // says why (empty when the index opened). A damaged table file still throws, and so does an
  // index that cannot be read at all (Io) or is held exclusive elsewhere (Locked).
  static std::shared_ptr<Table> openChecked(const std::string& dbfPath, OpenMode mode, std::string& indexProblem);
  // Creates the DBF (and nothing else); returns it open exclusive.
  static std::shared_ptr<Table> create(const std::string& dbfPath, const std::vector<FieldSpec>& fields,
                                       text::CodePage cp = text::CodePage::Win1252);
  ~Table();

  Dbf& dbf() { return *dbf_; }
  const Dbf& dbf() const { return *dbf_; }
  Cdx* index() { return cdx_.get(); }
  OpenMode mode() const { return dbf_->mode(); }
  const std::string& path() const { return dbf_->path(); }
  std::string name() const { return dbf_->name(); }
  std::string baseName() const;  // "EXPLOTA"

  // Tags (0-based here; cursors number them from 1 as the program does).
  int tagCount() const;
  const TagInfo& tag(int i) const;
  int tagIndex(std::string_view name) const;
  // Index key of `value` for a tag, as a whole key when it has the key's full length and as a
  // partial key otherwise (text shorter than the key compares on its leading characters).
  std::string seekKey(int tag, const expr::Value& value) const;
  void seekKey(int tag, const expr::Value& value, std::string& key) const;  // into `key`

  // Builds the structural index file with these tags (exclusive; replaces an existing one).
  void createIndex(const std::vector<TagSpec>& tags);
  // Builds a single-tag index file at `idxPath` and uses it as this table's index.
  void createSingleIndex(const std::string& idxPath, const TagSpec& tag);
  // Rebuilds every tag of the open index from the records (exclusive).
  void reindex();
  // A quick look at the open index against the records (one read of each record, one walk
  // along each tag's leaves): each tag's number of keys against the records it should hold, its
  // first and last entries against the records they name. Empty when they agree, else what is
  // wrong, naming the index file. A page that cannot be right is reported, never followed.
  std::string checkIndex();
  // The whole open index against the records: every entry of every tag against the key made
  // from its record, and every record the tag should hold against an entry (the check after an
  // unclean end, or asked for). Empty when they agree, else the first difference, naming the
  // index file.
  std::string checkIndexDeeply();

  // Records. `rec` is the whole record buffer with its delete flag.
  uint32_t recordCount();
  void read(uint32_t recno, std::string& rec);

  // A read session (see ReadSession): while one is open on a shared table with an index, this
  // program holds the index's read lock, so no other program's change lands meanwhile; the
  // record count is read once and records come through a cache of blocks, kept from one session
  // to the next while the index's change counter shows no other program's write. Sessions nest;
  // only the outermost one locks. Taking the append lock inside one lets the read lock go first
  // (a program appending waits for the read locks with the append lock held), and the session
  // takes it again at its next nested start, the append lock still held: checks made under the
  // append lock then read the index and the count once, not at every seek. `lazily` leaves the
  // lock until the session is first
  // used (a read, a nested start), so that a session naming several tables locks only those it
  // reads. Nothing to do for exclusive opens or tables without an index.
  void beginRead(bool lazily = false);
  void endRead();
  // Appends a record and enters it in every tag; returns its number. With `pos`, also places it
  // on the record's entry in tag `standTag` (0-based), as Cdx::find would; a record outside
  // that tag leaves it invalid but holding the record's key and number.
  uint32_t append(const std::string& rec);
  uint32_t append(const std::string& rec, int standTag, IndexPos* pos);
  // Several records (`records` holds count whole records back to back) as one change: one
  // append lock, one index update and one write of its pages, all or none of them. Returns
  // the first one's number; the rest follow it.
  uint32_t appendMany(const std::string& records, uint32_t count);
  // Rewrites record `recno`, moving its index entries as its keys change. In shared mode the
  // record must be locked by this program (see lock()).
  void write(uint32_t recno, const std::string& rec);
  // Changes record `recno` as it stands in the file now: `change` gets the record read under
  // the record's lock and alters only what it means to, so whatever another program wrote to
  // the other fields meanwhile stays. `out` gets the record as written. Same locking as write().
  void modify(uint32_t recno, const std::function<void(std::string&)>& change, std::string& out);

  // Record locks of this program (shared mode); exclusive mode always succeeds.
  bool lock(uint32_t recno);
  void unlock(uint32_t recno);
  void unlockAll();
  // Locks the records from `first` on, `count` of them, in one call: all or none (false when
  // another program holds any of them).
  bool lockRun(uint32_t first, uint32_t count);
  // Releases these records' locks (those this program does not hold are passed over) in as few
  // system calls as the locks it keeps allow.
  void unlockMany(const std::vector<uint32_t>& recnos);
  bool isLocked(uint32_t recno) const { return locked_.count(recno) != 0; }
  bool lockFile();
  void unlockFile();
  // The append lock, held across "read the last number, append the next" so that two copies
  // of the program never take the same number. Nests with append().
  bool lockHeader();
  void unlockHeader();

  // Exclusive: the table is a work table made again for every job, whose contents need not
  // survive a crash: its writes need no journal and flushing or closing it no sync, which for
  // tables of tens of megabytes is most of the time closing them takes. Everything is still
  // written to the files.
  void setScratch();
  // Shared: what any save does first and nothing else: a save another copy left unfinished is
  // undone from its journal, an index it left half written mended. For a copy about to read the
  // table whole that must find no half save in it (a backup). Throws as a save would when the
  // table refuses writes.
  void settle();
  // One save of several tables (group_save.h), shared opens. tryHoldForGroup: the append lock
  // and the index's write lock, tried once, both or neither. beginGroup: the journal's lock and
  // the journal written, holding the images of the rows this copy has locked (syncGroupJournal
  // puts it on disk); every write until endGroup goes into that journal, is synced only by
  // syncGroup, and keeps the record locks it lets go until endGroup. endGroup(false) leaves the
  // journal for undoAfterGroup (or any other copy) to undo. endGroup and releaseGroupHold let
  // the locks go; neither throws.
  bool tryHoldForGroup();
  void releaseGroupHold() noexcept;
  void beginGroup(uint32_t group);
  void syncGroupJournal();
  void syncGroup();
  void endGroup(bool committed, bool durably) noexcept;
  void undoAfterGroup() noexcept;
  bool grouped() const { return grouped_; }

  void pack();  // drops deleted records and rebuilds the index (exclusive)
  void zap();   // removes every record (exclusive)
  void flush();
  void close();

  // Increases on every change made through this table, so cursors can re-read their record.
  uint64_t version() const { return version_; }

  // Expressions compiled against this table's fields.
  expr::Expression compile(std::string_view text) const;
  const expr::Schema& schema() const;

  // Key of record `rec` for tag i; false when the record does not belong in the tag (its FOR
  // condition is false), unless `ignoreFor`.
  bool keyOf(int i, std::string_view rec, uint32_t recno, std::string& key, bool ignoreFor = false) const;

  // Evaluates a compiled expression on a record buffer.
  expr::Value eval(const expr::Expression& e, std::string_view rec, uint32_t recno) const;

 private:
  struct CompiledTag {
    expr::Expression key;
    std::optional<expr::Expression> cond;
    char type = 'C';
    int textLength = 0;  // character keys: length of the text before collation
    // A long text key (over 120 characters) keeps only the primary weights so that it fits the
    // 240-byte key limit; equal weights then stand in record order.
    bool weightsOnly = false;
    // The condition is "!DELETED()", the one every tag of the program carries: read straight
    // from the record's flag.
    bool liveOnly = false;
    // Text keys with DESCEND() parts: the key's parts, evaluated one by one so that the key can
    // hold the descending ones inverted, and where those lie in a blank record's key text (the
    // places a sought value is read the same way). Empty for every other key.
    std::vector<expr::Expression::KeyPart> parts;
    std::vector<std::pair<size_t, size_t>> blankSpans;
  };
  class RecordView;
  class FieldSchema;

  Table() = default;
  static std::shared_ptr<Table> openWith(const std::string& dbfPath, OpenMode mode, bool withIndex,
                                         std::string* indexProblem);
  void compileTags();
  // The text of a key with DESCEND() parts, and where its descending parts lie.
  void keyText(const CompiledTag& ct, const expr::Record& record, std::string& text,
               std::vector<std::pair<size_t, size_t>>& spans) const;
  CompiledTag compileTag(const std::string& key, const std::string& forExpr) const;
  bool keyOf(const CompiledTag& ct, std::string_view rec, uint32_t recno, std::string& key, bool ignoreFor = false) const;
  // The sorted keys of every record for each tag (one per key where `unique`), the records read once.
  std::vector<SortedKeys> gatherKeys(const std::vector<CompiledTag>& tags, const std::vector<bool>& unique);
  // Replaces the index file at `path` by the one `build` makes at the path it is given, and
  // opens it as this table's index; `structural` marks the table's header as having it.
  void replaceIndexFile(const std::string& path, const std::function<std::unique_ptr<Cdx>(const std::string&)>& build,
                        bool structural);
  static int keyLengthOf(const CompiledTag& ct);
  TagInfo tagInfoOf(const TagSpec& tagSpec, const CompiledTag& ct) const;
  uint32_t appendLocked(const std::string& rec, int standTag, IndexPos* pos);
  void undoAppendQuietly(uint32_t recno);
  uint32_t appendManyLocked(const std::string& records, uint32_t count);
  bool rewriteQuietly(uint32_t recno, const std::string& old);
  // write() and modify() once the record as it was (`old`) is read.
  void writeOver(uint32_t recno, const std::string& old, const std::string& rec);
  void forgetUniqueMaps();
  void removeKey(int i, const std::string& key, uint32_t recno);
  void insertKey(int i, const std::string& key, uint32_t recno, IndexPos* pos = nullptr);
  // Records of each key of a unique tag, ascending.
  using Holders = std::unordered_map<std::string, std::vector<uint32_t>>;
  Holders& uniqueHolders(int i);
  void requireExclusive(const char* what) const;
  void requireLocked(uint32_t recno) const;
  // The read session's lock and the record cache's stamp (see beginRead).
  void holdSession();
  void releaseSession();
  void syncSession();
  // After a failed save put back what it had written to the table once the index's write lock
  // was gone: the change counter goes up again, so that no other program keeps what it may have
  // read of the failed save meanwhile. Best effort, never throws.
  void announceQuietly();
  // A save failed after its keys were written to the index (its table write failed to reach the
  // disk, or was taken back): the index is left marked as half written, mended from the records
  // by the next lock of any copy, and the next start checks it through. Never throws.
  void keysOutOfStep() noexcept;
  // Shared index left half written by a copy that is gone (see Cdx::setMender).
  void mendIndex();
  // Within a save's index write lock, once its journal lock is taken: a journal of another
  // copy's save undone there may leave the index holding that save's keys (its pages went out
  // before it died): the index is made again from the records, where it lies.
  void mendAfterUndo();
  // Every tag made again from the records, written where the index lies (write lock held).
  void rebuildHeldIndex();
  // Shared, under the append lock: a journal beside the table is undone before the count an
  // append goes on from is read.
  void settleBeforeAppend();
  void settleHeld();
  bool flushTogether();
  void flushAll();
  // Shared, inside a save's index write lock: its writes to both files put on disk before the
  // lock goes (the save's journal is removed only then).
  void syncInsideSave();
  void holdUseMark();
  // The record locks let go inside a group, released at its end.
  void releaseGroupUnlocks() noexcept;

  std::unique_ptr<Dbf> dbf_;
  std::unique_ptr<Cdx> cdx_;
  std::unique_ptr<FieldSchema> schema_;
  // Shared opens with an index: this copy's slot of the table's mark of use (use_mark.h).
  std::unique_ptr<UseMark> use_;
  std::vector<CompiledTag> tags_;
  std::set<uint32_t> locked_;
  bool grouped_ = false;
  std::vector<uint32_t> groupUnlocks_;  // record locks let go inside a group, held until its end
  std::set<uint32_t> groupKept_;        // rows whose images the group's journal took at its start
  int headerLocks_ = 0;
  int readDepth_ = 0;
  bool sessionLocked_ = false;
  uint64_t sessionStamp_ = 0;
  uint64_t version_ = 0;
  uint64_t undoneMended_ = 0;  // Dbf::undone() as of the index's last mending
  // Unique tags keep one entry per key; when that record leaves the tag another record with the
  // same key must take its place. These maps know every record of each key without a scan.
  struct UniqueMap {
    bool built = false;
    uint64_t generation = 0;
    Holders holders;
  };
  std::map<int, UniqueMap> unique_;
  // Expressions compiled by compile(), by their text (a bounded number).
  static constexpr size_t kCompiledKept = 256;
  mutable std::map<std::string, expr::Expression, std::less<>> compiled_;
  // append's and write's buffers, kept for their capacity
  std::string keyScratch_;
  std::string oldScratch_;
  std::vector<std::pair<bool, std::string>> oldKeysScratch_;
  std::vector<std::pair<bool, std::string>> newKeysScratch_;
};

// One read session of one table for the length of a scope, its lock taken at once: for code that
// then walks the index itself (a cursor's step, a grid's fetch).
class ReadScope {
 public:
  explicit ReadScope(Table& table) : table_(table) { table_.beginRead(); }
  ~ReadScope() {
    try {
      table_.endRead();
    } catch (...) {
      // ending a read lock only releases it; the next lock reports what is wrong
    }
  }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  Table& table_;
};

// One user action's reads (a window opening, a grid fetching a page) as one read session of each
// table named (see Table::beginRead): one lock of each index and one look at each header for the
// whole action instead of one per record, each table locked when first read. Nests with every
// other session and with the cursors' own. Never hold one while waiting for the user: other
// programs' saves wait for it.
class ReadSession {
 public:
  explicit ReadSession(std::shared_ptr<Table> table);
  explicit ReadSession(std::vector<std::shared_ptr<Table>> tables);
  ~ReadSession();
  ReadSession(ReadSession&&) = default;
  ReadSession(const ReadSession&) = delete;
  ReadSession& operator=(const ReadSession&) = delete;

 private:
  std::vector<std::shared_ptr<Table>> tables_;
};

}  // namespace platform::db
