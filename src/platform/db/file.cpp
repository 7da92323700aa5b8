/*
 * Wraps a POSIX descriptor for positioned reads and writes, open-file-description byte-range locks
 * and syncs, turning every failure into a DbError named after the file. Process-wide counters
 * serve tests: each remove, rename, writeExact and truncate passes crashHere and writeFailsHere,
 * and each sync asked passes syncFailsHere, with targets set relative to the current counts. While
 * recordTo has a log open, each effect that succeeds is appended to it through record.
 */
#include "platform/db/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <mutex>

#include "platform/db/error.h"
#include "platform/files.h"

namespace platform::db {
namespace {

// Only the file name is shown; err is the failed call's errno or an injected EIO, and the kind is
// always Io.
[[noreturn]] void fail(const std::string& path, const std::string& what, int err) {
  const std::string name = std::filesystem::path(path).filename().string();
  throw DbError(DbError::Kind::Io, "Error al " + what + " el fichero " + name + ": " + platform::systemErrorText(err) + ".");
}

// A write past the process's file-size limit raises SIGXFSZ, whose default action ends the
// program with everything unsaved. Ignored, the write fails with EFBIG instead and reaches the
// user as any other failed write. A handler the program installed itself is left alone.
void ignoreFileSizeSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old {};
    // Only a default disposition is replaced, and call_once makes the check once per process, on
    // the first create or open.
    if (::sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
  });
}

// syncs and folderSyncs count syncs that succeeded; writes, writesAsked and syncsAsked count every
// call that reached a check; each target compared with them is off at 0.
std::atomic<uint64_t> syncs{0};
std::atomic<uint64_t> folderSyncs{0};
std::atomic<uint64_t> writes{0};
std::atomic<uint64_t> endAtWrite{0};
std::atomic<uint64_t> syncsAsked{0};
std::atomic<uint64_t> failSyncAt{0};
std::atomic<uint64_t> writesAsked{0};
std::atomic<uint64_t> failWriteAt{0};

// The record of file operations (File::recordTo). Off unless a test asks for it: one check of
// an int per operation.
std::mutex recordLock;
int recordFd = -1;

void put64le(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void record(File::Event kind, const std::string& path, uint64_t offset, const void* data, size_t len) {
  if (recordFd < 0) return;
  std::lock_guard<std::mutex> hold(recordLock);
  // Checked again under the lock, because recordTo may have closed the log since the unlocked
  // check.
  if (recordFd < 0) return;
  std::string out;
  out.reserve(1 + 4 + path.size() + 16 + len);
  out.push_back(static_cast<char>(kind));
  const uint32_t n = static_cast<uint32_t>(path.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  out += path;
  put64le(out, offset);
  put64le(out, len);
  if (len > 0) out.append(static_cast<const char*>(data), len);
  // One write of the whole record to a file opened for appending: records of several processes
  // never interleave.
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t w = ::write(recordFd, out.data() + done, out.size() - done);
    if (w < 0 && errno == EINTR) continue;
    // A failed or empty write of the log is dropped: recording never makes the traced operation
    // fail.
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
}

// An injected failure of the write being asked now.
bool writeFailsHere() {
  const uint64_t n = ++writesAsked;
  const uint64_t at = failWriteAt.load(std::memory_order_relaxed);
  // Example: with writesAsked at 5, failAtWrite(2) stores 7; the next call counts 6 and passes,
  // the one after counts 7 and fails.
  return at != 0 && n == at;
}

// An injected failure of the sync being asked now.
bool syncFailsHere() {
  const uint64_t n = ++syncsAsked;
  const uint64_t at = failSyncAt.load(std::memory_order_relaxed);
  return at != 0 && n == at;
}

// A crash point reached: half of the write, then the end a power cut would give.
bool crashHere() {
  // Each check advances writes, so writeCount also counts removes and renames; reserve passes
  // neither this check nor writeFailsHere.
  const uint64_t n = ++writes;
  const uint64_t at = endAtWrite.load(std::memory_order_relaxed);
  return at != 0 && n == at;
}

// SIGKILL cannot be caught, so no destructor or buffered write runs; _exit is reached only if
// raise returns.
[[noreturn]] void endNow() {
  ::raise(SIGKILL);
  ::_exit(137);
}

}  // namespace

uint64_t File::syncCount() { return syncs.load(); }
uint64_t File::folderSyncCount() { return folderSyncs.load(); }
uint64_t File::writeCount() { return writes.load(); }
void File::endProcessAtWrite(uint64_t n) { endAtWrite.store(n == 0 ? 0 : writes.load() + n); }
void File::failAtSync(uint64_t n) { failSyncAt.store(n == 0 ? 0 : syncsAsked.load() + n); }
void File::failAtWrite(uint64_t n) { failWriteAt.store(n == 0 ? 0 : writesAsked.load() + n); }

void File::recordTo(const std::string& logPath) {
  std::lock_guard<std::mutex> hold(recordLock);
  if (recordFd >= 0) ::close(recordFd);
  // O_APPEND puts each write at the end even with several processes on one log; a failed open
  // leaves recordFd at -1, so recording stays off.
  recordFd = logPath.empty() ? -1 : ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

void File::noteInRecord(const std::string& text) { record(Event::Note, std::string(), 0, text.data(), text.size()); }

void File::remove(const std::string& path) {
  if (crashHere()) endNow();
  if (writeFailsHere()) fail(path, "borrar", EIO);
  if (::unlink(path.c_str()) != 0) {
    if (errno != ENOENT) fail(path, "borrar", errno);
    return;
  }
  record(Event::Remove, path, 0, nullptr, 0);
}

bool File::rename(const std::string& from, const std::string& to, bool replace) {
  if (crashHere()) endNow();
  if (writeFailsHere()) fail(from, "renombrar", EIO);
  if (replace) {
    if (::rename(from.c_str(), to.c_str()) != 0) fail(from, "renombrar", errno);
  } else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST || errno == ENOENT) return false;
    fail(from, "renombrar", errno);
  }
  record(Event::Rename, from, 0, to.data(), to.size());
  return true;
}

