#pragma once
// The rollback journal of one table file ("<BASE>.JNL" beside it): before a save overwrites
// records in place or moves the header's count, the old bytes and the old count go to the
// journal and reach the disk; the save's own writes follow, then their sync, then the journal
// is removed. A journal found by the next copy that has the table to itself is a save that did
// not finish: its old bytes and count are put back, so a save of many records is all or none
// whatever cut it (a kill, a power cut). The journal's name takes no part in the folder's
// table, note or document names.
#include <cstdint>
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

  // A save begins: the table's count, its file's size and identity before it. Nothing is
  // written yet.
  void begin(uint32_t count, uint64_t size, uint64_t identity, uint32_t headerLength, uint32_t recordLength);
  bool active() const { return active_; }
  // The bytes at `offset` of the table as they stand before the save changes them.
  void keep(uint64_t offset, std::string_view bytes);
  // Puts what was kept since the last call in the journal and syncs it (the first call creates
  // the file and writes the count). Every table write it protects comes after.
  void write();
  // The save is on disk (synced): the journal goes.
  void end();
  // The save failed and its table writes may have landed: the journal stays for the next start
  // (it is closed, not removed). Never throws.
  void abandon() noexcept;

  // What a rollback did.
  struct Rollback {
    bool found = false;      // a journal was there (even one that protected nothing)
    uint32_t restored = 0;   // records put back as they were
    uint32_t dropped = 0;    // records of the save that are no longer counted
    uint32_t count = 0;      // the table's count afterwards
  };
  // With the table to itself (`table` its file open for writing, with this header and record
  // length): applies the journal found beside it, syncs the table and removes the journal. A
  // journal written only in part (its sync never ended, so nothing it protects was written) or
  // belonging to another file of that name is removed without touching the table.
  static Rollback rollBack(const std::string& tablePath, File& table, uint32_t headerLength, uint32_t recordLength);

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
