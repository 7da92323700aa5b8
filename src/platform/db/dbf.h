#pragma once
// A DBF table file: header, field descriptors, fixed-length records, the xBase lock scheme.
// Knows nothing of indexes or cursors (see table.h). Every failure throws DbError.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"
#include "platform/db/file.h"
#include "platform/db/journal.h"
#include "platform/text/codepage.h"

namespace platform::db {

enum class OpenMode { Shared, Exclusive };

struct FieldSpec {
  std::string name;  // up to 10 characters; stored upper case
  char type = 'C';   // C, N, D, L
  int length = 0;    // D is always 8 and L always 1
  int decimals = 0;
};

struct FieldInfo {
  std::string name;  // as stored (upper case)
  char type = 'C';
  uint8_t length = 0;
  uint8_t decimals = 0;
  uint32_t offset = 0;  // within the record, after the delete flag (first field at 1)
};

class Dbf {
 public:
  // Creates the file (version 0x03, today's date, no records, 0x1A end mark) and returns it
  // opened exclusive. Fails when the file exists. Validates the layout (names, types, widths,
  // up to 255 fields, record length within the format's limit).
  static std::unique_ptr<Dbf> create(const std::string& path, const std::vector<FieldSpec>& fields,
                                     text::CodePage cp = text::CodePage::Win1252, bool structuralIndex = false);
  // Opens an existing file. Exclusive fails with DbError::Kind::Locked while any other process
  // has it open; Shared fails the same way while another process holds it exclusive.
  // A damaged header or descriptor list throws DbError::Kind::Damaged.
  static std::unique_ptr<Dbf> open(const std::string& path, OpenMode mode);

  ~Dbf();

  OpenMode mode() const;
  const std::string& path() const;
  std::string name() const;  // file name for messages
  text::CodePage codePage() const;
  bool structuralIndex() const;
  void setStructuralIndex(bool on);  // header byte 28

  const std::vector<FieldInfo>& fields() const;
  // First field of that name, case-insensitive; -1 when none.
  int fieldIndex(std::string_view name) const;
  // The k-th (0-based) field of that name, for copying by name between layouts that repeat one.
  int fieldIndex(std::string_view name, int occurrence) const;
  size_t recordLength() const;  // including the delete flag
  size_t headerLength() const;

  // Record count from the header (re-read from the file in shared mode). Deleted records count.
  uint32_t recordCount();

  // How the file's length agrees with the count its header gives: the records counted, the whole
  // records the file holds after the header (more than counted when a count was lost), and the
  // bytes of a last record cut short (the end mark not included; 0 when none).
  struct Extent {
    uint32_t counted = 0;
    uint32_t whole = 0;
    uint32_t partialBytes = 0;
  };
  Extent extent();
  // Exclusive only: counts every whole record the file holds when its header counts fewer, so
  // that none of them is overwritten by an append or dropped by a reorganisation. Returns the
  // count in force afterwards.
  uint32_t countWholeRecords();
  // Exclusive only: cuts off whatever the file holds after the records its header counts (a
  // save that never finished), the end mark put back. Returns the whole records cut off.
  uint32_t cutUncounted();
  // What the exclusive open found of a save that never finished (its journal) and undid.
  const Journal::Rollback& rolledBack() const;
  // Records the header counted that the file never held, no longer counted: appends whose
  // count reached the disk and whose record did not, which the exclusive open found after an
  // end of a copy that was not clean, and took back (on disk). 0 when none.
  uint32_t unwrittenDropped() const;
  // Not empty: the table holds a save left half done whose journal cannot undo it; every write
  // is refused with this message (naming the table) until the table is reorganised.
  const std::string& refusal() const;
  // Another copy's save left unfinished, that a save of this object undid (see beginSave), is
  // told through Journal::tell; once. Never throws.
  void tellRecovered() noexcept;
  bool undoneUntold() const;
  // How many journals of other copies' saves this object has undone (to know an undoing since).
  uint64_t undone() const;
  // Shared: a journal lies beside the table that no save holds (its writer is gone): what the
  // files hold now includes half a save until a writer undoes it.
  bool hotJournal();
  // Exclusive: the journal of what the cache is about to write back, on disk now (the index
  // marks its update only after it).
  void journalPending();

  // One save of a shared open, all or none across a kill or a power cut: beginSave() takes the
  // journal's lock (waiting for another program's save to end) and notes the count and size;
  // keepRecord() each record the save overwrites, as it is before; writeJournal() puts that on
  // disk before the first write; endSave(), once the save's writes are synced, removes the
  // journal and lets the lock go. abandonSave() lets the lock go and leaves the journal (the save
  // failed part-way): the next save of any copy undoes it first. beginSave() undoes a journal it
  // finds, whose writer is gone, before anything else (a journal that cannot be undone while a
  // save was marked refuses it). Exclusive opens journal by themselves as their cache writes
  // back: these do nothing there.
  void beginSave();
  // The save of this table within one save of several tables (group_save.h): as beginSave, its
  // journal naming `group`. Until endGroupSave, endSave and abandonSave leave the journal and its
  // lock alone, so that every write of the group goes into the one journal. writeGroupJournal
  // then makes the journal with what was kept so far (keepRecord), not synced, its folder not
  // synced either; syncGroupJournal syncs it (the group syncs its folder once for all its
  // journals).
  void beginGroupSave(uint32_t group);
  void writeGroupJournal();
  void syncGroupJournal();
  // committed: the journal goes (`durably`: its folder synced); otherwise it stays, to be
  // undone. The journal's lock goes either way. Never throws.
  void endGroupSave(bool committed, bool durably) noexcept;
  // An undoing this copy did of its own failed group: nobody is told of it as of another's.
  void forgetRecovered() noexcept;
  void keepRecord(uint32_t recno, std::string_view old);
  void writeJournal();
  void endSave();
  void abandonSave() noexcept;

