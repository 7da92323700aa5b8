#pragma once
// The mark of use of a table ("<BASE>.USO" beside it), kept outside the table and index formats
// that other programs read. Every copy of the program that opens the table shared holds a slot
// of it for as long as the table is open (a lock on the slot's byte, and the byte set in the
// file); a clean close clears the copy's own slot, and the last copy to close notes how the
// table and index files stand. So a slot left set (a copy killed or cut off by a power cut, even
// while others went on and closed cleanly), or files that no longer stand as noted (changed by
// another program, copied in from elsewhere), tell the next start with the table to itself that
// the table must be checked through; after a clean end that start can trust the index.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/file.h"

namespace platform::db {

class UseMark {
 public:
  // How a table's files stand: what a clean close notes and the next start compares.
  struct Stand {
    uint64_t tableSize = 0;
    uint32_t count = 0;
    uint64_t indexSize = 0;     // 0: no index file
    uint32_t indexCounter = 0;  // the index file's change counter
    bool operator==(const Stand&) const = default;
  };
  static Stand standOf(const std::string& tablePath, const std::string& indexPath);

  static std::string pathFor(const std::string& tablePath);

  // Takes a free slot, making the file when missing. When every slot is taken the file's flag
  // says the end is in doubt, and the copy holds none.
  static std::unique_ptr<UseMark> take(const std::string& tablePath);
  // Lets the slot go without clearing it, as a copy that was killed leaves it.
  ~UseMark();
  UseMark(const UseMark&) = delete;
  UseMark& operator=(const UseMark&) = delete;

  // The slot's mark on disk; called before the copy's first write (once: then nothing to do).
  void holdOnDisk();
  bool heldOnDisk() const { return onDisk_; }
  // A clean close: clears the slot; when no other copy holds one, notes how the files stand
  // (`stand` is asked for then, after every write of this copy is on disk).
  template <class F>
  void releaseClean(F stand) {
    if (clearOwn()) noteStand(stand());
    letGo();
  }

  // With the table to itself: whether its last end was clean (no slot left set, no flag, the
  // files as noted). A missing mark file is a table never opened by this program: not clean.
  static bool cleanEnd(const std::string& tablePath, const Stand& now);
  // The mark is there and says that a copy that had the table open never closed it (a slot left
  // set) or that the end is in doubt, whatever the files hold now: writes of this program may
  // have been lost that were never acknowledged. False for a table whose mark is missing (never
  // opened by this program, or brought from elsewhere).
  static bool endInDoubt(const std::string& tablePath);
  // With the table to itself, once it is checked: every slot clear, the files as they stand.
  // What it vouches for goes on disk first (the table and its index, whoever wrote them), then
  // the mark, then the folder when the mark file is new.
  static void markClean(const std::string& tablePath, const Stand& now);
  // The next start must check the table through (a save undone, a doubt). Best effort.
  static void markInDoubt(const std::string& tablePath) noexcept;

 private:
  UseMark() = default;
  bool clearOwn();  // true when this copy was the last
  void noteStand(const Stand& stand);
  void letGo() noexcept;

  File file_;
  int slot_ = 0;  // 0: none
  bool onDisk_ = false;
  bool made_ = false;  // this copy made the file: its name goes on disk with the slot
};

}  // namespace platform::db
