#include "platform/db/journal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/db/error.h"
#include "platform/db/group_save.h"
#include "platform/files.h"

namespace platform::db {

namespace fs = std::filesystem;

namespace {

// The header: magic, the table's header and record lengths, its count and file size, the tie to
// its table (tieOf), the index's change counter when the journal was first written, the group
// of tables the save belongs to (0: none), the length of the segment written with it, then a
// check sum of all that. Journals of the earlier layout (kMagicV2: no group, 40 bytes) are still
// read, so that a save cut under the earlier program is undone by this one. A segment: magic,
// number of entries, payload length, the entries (offset, length, old bytes), a check sum of
// everything after the magic. A part not in place whole (the sync that
// would have finished it never ended) fails its sum. A journal that was refused keeps its bytes
// with the magic turned into kStopped, so that the refusal outlives whatever showed it.
constexpr char kMagic[4] = {'A', 'G', 'J', '3'};
constexpr char kMagicV2[4] = {'A', 'G', 'J', '2'};
constexpr char kStopped[4] = {'A', 'G', 'J', '!'};
constexpr char kSegment[4] = {'S', 'E', 'G', '1'};
constexpr size_t kHeaderSize = 44;
constexpr size_t kHeaderSizeV2 = 40;
constexpr uint8_t kEofMark = 0x1A;

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint32_t get32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
  return v;
}
uint64_t get64(const char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
  return v;
}

uint32_t checksum(const char* p, size_t n) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < n; ++i) {
    h ^= static_cast<uint8_t>(p[i]);
    h *= 16777619u;
  }
  return h;
}

// A journal's header as read, in either layout; whole when its magic and check sum hold.
struct Head {
  bool whole = false;
  size_t size = kHeaderSize;
  uint32_t counter = 0;
  uint32_t group = 0;
  uint32_t firstWrite = 0;
};

Head readHead(const char* p, size_t n) {
  Head h;
  if (n >= 4 && std::memcmp(p, kMagicV2, 4) == 0) h.size = kHeaderSizeV2;
  h.whole = n >= h.size && (std::memcmp(p, kMagic, 4) == 0 || std::memcmp(p, kMagicV2, 4) == 0) &&
            get32(p + h.size - 4) == checksum(p, h.size - 4);
  if (!h.whole) return h;
  h.counter = get32(p + 28);
  if (h.size == kHeaderSize) h.group = get32(p + 32);
  h.firstWrite = get32(p + h.size - 8);
  return h;
}

// Gone for good: removed, and the folder that named it synced.
void removeDurably(const std::string& path) {
  File::remove(path);
  File::syncFolderOf(path);
}

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

std::string indexOf(const std::string& tablePath) {
  const fs::path p(tablePath);
  return platform::findFile(p.parent_path().string(), p.stem().string() + ".CDX");
}

// The index's change counter as its file holds it (0 when there is no index to read): noted in
// the journal, under the index's write lock, before the save marks the index.
uint32_t indexCounterOf(const std::string& tablePath) {
  try {
    // A missing index fails the open as any unreadable one does: no stat of the path first.
    File f = File::open(indexOf(tablePath), File::Mode::ReadOnly);
    uint8_t b[4] = {};
    if (f.readSome(8, b, 4) != 4) return 0;
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  } catch (const DbError&) {
    return 0;
  }
}

// Something says the save of a journal that cannot be applied had begun writing the table: the
// index beside it carries the mark of an update being written (byte 490 of its first header,
// made only once the save's journal is synced) under a change counter newer than the one the
// journal noted. A mark under an older counter is an earlier save's, whose clearing never
// reached the disk (the index is not synced on every save): it says nothing of this one.
// Without a counter to compare (`noted` unknown), any mark keeps the doubt.
bool saveWasBeingWritten(const std::string& tablePath, bool known, uint32_t noted) {
  const std::string index = indexOf(tablePath);
  std::error_code ec;
  if (!fs::exists(index, ec)) return false;
  try {
    File f = File::open(index, File::Mode::ReadOnly);
    uint8_t b[4] = {};
    uint8_t mark = 0;
    if (f.readSome(490, &mark, 1) != 1 || mark != 0xA5) return false;
    if (!known) return true;
    if (f.readSome(8, b, 4) != 4) return true;
    const uint32_t counter = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    return static_cast<int32_t>(counter - noted) > 0;
  } catch (const DbError&) {
    return true;  // an index that cannot be read says nothing either way: the doubt stands
  }
}