void File::syncPath(const std::string& path) {
  if (syncFailsHere()) fail(path, "guardar", EIO);
  int fd;
  // A descriptor of its own is opened, so the file's data is synced even when this process never
  // wrote it; an interrupted open is retried.
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(path, "guardar", errno);
  const int rc = ::fdatasync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0) fail(path, "guardar", err);
  ++syncs;
  record(Event::Sync, path, 0, nullptr, 0);
}

void File::syncFolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  if (syncFailsHere()) fail(folder, "guardar", EIO);
  int fd;
  do fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(folder, "guardar", errno);
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  const int err = errno;
  ::close(fd);
  // A folder whose file system keeps no order of its own (some network shares) refuses the
  // request; its changes reach the server as they are made.
  if (rc != 0 && err != EINVAL && err != EROFS) fail(folder, "guardar", err);
  ++folderSyncs;
  record(Event::FolderSync, folder, 0, nullptr, 0);
}

File::~File() { close(); }

// The moved-from object keeps no descriptor, so its destructor closes nothing.
File::File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)), unsynced_(o.unsynced_) { o.fd_ = -1; }

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    unsynced_ = o.unsynced_;
    o.fd_ = -1;
  }
  return *this;
}

File File::create(const std::string& path, bool truncate) {
  ignoreFileSizeSignal();
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_EXCL);
  // Looked up before the open so the record can tell the truncation of an existing file from a
  // creation.
  const bool there = truncate && ::access(path.c_str(), F_OK) == 0;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) fail(path, "crear", errno);
  record(there ? Event::Truncate : Event::Create, path, 0, nullptr, 0);
  File f;
  f.fd_ = fd;
  f.path_ = path;
  return f;
}

File File::open(const std::string& path, Mode mode) {
  ignoreFileSizeSignal();
  int fd = ::open(path.c_str(), (mode == Mode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) fail(path, "abrir", errno);
  File f;
  f.fd_ = fd;
  f.path_ = path;
  return f;
}

std::string File::name() const { return std::filesystem::path(path_).filename().string(); }

uint64_t File::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) fail(path_, "leer", errno);
  return static_cast<uint64_t>(st.st_size);
}

