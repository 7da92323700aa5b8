#pragma once
// One save of several tables: the changes one user action makes to several tables (a supply and
// its lot, an order with its rows and counter) are all on disk or none of them is, whatever cuts
// the action short (a kill, a power cut, a failed write).
//
// Every table of the group is held for the whole save, in one fixed order (by file name), so
// that two copies saving groups never wait for each other: its append lock, its index's write
// lock and its journal's lock. The locks are tried, all or none: a copy that cannot have them
// all lets go of those it took and tries again later, so a reader holding one table while it
// waits for another never waits for a group that waits for it. Then each table's journal is
// made and synced (each naming the group), their folder synced, then the group's record
// ("<id>.GRP" beside the tables, naming them) made and synced, and the folder synced again:
// only then is any table written. Each write puts the records' old images in its table's journal
// first (synced), as a save of one table does. At the commit every table is synced, then the
// group's record removed and its folder synced: that removal is the moment the action is saved.
// The journals go after it without a sync of their own: a journal whose group's record is gone
// belongs to a saved action and undoes nothing.
//
// A journal found with its writer gone, while its group's record stands, is undone as any
// journal is, by the next writer of its table or by the start with the folder to itself; that
// copy then undoes every other table of the group it can take at once (the ones held by a live
// copy are undone by their own next writer), marks their indexes for mending, and notes each
// table undone in the group's record, which goes with the last of them. A table of a standing
// group whose journal is missing is stopped as a damaged journal stops it.
//
// A group of one table is that table's save of several writes: its journal, no record.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::db {

class Table;

class GroupSave {
 public:
  // The tables the action writes (the same table twice, or a table open exclusive, counts
  // once or not at all: an exclusive open has its own journal for all it writes).
  explicit GroupSave(std::vector<std::shared_ptr<Table>> tables);
  // Not committed: every table goes back to what it was before the group began.
  ~GroupSave();
  GroupSave(const GroupSave&) = delete;
  GroupSave& operator=(const GroupSave&) = delete;

  // One try at every table's locks: false (none held) when another copy has one of them. True
  // once they are all held and the journals and the group's record are on disk. A failure to
  // write those throws, with every lock let go and nothing written to any table.
  bool tryBegin();
  bool begun() const { return begun_; }
  // Every table's writes on disk, then the group's record gone: the action is saved. A failure
  // before the record goes throws, and the destructor takes all of it back.
  void commit();

  // The path of a group's record, in the folder of `tablePath`.
  static std::string recordPath(const std::string& tablePath, uint32_t group);

 private:
  void letGo(bool committed) noexcept;
  void undo() noexcept;

  std::vector<std::shared_ptr<Table>> tables_;
  std::vector<Table*> held_;
  uint32_t id_ = 0;
  std::string record_;
  std::string recordBytes_;
  bool begun_ = false;
  bool committed_ = false;
};

// For the journal: whether the record of group `group` stands beside `tablePath`.
bool groupPending(const std::string& tablePath, uint32_t group);
// For the journal, once its table is undone and synced: the group's record notes it, and goes
// when every table of it is undone. Best effort (a record that cannot be noted stays, and the
// next journal of it found is undone again, which changes nothing).
void noteGroupTableUndone(const std::string& tablePath, uint32_t group) noexcept;
// For a copy that has just undone `tablePath`'s journal of `group`: every other table of the
// group whose locks it can take at once is undone too and its index marked for mending; a table
// whose journal is missing is stopped. Never throws.
void undoGroupElsewhere(const std::string& tablePath, uint32_t group) noexcept;

// With the folder to itself (no other copy has any of its tables open, every journal found undone
// or discarded): a group's record none of whose tables has a journal beside it any more names
// nothing left to undo (a reorganisation made those tables anew and dropped their journals), and
// goes; so does one never written whole. Returns how many went. Never throws.
size_t removeSpentGroupRecords(const std::string& folder) noexcept;

// For a copy opening a table shared whose header counts records its file does not hold, with a
// journal beside it: a save cut by a power cut (its count reached the disk, its records did
// not), undone here, with the rest of its group, when every lock of the table can be taken at
// once. True when the journal was applied. Never throws.
bool undoLeftSave(const std::string& tablePath) noexcept;

}  // namespace platform::db