// The journal beside a table under another spelling of its name ("t.jnl" for "T.JNL"), found as
// tables and indexes are found when this spelling is absent: what a tool that copied the folder
// changing the case of its names leaves. Empty when none.
std::string otherSpelling(const std::string& path) {
  const fs::path p(path);
  const std::string found =
      platform::findFile(p.parent_path().empty() ? std::string(".") : p.parent_path().string(), p.filename().string());
  return fs::path(found).filename() == p.filename() ? std::string() : found;
}

std::mutex noticeLock;
Journal::Notice& theNotice() {
  static Journal::Notice notice;
  return notice;
}

}  // namespace

uint32_t Journal::tieOf(const std::string& tablePath, const File& table, uint32_t headerLength) {
  std::string name = fs::path(tablePath).filename().string();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string fields(headerLength > 32 ? headerLength - 32 : 0, '\0');
  fields.resize(table.readSome(32, fields.data(), fields.size()));
  return checksum(name.data(), name.size()) ^ (checksum(fields.data(), fields.size()) * 31u);
}

void Journal::discard(const std::string& tablePath) {
  const std::string path = pathFor(tablePath);
  File::remove(path);
  for (std::string other = otherSpelling(path); !other.empty(); other = otherSpelling(path)) File::remove(other);
  File::syncFolderOf(path);
}

void Journal::adoptName(const std::string& tablePath) {
  const std::string path = pathFor(tablePath);
  std::error_code ec;
  if (fs::exists(path, ec)) return;
  const std::string other = otherSpelling(path);
  if (other.empty()) return;
  // Never over a journal of this program's: another copy may have adopted this one meanwhile,
  // undone it and begun a save of its own.
  if (File::rename(other, path, false)) File::syncFolderOf(path);
}

void Journal::stop(const std::string& tablePath) {
  const std::string path = pathFor(tablePath);
  std::error_code ec;
  if (fs::exists(path, ec)) return;
  try {
    File j = File::create(path, false);
    std::string bytes(kStopped, 4);
    bytes.resize(kHeaderSize, '\0');
    j.writeExact(0, bytes.data(), bytes.size());
    j.sync();
    File::syncFolderOf(path);
  } catch (const DbError&) {
    // made meanwhile by another copy that found the same: it stops the table all the same
  }
}

uint32_t Journal::groupOf(const std::string& tablePath) {
  try {
    File j = File::open(pathFor(tablePath), File::Mode::ReadOnly);
    char h[kHeaderSize];
    const Head head = readHead(h, j.readSome(0, h, kHeaderSize));
    return head.whole ? head.group : 0;
  } catch (const DbError&) {
    return 0;
  }
}

void Journal::setNotice(Notice notice) {
  std::lock_guard<std::mutex> hold(noticeLock);
  theNotice() = std::move(notice);
}

void Journal::tell(const std::string& table, const Rollback& what) noexcept {
  try {
    Notice notice;
    {
      std::lock_guard<std::mutex> hold(noticeLock);
      notice = theNotice();
    }
    if (notice) notice(table, what);
  } catch (...) {
    // telling is not saving: the table is whole either way
  }
}

std::string Journal::pathFor(const std::string& tablePath) {
  fs::path p(tablePath);
  return (p.parent_path() / (p.stem().string() + ".JNL")).string();
}

Journal::Journal(std::string tablePath) : tablePath_(std::move(tablePath)), path_(pathFor(tablePath_)) {}

Journal::~Journal() { file_.close(); }

void Journal::begin(uint32_t count, uint64_t size, uint32_t tie, uint32_t headerLength, uint32_t recordLength,
                    uint32_t group) {
  header_.clear();
  header_.append(kMagic, 4);
  put32(header_, headerLength);
  put32(header_, recordLength);
  put32(header_, count);
  put64(header_, size);
  put32(header_, tie);
  put32(header_, 0);
  put32(header_, group);
  put32(header_, 0);
  put32(header_, checksum(header_.data(), header_.size()));
  pending_.clear();
  pendingEntries_ = 0;
  written_ = 0;
  created_ = false;
  active_ = true;
}

void Journal::keep(uint64_t offset, std::string_view bytes) {
  put64(pending_, offset);
  put32(pending_, static_cast<uint32_t>(bytes.size()));
  pending_.append(bytes);
  ++pendingEntries_;
}