size_t File::readSome(uint64_t offset, void* buf, size_t len) const {
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::pread(fd_, static_cast<char*>(buf) + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(path_, "leer", errno);
    }
    // A pread of 0 is the end of file: the short count goes back, and readExact turns it into
    // Damaged.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void File::readExact(uint64_t offset, void* buf, size_t len) const {
  if (readSome(offset, buf, len) != len)
    throw DbError(DbError::Kind::Damaged,
                  "El fichero " + name() + " está dañado o incompleto: termina antes de lo esperado.");
}

void File::writeExact(uint64_t offset, const void* buf, size_t len) {
  // Set first, so even a write that then fails or is cut short leaves sync() something to do.
  unsynced_ = true;
  if (crashHere()) {
    // The crash point writes half the bytes in one pwrite and records only them, then ends; a len
    // of 1 writes nothing.
    if (len / 2 > 0 && ::pwrite(fd_, buf, len / 2, static_cast<off_t>(offset)) >= 0)
      record(Event::Write, path_, offset, buf, len / 2);
    endNow();
  }
  if (writeFailsHere()) fail(path_, "escribir", EIO);
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::pwrite(fd_, static_cast<const char*>(buf) + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(path_, "escribir", errno);
    }
    // A write of zero bytes is taken as a full disk, so the loop cannot spin.
    if (n == 0) fail(path_, "escribir", ENOSPC);
    done += static_cast<size_t>(n);
  }
  record(Event::Write, path_, offset, buf, len);
}

void File::truncate(uint64_t size) {
  unsynced_ = true;
  if (crashHere()) endNow();
  if (writeFailsHere()) fail(path_, "escribir", EIO);
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail(path_, "escribir", errno);
  record(Event::Truncate, path_, size, nullptr, 0);
}

void File::reserve(uint64_t size) {
  const uint64_t now = this->size();
  if (size <= now) return;
  unsynced_ = true;
  // posix_fallocate writes the blocks itself where the file system cannot allocate them.
  int err = ::posix_fallocate(fd_, static_cast<off_t>(now), static_cast<off_t>(size - now));
  // posix_fallocate returns its error number rather than setting errno; an interrupted call is
  // retried once.
  if (err == EINTR) err = ::posix_fallocate(fd_, static_cast<off_t>(now), static_cast<off_t>(size - now));
  if (err != 0) {
    if (::ftruncate(fd_, static_cast<off_t>(now)) != 0) {
      // the report below is what matters; a longer file holds only unused pages
    }
    fail(path_, "escribir", err);
  }
  record(Event::Reserve, path_, size, nullptr, 0);
}

void File::sync() {
  // Nothing happens when nothing was written since the last success or syncs were forgone; only
  // syncs that get past this check are counted as asked.
  if (!unsynced_ || !syncs_) return;
  if (syncFailsHere()) fail(path_, "guardar", EIO);
  if (::fdatasync(fd_) != 0) fail(path_, "guardar", errno);
  ++syncs;
  // Cleared only after fdatasync succeeds, so a failed sync is tried again by the next call.
  unsynced_ = false;
  record(Event::Sync, path_, 0, nullptr, 0);
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {
bool setLock(int fd, int cmd, short type, uint64_t offset, uint64_t len, const std::string& path) {
  struct flock fl;
  // Zeroing leaves l_pid at 0, which the open-file-description lock commands require.
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(len);
  for (;;) {
    if (::fcntl(fd, cmd, &fl) == 0) return true;
    if (errno == EINTR) continue;
    // EAGAIN and EACCES both mean a conflicting lock is held; any other error throws.
    if (errno == EAGAIN || errno == EACCES) return false;
    fail(path, "bloquear", errno);
  }
}
}  // namespace

bool File::tryLock(uint64_t offset, uint64_t len, LockType type) {
  // F_OFD_SETLK does not wait. These locks belong to the open descriptor, so two File objects on
  // one path in one process conflict with each other.
  return setLock(fd_, F_OFD_SETLK, type == LockType::Shared ? F_RDLCK : F_WRLCK, offset, len, path_);
}

void File::lockWait(uint64_t offset, uint64_t len, LockType type) {
  setLock(fd_, F_OFD_SETLKW, type == LockType::Shared ? F_RDLCK : F_WRLCK, offset, len, path_);
}

void File::unlock(uint64_t offset, uint64_t len) { setLock(fd_, F_OFD_SETLK, F_UNLCK, offset, len, path_); }

}  // namespace platform::db
