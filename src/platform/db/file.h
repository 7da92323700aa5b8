#pragma once
// A table or index file with positioned reads and writes and byte-range locks that other
// processes see (open-file-description locks on Linux). Every failure throws DbError naming
// the file; a short read or write is a failure, never a silent partial result.
#include <cstdint>
#include <string>

namespace platform::db {

class File {
 public:
  enum class Mode { ReadWrite, ReadOnly };
  enum class LockType { Shared, Exclusive };

  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;

  // Creates a new empty file; fails when it exists unless `truncate`.
  static File create(const std::string& path, bool truncate = false);
  // Removes the file at `path` (one that is not there is no failure). Counts as a write for the
  // crash points: a process ended there leaves the file in place.
  static void remove(const std::string& path);
  // Puts the folder that holds `path` on disk: a file made or removed there is made or removed
  // for good (its name, not only its bytes, survives a power cut).
  static void syncFolderOf(const std::string& path);
  // Puts on disk what any program wrote to the file at `path` (a copy that died may have left
  // writes the disk does not hold yet).
  static void syncPath(const std::string& path);
  // Gives the file at `from` the name `to`, replacing a file there unless `replace` is false
  // (then false when a file is there, or `from` is gone). Neither name is for good until the
  // folder is synced.
  static bool rename(const std::string& from, const std::string& to, bool replace = true);
  static File open(const std::string& path, Mode mode = Mode::ReadWrite);

  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  std::string name() const;  // file name without folder, for messages

  uint64_t size() const;
  void readExact(uint64_t offset, void* buf, size_t len) const;
  // Reads up to len bytes; returns how many were there (short only at end of file).
  size_t readSome(uint64_t offset, void* buf, size_t len) const;
  void writeExact(uint64_t offset, const void* buf, size_t len);
  void truncate(uint64_t size);
  // Makes the file at least `size` bytes long with its space allocated, so that later writes
  // below that size cannot fail for want of room (a full disk, a file-size limit): the failure
  // comes here, before anything was overwritten.
  void reserve(uint64_t size);
  // Puts what this object wrote on disk; nothing to do (no system call) when it wrote nothing
  // since the last sync.
  void sync();
  // Written to since the last sync (sync() would reach the disk).
  bool unsynced() const { return unsynced_; }
  // From now on sync() asks nothing of the system: for files whose contents need not outlive a
  // crash (see Table::setScratch).
  void forgoSyncs() { syncs_ = false; }
  void close();

  // Byte-range locks. tryLock returns false when another process holds a conflicting lock.
  bool tryLock(uint64_t offset, uint64_t len, LockType type);
  void lockWait(uint64_t offset, uint64_t len, LockType type);  // blocks until granted
  void unlock(uint64_t offset, uint64_t len);

  // Process-wide counts, for benchmarks and crash tests: syncs that reached the system, and
  // writes made (writeExact and truncate).
  static uint64_t syncCount();
  static uint64_t folderSyncCount();
  static uint64_t writeCount();
  // Crash points: the n-th write from now (1 = the next one) puts only the first half of its
  // bytes in its file (a truncation: none of its effect), then the process ends at once, as a
  // kill or a power cut in the middle of that write would leave the files. 0 switches it off.
  static void endProcessAtWrite(uint64_t n);
  // A failing disk: the n-th sync from now (1 = the next one) fails as an input/output error
  // would. 0 switches it off.
  static void failAtSync(uint64_t n);
  // The same for the n-th write (writeExact, truncate), which then changes nothing.
  static void failAtWrite(uint64_t n);

  // The record of everything this process does to files from now on, appended to the file at
  // `logPath` (shared by several processes: each record goes in one write): writes with their
  // bytes, size changes, syncs of files and folders, files made, renamed and removed, and the
  // notes of the caller (what it was told was saved). From it a test rebuilds every state a
  // power cut could leave on the disk. An empty path stops it.
  static void recordTo(const std::string& logPath);
  static void noteInRecord(const std::string& text);
  // A record: its kind (one byte), the path's length (4 bytes, little-endian) and the path, an
  // offset and a length (8 bytes each), then `length` bytes (a write's bytes, a rename's new
  // path, a note's text). Truncate and Reserve give the size as the offset.
  enum class Event : uint8_t { Write = 1, Truncate, Reserve, Sync, FolderSync, Create, Remove, Rename, Note };

 private:
  int fd_ = -1;
  std::string path_;
  bool unsynced_ = false;
  bool syncs_ = true;
};

}  // namespace platform::db