void Journal::sync() { file_.sync(); }

void Journal::write(bool syncFolder, bool syncFile) {
  if (!active_) return;
  if (created_ && pendingEntries_ == 0) return;
  std::string segment;
  if (pendingEntries_ > 0) {
    std::string body;
    put32(body, pendingEntries_);
    put32(body, static_cast<uint32_t>(pending_.size()));
    body += pending_;
    segment.append(kSegment, 4);
    segment += body;
    put32(segment, checksum(body.data(), body.size()));
  }
  std::string out;
  if (!created_) {
    // The header says how much the first write holds: a header in place without all of it is
    // a first write whose sync never ended. It notes the index's change counter too, taken
    // before this save marks the index (see saveWasBeingWritten).
    out = header_.substr(0, 28);
    put32(out, indexCounterOf(tablePath_));
    out += header_.substr(32, 4);
    put32(out, static_cast<uint32_t>(segment.size()));
    put32(out, checksum(out.data(), out.size()));
  }
  out += segment;
  const bool first = !created_;
  if (first) {
    // Never over a journal that is there: it is a save of another copy still to be undone,
    // and every writer undoes it before it gets here.
    try {
      file_ = File::create(path_, false);
    } catch (const DbError&) {
      std::error_code ec;
      if (!fs::exists(path_, ec)) throw;
      throw DbError(DbError::Kind::Locked, "La tabla " + fileNameOf(tablePath_) + " tiene el diario " + fileNameOf(path_) +
                                               " de un guardado de otro programa; no se ha guardado nada.");
    }
    created_ = true;
  }
  file_.writeExact(written_, out.data(), out.size());
  if (syncFile) file_.sync();
  // The journal's name must outlive a power cut as surely as its bytes, before the table is touched.
  if (first && syncFolder) File::syncFolderOf(path_);
  written_ += out.size();
  pending_.clear();
  pendingEntries_ = 0;
}

void Journal::end(bool durably) {
  if (!active_) return;
  active_ = false;
  pending_.clear();
  pendingEntries_ = 0;
  if (!created_) return;
  file_.close();
  created_ = false;
  // Gone for good before the save is acknowledged: a journal a power cut brought back would
  // undo this save, and every save of any copy after it.
  if (durably)
    removeDurably(path_);
  else
    File::remove(path_);
}

void Journal::abandon() noexcept {
  active_ = false;
  created_ = false;
  pending_.clear();
  pendingEntries_ = 0;
  file_.close();
}