  // Raw record access; recno is 1-based. `buf` gets recordLength() bytes (flag first).
  void readRecord(uint32_t recno, std::string& buf);
  // Shared opens read every record from the file, but between these two calls: the caller holds
  // a lock that keeps other processes from writing the table (the index's read lock, which every
  // writer's index update excludes), and records are read through a cache of blocks, the count
  // from the header once. What the cache kept from before stays only when `stamp` is the one it
  // was kept under: the caller passes a value that changes whenever another process may have
  // written meanwhile (the index's change counter as this program saw it move). A record this
  // program holds locked is read from the file all the same. Exclusive opens: nothing to do.
  void beginCachedReads(uint64_t stamp);
  void endCachedReads();
  // Asks the memory for a record that is about to be read, when it is already cached here
  // (exclusive opens); a hint only, it reads nothing from the file.
  void prefetchRecord(uint32_t recno) const;
  // Writes a whole record. In shared mode the caller holds the record's lock.
  void writeRecord(uint32_t recno, std::string_view buf);
  // Appends a record and returns its number. In shared mode takes and releases the header lock
  // itself unless the caller already holds it.
  uint32_t appendRecord(std::string_view buf);
  // Before an append whose other half (index keys) is already made: afterwards appendRecord
  // cannot fail for an exclusive open (its room checked, its blocks cached). Nothing to do
  // shared, where the append's own write decides.
  void prepareAppend();
  // Takes back the last record, which this program appended (its index keys could not be
  // saved). Shared: under the append lock that covered the append.
  void undoAppend(uint32_t recno);
  // Several records back to back (`records` holds count * recordLength() bytes): one write of
  // them and one of the header that counts them, the header last. Returns the first's number.
  // Shared: the caller holds the append lock. A failure leaves none of them counted.
  uint32_t appendRecords(std::string_view records, uint32_t count);
  // Takes back the records from `first` on, all appended by this program (see undoAppend).
  void undoAppends(uint32_t first);
  std::string blankRecord() const;
  static bool isDeleted(std::string_view record) { return !record.empty() && record[0] == '*'; }
  static void setDeleted(std::string& record, bool on) { record[0] = on ? '*' : ' '; }

  // Field coding. Char values are converted to and from Windows-1252 as the table's code page
  // requires. putField throws DbError::Kind::TooWide (naming file and field) when the value does
  // not fit: a number with more integer digits than the width allows, a text longer than the
  // field (trailing blanks excepted); it never stores asterisks or cuts a value unseen.
  // Decimals beyond the field's are rounded half away from zero.
  expr::Value getField(std::string_view record, int index) const;
  // The same into `out`, whose text keeps its capacity: reading field after field allocates
  // nothing once it has grown.
  void getField(std::string_view record, int index, expr::Value& out) const;
  void putField(std::string& record, int index, const expr::Value& value) const;
  // Field bytes as stored (table code page), for copying between tables of one code page.
  std::string_view rawField(std::string_view record, int index) const;

  // The xBase lock scheme (structural-index tables): record n at 0x7FFFFFFE - n, header/append lock
  // at 0x7FFFFFFE, the file lock over every record byte and the header byte (0x77FFFFFF to
  // 0x7FFFFFFE), so it also keeps other processes from appending. The open itself holds byte
  // 0x7FFFFFFF (read lock when shared, write lock when exclusive). Locks belong to this object:
  // it never conflicts with itself, and record or header locks taken while it holds the file
  // lock stay held when the file lock is released. No-ops returning true when exclusive.
  bool lockRecord(uint32_t recno);
  void unlockRecord(uint32_t recno);
  // Locks records first to first + count - 1 in one call, all or none: false when another
  // process holds any of them.
  bool lockRecords(uint32_t first, uint32_t count);
  // Releases the locks of these records (those not held are passed over) in as few calls as
  // the locks this object keeps allow.
  void unlockRecords(const std::vector<uint32_t>& recnos);
  bool lockHeader();
  void unlockHeader();
  bool lockFile();
  void unlockFile();

  // Writes cached data and the header, then asks the system to put it on disk. Exclusive opens
  // keep written and appended records in memory until flush() or close(); shared opens write
  // through at once and read every record fresh from the file.
  void flush();
  // Shared: flush() has something to put on disk.
  bool unsynced() const;
  // Exclusive: what the file holds need not survive a crash (see Table::setScratch). Writes go
  // on without a journal and flush() without a sync; a journal in use is dropped.
  void setScratch();
  // Removes every record (exclusive only).
  void zap();
  // Keeps only the records whose number is in `keep` (ascending), in that order, and cuts the
  // file (exclusive only). Used by pack.
  void compact(const std::vector<uint32_t>& keep);
  // Writes what is cached (without waiting for the disk) and releases the file and its locks.
  // Throws when that write fails; the destructor closes too but has to swallow such an error.
  void close();

  struct Impl;

 private:
  explicit Dbf(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::db
