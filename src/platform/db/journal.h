#pragma once
// The rollback journal of one table file ("<BASE>.JNL" beside it): before a save overwrites
// records in place or moves the header's count, the old bytes and the old count go to the
// journal and reach the disk; the save's own writes follow, then their sync, then the journal
// is removed. A journal whose writer is gone (found by a copy that holds the table's save lock,
// or has the table to itself) is a save that did not finish: its old bytes and count are put
// back before anything else is written to the table, so a save of many records is all or none
// whatever cut it (a kill, a power cut, a failed write), and no copy ever writes past it. The
// journal names its table by file name and field layout, not by where the file lies on its
// disk: a folder copied elsewhere keeps it. The folder is synced after the journal is made and
// after it goes. The journal's name takes no part in the folder's table, note or document names.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/file.h"

namespace platform::db {

class Journal {
 public:
  static std::string pathFor(const std::string& tablePath);

  explicit Journal(std::string tablePath);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // What ties a journal to its table: the table's file name and the field layout in its
  // header (`table` open, with this header length).
  static uint32_t tieOf(const std::string& tablePath, const File& table, uint32_t headerLength);

  // A save begins: the table's count and its file's size before it. Nothing is written yet.
  // `group`, when not 0, is the one save of several tables this journal is part of
  // (group_save.h): the journal then undoes its table only while that group's record stands.
  void begin(uint32_t count, uint64_t size, uint32_t tie, uint32_t headerLength, uint32_t recordLength,
             uint32_t group = 0);
  bool active() const { return active_; }
  // The bytes at `offset` of the table as they stand before the save changes them.
  void keep(uint64_t offset, std::string_view bytes);
  // Puts what was kept since the last call in the journal and syncs it (the first call creates
  // the file, never over one that is there, writes the count and syncs the folder). Every table
  // write it protects comes after.
  // `syncFolder` false: the caller syncs the folder itself before any table write (a group makes
  // several journals and its record, then syncs their folder once). `syncFile` false: the caller
  // calls sync() before any table write (a group writes all its journals, then syncs them).
  void write(bool syncFolder = true, bool syncFile = true);
  void sync();
  // The save is on disk (synced): the journal goes, for good (the folder synced). `durably`
  // false: a group's journal, whose removal need not outlive a cut (the group's record is gone
  // first, and a journal naming a gone group undoes nothing).
  void end(bool durably = true);
  // The save failed and its table writes may have landed: the journal stays for the next start
  // (it is closed, not removed). Never throws.
  void abandon() noexcept;

  // What a rollback did.
  struct Rollback {
    bool found = false;      // a journal was there (even one that protected nothing)
    uint32_t restored = 0;   // records put back as they were
    uint32_t dropped = 0;    // records of the save that are no longer counted
    uint32_t count = 0;      // the table's count afterwards
    // Not empty: the journal cannot be applied (cut, damaged, another table's) while something
    // says its save had begun writing the table; nothing may be written to the table until it
    // is reorganised. Says so, naming the table. The journal stays.
    std::string refused;
    // The journal was part of a group (group_save.h) whose record still stood: the other tables
    // of that group are to be undone too.
    uint32_t group = 0;
  };
  // With the table's save lock or the table to itself (`table` its file open for writing, with
  // this header and record length and `tie`): applies the journal found beside it, syncs the
  // table and removes the journal. A journal that cannot be applied is removed without touching
  // the table when nothing it protects can have been written (its first write never reached the
  // disk, or its own sync never ended and the index carries no mark of this save being
  // written); otherwise it stays and `refused` says why.
  static Rollback rollBack(const std::string& tablePath, File& table, uint32_t headerLength, uint32_t recordLength,
                           uint32_t tie);
  // The table file was made anew whole (a reorganisation): whatever journal lies beside it
  // belongs to the file it replaced, whatever the case of its name.
  static void discard(const std::string& tablePath);
  // A journal beside the table whose name differs from pathFor's in case only (a folder copied
  // by a tool that changed the case of its names) takes pathFor's name, so that every copy finds
  // it where it looks. Never over a journal that has that name.
  static void adoptName(const std::string& tablePath);
  // A journal that must be there is not (a group's record names it): the table is stopped as
  // by a damaged journal, with one that refuses every write until the reorganisation.
  static void stop(const std::string& tablePath);
  // The group (0: none) the journal beside the table belongs to, when it is there and whole.
  static uint32_t groupOf(const std::string& tablePath);

  // Who tells the user that a save another copy left unfinished was undone (the program sets
  // it once; unset, nobody is told). Called outside every lock, once for each undoing.
  using Notice = std::function<void(const std::string& table, const Rollback& what)>;
  static void setNotice(Notice notice);
  static void tell(const std::string& table, const Rollback& what) noexcept;

 private:
  std::string tablePath_;
  std::string path_;
  File file_;
  bool active_ = false;
  bool created_ = false;
  uint64_t written_ = 0;    // bytes of the journal file in place
  std::string pending_;     // a segment being gathered: entries only
  uint32_t pendingEntries_ = 0;
  std::string header_;
};

}  // namespace platform::db
