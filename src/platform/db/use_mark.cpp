#include "platform/db/use_mark.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/db/error.h"
#include "platform/files.h"

namespace platform::db {

namespace fs = std::filesystem;

namespace {

// Byte 0: the flag of a doubt; bytes 1 to 255: one per slot (1 while a copy holds it); from byte
// 256 the stand noted at the last clean close, with its check sum. The slot locks lie on the
// slots' own bytes.
constexpr int kSlots = 255;
constexpr uint64_t kStandAt = 256;
constexpr size_t kStandSize = 24;
constexpr size_t kFileSize = kStandAt + kStandSize + 4;

uint32_t checksum(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 16777619u;
  }
  return h;
}

void put(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t get(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void encode(const UseMark::Stand& s, uint8_t* out) {
  put(out, s.tableSize, 8);
  put(out + 8, s.count, 4);
  put(out + 12, s.indexSize, 8);
  put(out + 20, s.indexCounter, 4);
  put(out + kStandSize, checksum(out, kStandSize), 4);
}

File openMark(const std::string& path, bool* made = nullptr) {
  std::error_code ec;
  if (fs::exists(path, ec)) return File::open(path);
  try {
    File f = File::create(path);
    if (made) *made = true;
    return f;
  } catch (const DbError&) {
    return File::open(path);  // another copy made it meanwhile
  }
}

}  // namespace

UseMark::Stand UseMark::standOf(const std::string& tablePath, const std::string& indexPath) {
  Stand s;
  std::error_code ec;
  s.tableSize = fs::file_size(tablePath, ec);
  if (ec) s.tableSize = 0;
  try {
    File t = File::open(tablePath, File::Mode::ReadOnly);
    uint8_t b[4] = {};
    if (t.readSome(4, b, 4) == 4) s.count = static_cast<uint32_t>(get(b, 4));
  } catch (const DbError&) {
  }
  if (!indexPath.empty() && fs::exists(indexPath, ec)) {
    s.indexSize = fs::file_size(indexPath, ec);
    try {
      File i = File::open(indexPath, File::Mode::ReadOnly);
      uint8_t b[4] = {};
      if (i.readSome(8, b, 4) == 4)
        s.indexCounter = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    } catch (const DbError&) {
    }
  }
  return s;
}

std::string UseMark::pathFor(const std::string& tablePath) {
  // Found whatever the case of its name, as the table and its index are (a folder copied by a
  // tool that changed the case of its names keeps its marks).
  fs::path p(tablePath);
  return platform::findFile(p.parent_path().empty() ? "." : p.parent_path().string(), p.stem().string() + ".USO");
}

std::unique_ptr<UseMark> UseMark::take(const std::string& tablePath) {
  std::unique_ptr<UseMark> m(new UseMark());
  m->file_ = openMark(pathFor(tablePath), &m->made_);
  // A copy closing as the last one holds every slot for a moment: try again a little.
  for (int round = 0; round < 20 && m->slot_ == 0; ++round) {
    if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int k = 1; k <= kSlots; ++k) {
      if (!m->file_.tryLock(static_cast<uint64_t>(k), 1, File::LockType::Exclusive)) continue;
      m->slot_ = k;
      break;
    }
  }
  const uint8_t one = 1;
  if (m->slot_ == 0) {
    m->file_.writeExact(0, &one, 1);  // no slot to hold: the end is in doubt
    return m;
  }
  uint8_t was = 0;
  if (m->file_.readSome(static_cast<uint64_t>(m->slot_), &was, 1) == 1 && was != 0)
    m->file_.writeExact(0, &one, 1);  // the copy that held it last never closed it
  m->file_.writeExact(static_cast<uint64_t>(m->slot_), &one, 1);
  return m;
}

UseMark::~UseMark() { letGo(); }

void UseMark::holdOnDisk() {
  if (onDisk_ || !file_.isOpen()) return;
  file_.sync();
  // A slot in a file whose name a power cut may take away says nothing to the next start.
  if (made_) File::syncFolderOf(file_.path());
  onDisk_ = true;
}

bool UseMark::clearOwn() {
  if (!file_.isOpen() || slot_ == 0) return false;
  const uint8_t zero = 0;
  file_.writeExact(static_cast<uint64_t>(slot_), &zero, 1);
  // The last copy: no other holds a slot.
  if (!file_.tryLock(1, kSlots, File::LockType::Exclusive)) return false;
  return true;
}

void UseMark::noteStand(const Stand& stand) {
  uint8_t b[kStandSize + 4];
  encode(stand, b);
  file_.writeExact(kStandAt, b, sizeof b);
}

void UseMark::letGo() noexcept {
  file_.close();  // its locks go with it
  slot_ = 0;
}

bool UseMark::cleanEnd(const std::string& tablePath, const Stand& now) {
  const std::string path = pathFor(tablePath);
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  uint8_t b[kFileSize] = {};
  try {
    File f = File::open(path, File::Mode::ReadOnly);
    if (f.readSome(0, b, sizeof b) != sizeof b) return false;
  } catch (const DbError&) {
    return false;
  }
  for (int k = 0; k <= kSlots; ++k)
    if (b[k] != 0) return false;
  uint8_t want[kStandSize + 4];
  encode(now, want);
  return std::memcmp(b + kStandAt, want, sizeof want) == 0;
}

bool UseMark::endInDoubt(const std::string& tablePath) {
  const std::string path = pathFor(tablePath);
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  uint8_t b[kSlots + 1] = {};
  try {
    File f = File::open(path, File::Mode::ReadOnly);
    f.readSome(0, b, sizeof b);  // a file cut short holds zeros past its end
  } catch (const DbError&) {
    return true;
  }
  for (uint8_t v : b)
    if (v != 0) return true;
  return false;
}

void UseMark::markClean(const std::string& tablePath, const Stand& now) {
  // The check that allows this mark read the files as the system holds them, which may include
  // writes of a copy that died and that the disk never got: those go on disk before the mark
  // says that the index agrees with the table.
  File::syncPath(tablePath);
  const fs::path p(tablePath);
  const std::string index = platform::findFile(p.parent_path().empty() ? "." : p.parent_path().string(), p.stem().string() + ".CDX");
  std::error_code ec;
  if (fs::exists(index, ec)) File::syncPath(index);
  uint8_t b[kFileSize] = {};
  encode(now, b + kStandAt);
  const std::string path = pathFor(tablePath);
  const bool fresh = !fs::exists(path, ec);
  File f = openMark(path);
  f.writeExact(0, b, sizeof b);
  f.truncate(sizeof b);
  f.sync();
  if (fresh) File::syncFolderOf(path);
}

void UseMark::markInDoubt(const std::string& tablePath) noexcept {
  try {
    File f = openMark(pathFor(tablePath));
    const uint8_t one = 1;
    f.writeExact(0, &one, 1);
    f.sync();
  } catch (...) {
    // the journal's notice has been given; the index is rebuilt from the records all the same
  }
}

}  // namespace platform::db