Journal::Rollback Journal::rollBack(const std::string& tablePath, File& table, uint32_t headerLength, uint32_t recordLength,
                                    uint32_t tie) {
  Rollback r;
  const std::string path = pathFor(tablePath);
  std::error_code ec;
  if (!fs::exists(path, ec)) return r;
  r.found = true;
  std::string bytes;
  {
    File j = File::open(path, File::Mode::ReadOnly);
    // Bounded: a journal holds the old images of one save, never more than the table itself.
    const uint64_t size = std::min<uint64_t>(j.size(), table.size() + (uint64_t{1} << 20));
    bytes.resize(static_cast<size_t>(size));
    bytes.resize(j.readSome(0, bytes.data(), bytes.size()));
  }
  uint8_t b[4];
  table.readExact(4, b, 4);
  const uint32_t countNow = static_cast<uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
  r.count = countNow;
  const char* p = bytes.data();
  const std::string table_ = fileNameOf(tablePath);
  auto refuse = [&](const std::string& why) {
    r.refused = "La tabla " + table_ + " quedó con un guardado a medias que no se puede deshacer: su diario " +
                fileNameOf(path) + " " + why +
                ". No se guardará nada en ella hasta que se reorganicen los ficheros (reorganización de ficheros).";
    if (bytes.size() < 4 || std::memcmp(p, kStopped, 4) != 0) {
      try {
        File j = File::open(path);
        j.writeExact(0, kStopped, 4);
        j.sync();
      } catch (const DbError&) {
        // the journal as it was still fails its checks the same way while the doubt stands
      }
    }
    return r;
  };
  if (bytes.size() >= 4 && std::memcmp(p, kStopped, 4) == 0) return refuse("está dañado o no es suyo");
  // Made, but its first write never reached the disk (a power cut before its sync ended): the
  // save it was to protect never touched the table.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; })) {
    removeDurably(path);
    return r;
  }
  const Head head = readHead(p, bytes.size());
  const bool whole = head.whole;
  const bool theirs = whole && get32(p + 4) == headerLength && get32(p + 8) == recordLength && get32(p + 24) == tie;
  const uint32_t firstWrite = head.firstWrite;
  // The segments in place whole, in the order they were written.
  struct Entry {
    uint64_t offset;
    std::string_view bytes;
  };
  std::vector<std::vector<Entry>> segments;
  size_t at = head.size;
  while (theirs && at + 12 <= bytes.size() && std::memcmp(p + at, kSegment, 4) == 0) {
    const uint32_t n = get32(p + at + 4);
    const uint32_t len = get32(p + at + 8);
    if (at + 12 + len + 4 > bytes.size() || get32(p + at + 12 + len) != checksum(p + at + 4, 8 + size_t{len})) break;
    std::vector<Entry> entries;
    size_t e = at + 12;
    const size_t end = at + 12 + len;
    bool sound = true;
    for (uint32_t i = 0; i < n; ++i) {
      if (e + 12 > end) {
        sound = false;
        break;
      }
      const uint64_t off = get64(p + e);
      const uint32_t l = get32(p + e + 8);
      if (e + 12 + l > end || off < headerLength) {
        sound = false;
        break;
      }
      entries.push_back({off, std::string_view(p + e + 12, l)});
      e += 12 + l;
    }
    if (!sound) break;
    segments.push_back(std::move(entries));
    at = end + 4;
  }
  const bool firstWhole = firstWrite == 0 || (!segments.empty() && head.size + firstWrite <= at);
  if (!theirs || !firstWhole) {
    // Its own sync never ended, so the table never saw the save, unless the index says the save
    // was being written: then the journal was damaged or replaced after it, and half a save may
    // be live with nothing to undo it. Bytes past the count prove nothing: an append of another
    // copy, never acknowledged, leaves them as well.
    if (saveWasBeingWritten(tablePath, theirs, head.counter))
      return refuse(!whole ? "está incompleto o dañado" : !theirs ? "no es el de esta tabla" : "está incompleto");
    removeDurably(path);
    return r;
  }
  const uint32_t group = head.group;
  if (group != 0 && !groupPending(tablePath, group)) {
    // The group's record went once every table of it was on disk: that was its commit, and
    // this journal is what was left of it to remove. Nothing to undo.
    File::remove(path);
    return r;
  }
  const uint32_t count = get32(p + 12);
  const uint64_t size = get64(p + 16);
  // Latest first: what an earlier segment kept is older and has the last word. Only records
  // that differ count as put back: a save refused before its write reached the table (a full
  // disk) leaves a journal whose images are all still in place, and that is no undone save.
  std::set<uint64_t> records;
  std::string current;
  for (auto s = segments.rbegin(); s != segments.rend(); ++s)
    for (const Entry& e : *s) {
      current.resize(e.bytes.size());
      current.resize(table.readSome(e.offset, current.data(), current.size()));
      if (current == e.bytes) continue;
      table.writeExact(e.offset, e.bytes.data(), e.bytes.size());
      if (e.offset >= headerLength && recordLength > 0) {
        const uint64_t first = (e.offset - headerLength) / recordLength;
        const uint64_t last = (e.offset + std::max<size_t>(e.bytes.size(), 1) - 1 - headerLength) / recordLength;
        for (uint64_t k = first; k <= last; ++k) records.insert(k);
      }
    }
  r.restored = static_cast<uint32_t>(records.size());
  if (countNow != count) {
    uint8_t c[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count >> 16),
                    static_cast<uint8_t>(count >> 24)};
    table.writeExact(4, c, 4);
  }
  r.dropped = countNow > count ? countNow - count : 0;
  // What the save appended goes; the end mark where it was comes back.
  const uint64_t dataEnd = headerLength + uint64_t{count} * recordLength;
  if (table.size() > size) table.truncate(size);
  if (size == dataEnd + 1) {
    const uint8_t eof = kEofMark;
    table.writeExact(dataEnd, &eof, 1);
  }
  r.count = count;
  // The table as it was is on disk before the journal that brings it back goes.
  table.sync();
  if (group != 0) {
    r.group = group;
    noteGroupTableUndone(tablePath, group);
  }
  removeDurably(path);
  return r;
}

}  // namespace platform::db
