#include "platform/db/dbf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <ctime>
#include <filesystem>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/strings.h"
#include "platform/db/arena.h"
#include "platform/db/bytes.h"
#include "platform/db/error.h"
#include "platform/db/group_save.h"
#include "platform/db/use_mark.h"
#include "platform/text/rounding.h"

namespace platform::db {
namespace {

// Lock layout. Every open holds the byte just above the xBase lock area: shared opens read-lock it,
// exclusive opens write-lock it, so the two kinds of open exclude each other between processes
// without touching any byte another xBase program uses.
constexpr uint64_t kOpenModeByte = 0x7FFFFFFF;
// Header/append lock, and record n at kHeaderByte - n.
constexpr uint64_t kHeaderByte = 0x7FFFFFFE;
// Record locks exist for records 1..kMaxLockable. The file lock spans all of their bytes and
// the header byte as well (0x77FFFFFF..0x7FFFFFFE): the record part matches the range other
// engines take for a file lock, and including the header byte keeps other processes from
// appending while we hold the whole table.
constexpr uint32_t kMaxLockable = 0x07FFFFFF;
constexpr uint64_t kFileLockStart = kHeaderByte - kMaxLockable;
constexpr uint64_t kFileLockLength = uint64_t{kMaxLockable} + 1;
// Locks live above 2 GB - 1; the data must stay below them.
constexpr uint64_t kMaxFileSize = kFileLockStart;
// Above every byte of the xBase scheme: held by the one save of any program that is using the
// table's journal (see Dbf::beginSave).
constexpr uint64_t kJournalByte = 0x80000000;

constexpr size_t kBlockSize = 64 * 1024;
constexpr size_t kMaxBlocks = 256;  // 16 MB of cached records per exclusive table
// Shared opens read blocks of one memory page (records read in key order lie scattered over the
// file, and on a network folder every byte crosses the wire), up to 16 MB per table as exclusive
// ones; when that is full the less recently used half goes at once, so that a table larger than
// that read in key order keeps what it read last instead of starting again with every block.
constexpr size_t kSharedBlockSize = 4 * 1024;
constexpr size_t kMaxSharedBlocks = 4096;

constexpr uint8_t kEofMark = 0x1A;
constexpr uint8_t kFieldsEnd = 0x0D;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

[[noreturn]] void damaged(const std::string& name, const std::string& why) {
  throw DbError(DbError::Kind::Damaged, "El fichero " + name + " está dañado: " + why + ".");
}

[[noreturn]] void usage(const std::string& message) { throw DbError(DbError::Kind::Usage, message); }

using core::upperAscii;

// A field name upper-cased into 16 bytes, so that looking a name up compares two words per
// field. Names longer than that match no field (stored names have at most 11 characters).
using PackedName = std::array<uint64_t, 2>;

// ASCII a-z to upper case in all eight bytes of a word at once; other bytes stay.
uint64_t upperWord(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101ULL;
  const uint64_t low7 = w & (0x7F * ones);
  const uint64_t atLeastA = low7 + (0x80 - 'a') * ones;      // high bit: (byte & 7F) >= 'a'
  const uint64_t aboveZ = low7 + (0x80 - 'z' - 1) * ones;    // high bit: (byte & 7F) > 'z'
  const uint64_t lower = atLeastA & ~aboveZ & ~w & (0x80 * ones);
  return w - (lower >> 2);  // 0x80 >> 2 = 0x20, the case bit
}

bool packName(std::string_view name, PackedName& out) {
  if (name.size() > 16) return false;
  char b[16] = {};
  std::memcpy(b, name.data(), name.size());
  std::memcpy(out.data(), b, 16);
  out[0] = upperWord(out[0]);
  out[1] = upperWord(out[1]);
  return true;
}

// The format stores the last-update year as year % 100. Shared appends stamp the header every
// time, so the calendar conversion is done once a second.
void stampToday(uint8_t* ymd) {
  thread_local std::time_t last = -1;
  thread_local uint8_t stamp[3];
  const std::time_t now = std::time(nullptr);
  if (now != last) {
    std::tm tm{};
    localtime_r(&now, &tm);
    stamp[0] = static_cast<uint8_t>((tm.tm_year + 1900) % 100);
    stamp[1] = static_cast<uint8_t>(tm.tm_mon + 1);
    stamp[2] = static_cast<uint8_t>(tm.tm_mday);
    last = now;
  }
  std::memcpy(ymd, stamp, 3);
}

// `value` rounded half away from zero to `decimals` places, as fixed text ("-0" written as
// "0"). A value already written in that many places or fewer (the usual case: amounts typed or
// computed in cents) is its own shortest text padded with zeros, as long as the double is
// finer than the last place; anything else takes the general rounding.
std::to_chars_result fixedText(double value, int decimals, char* first, char* last) {
  // Below these, one unit in the last place of the double is finer than 10^-decimals.
  static constexpr double kExact[] = {4e15, 4e14, 4e13, 4e12, 4e11, 4e10, 4e9, 4e8,
                                      4e7,  4e6,  4e5,  4e4,  4e3,  4e2,  4e1, 4};
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (value == 0) value = 0;
  // (the general rounding stops at 15 places)
  if (decimals >= 0 && decimals <= 15 && std::fabs(value) < kExact[decimals]) {
    // Quickest: a whole number of units of the last place that divides back to the value is
    // the value's own decimal text, written digit by digit.
    const double units = std::nearbyint(value * kPow10[decimals]);
    if (units / kPow10[decimals] == value && last - first >= 24) {
      const bool negative = units < 0;
      uint64_t n = static_cast<uint64_t>(negative ? -units : units);
      char digits[20];
      int len = 0;
      do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
      } while (n || len <= decimals);  // at least one digit before the point
      char* out = first;
      if (negative) *out++ = '-';
      for (int i = len; i-- > 0;) {
        *out++ = digits[i];
        if (i == decimals && decimals > 0) *out++ = '.';
      }
      return {out, std::errc()};
    }
    std::to_chars_result r = std::to_chars(first, last, value, std::chars_format::fixed);
    if (r.ec == std::errc()) {
      const char* dot = std::find(first, r.ptr, '.');
      const int places = dot == r.ptr ? 0 : static_cast<int>(r.ptr - dot - 1);
      if (places <= decimals && last - r.ptr > decimals + 1) {
        if (decimals > 0 && places == 0) *r.ptr++ = '.';
        for (int i = places; i < decimals; ++i) *r.ptr++ = '0';
        return r;
      }
    }
  }
  double v = text::roundHalfAway(value, decimals);
  if (v == 0) v = 0;  // no "-0.00"
  return std::to_chars(first, last, v, std::chars_format::fixed, decimals);
}

const char* typeName(char type) {
  switch (type) {
    case 'C': return "carácter";
    case 'N': return "numérico";
    case 'D': return "fecha";
    case 'L': return "lógico";
  }
  return "desconocido";
}

const char* valueTypeName(expr::Type t) {
  switch (t) {
    case expr::Type::Char: return "texto";
    case expr::Type::Num: return "número";
    case expr::Type::Date: return "fecha";
    case expr::Type::Logical: return "lógico";
    case expr::Type::Nil: return "vacío";
  }
  return "desconocido";
}

bool validName(const std::string& upper) {
  if (upper.empty() || upper.size() > 10) return false;
  if (!(upper[0] == '_' || (upper[0] >= 'A' && upper[0] <= 'Z'))) return false;
  for (char c : upper)
    if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Version bytes of the xBase family that share this header and descriptor layout
// (with or without memo or SQL flags). Anything else is not a table we can read.
bool knownVersion(uint8_t v) {
  switch (v) {
    case 0x03: case 0x30: case 0x31: case 0x32: case 0x43: case 0x63:
    case 0x83: case 0x8B: case 0xCB: case 0xF5: case 0xFB:
      return true;
  }
  return false;
}

// Byte 29. Only the two OEM/ANSI pages the program uses are distinguished; an unmarked file is
// taken as Windows text, and code page 437 as 850 (they agree on every Spanish letter).
text::CodePage codePageOfMark(uint8_t mark) {
  return (mark == 0x02 || mark == 0x01) ? text::CodePage::Dos850 : text::CodePage::Win1252;
}

}  // namespace

struct Dbf::Impl {
  File file;
  std::string path;
  std::string name;
  OpenMode mode = OpenMode::Exclusive;
  text::CodePage cp = text::CodePage::Win1252;
  uint8_t header[32] = {};  // as on disk, so bytes we do not interpret survive our rewrites
  std::vector<FieldInfo> fields;
  std::vector<PackedName> packedNames;  // of fields, same order
  size_t headerLength = 0;
  size_t recordLength = 0;
  uint32_t count = 0;  // exclusive: authoritative; shared: last value read from the header

  // Exclusive mode: write-back cache of the record area in fixed blocks. The header on disk
  // is rewritten only after the records it counts have been written. Block memory comes from
  // an arena (see arena.h): reads in key order jump from block to block.
  Arena arena;
  struct GiveBack {
    Arena* arena;
    size_t size;
    void operator()(char* p) const { arena->release(p, size); }
  };
  struct Block {
    std::unique_ptr<char, GiveBack> data{nullptr, GiveBack{nullptr, 0}};
    size_t dirtyLo = 0, dirtyHi = 0;  // bytes not yet written, within the block
    size_t filled = 0;                // bytes the file held when read (the rest is zeros)
    uint64_t lastUse = 0;
  };
  size_t blockSize = kBlockSize;
  size_t maxBlocks = kMaxBlocks;
  std::unordered_map<uint64_t, Block> blocks;
  std::vector<Block*> byNo;  // the same blocks by number: reads in key order jump between them
  uint64_t useClock = 0;
  uint64_t hotNo = UINT64_MAX;
  Block* hot = nullptr;
  bool headerDirty = false;  // exclusive: count/date/end mark to write
  bool touched = false;      // shared: records written, date to refresh

  // Shared opens: the blocks above serve reads only between beginCachedReads and
  // endCachedReads, while the caller's lock proves them fresh (see dbf.h); the count is read
  // from the header once in that time. The stamp is the caller's proof of the blocks held.
  bool cachedReads = false;
  bool countRead = false;
  bool countStamped = false;  // the count was read under the cache's stamp
  uint64_t cacheStamp = 0;
  bool stamped = false;
  uint64_t sizeSeen = 0;  // shared: the file held at least this many bytes when its blocks were read
  // Exclusive: the file is no longer than this (only this object writes it), so a block of the
  // cache that starts there has nothing to read.
  uint64_t sizeBound = UINT64_MAX;

  std::string appendBuffer;  // shared appends: record and end mark, kept for its capacity

  // The rollback journal (journal.h). Exclusive opens journal what their write-back is about to
  // overwrite; shared opens journal one save at a time (beginSave). A file this object created
  // has nothing to protect until it is closed.
  std::unique_ptr<Journal> journal;
  bool journaled = true;
  uint32_t tie = 0;                     // Journal::tieOf this file
  std::string refusal;                  // see Dbf::refusal
  bool untold = false;                  // `recovered` is a shared save's undoing not yet told
  uint64_t undoings = 0;                // journals undone that put anything back
  uint32_t diskCount = 0;               // exclusive: the count the header on disk gives
  std::vector<uint32_t> changed;        // exclusive: records on disk overwritten in the cache, not yet journaled
  std::unordered_set<uint32_t> kept;    // exclusive: records whose old image the journal holds
  bool saveLocked = false;              // shared: this object holds the journal's lock
  bool grouped = false;                 // shared: the save is one table's of a group (beginGroupSave)
  Journal::Rollback recovered;
  uint32_t unwritten = 0;               // see Dbf::unwrittenDropped

  // Shared mode: the locks this object holds (OFD locks do not nest or count).
  bool fileLocked = false;
  bool headerLocked = false;
  std::set<uint32_t> recordLocks;
  // `count` was read from the file while this object held the append or file lock, and only
  // this object's appends have changed it since: an append under that lock needs no new read.
  bool countLocked = false;

  bool shared() const { return mode == OpenMode::Shared; }

  // These checks run on every record and field read: their messages are built out of line.
  [[noreturn, gnu::noinline, gnu::cold]] void closedError() const { usage("El fichero " + name + " está cerrado."); }
  [[noreturn, gnu::noinline, gnu::cold]] void noFieldError(int index) const {
    usage("El fichero " + name + " no tiene el campo número " + std::to_string(index + 1) + ".");
  }
  [[noreturn, gnu::noinline, gnu::cold]] void recordSizeError(size_t size) const {
    usage("Registro de " + std::to_string(size) + " bytes para el fichero " + name + ", que los tiene de " +
          std::to_string(recordLength) + ".");
  }
  [[noreturn, gnu::noinline, gnu::cold]] void noRecordError(uint32_t recno) const {
    usage("El registro " + std::to_string(recno) + " no existe en el fichero " + name + " (tiene " +
          std::to_string(count) + ").");
  }

  void checkOpen() const {
    if (!file.isOpen()) closedError();
  }

  // --- header -------------------------------------------------------------------------------

  uint32_t readCount() {
    uint8_t b[4];
    file.readExact(4, b, 4);
    count = get32(b);
    countLocked = headerLocked || fileLocked;
    return count;
  }

  // The count an append under the append lock goes on from.
  uint32_t countForAppend() { return countLocked && (headerLocked || fileLocked) ? count : readCount(); }

  // Date and record count (bytes 1-7); the rest of the header never changes after creation.
  void writeCountAndDate() {
    stampToday(header + 1);
    put32(header + 4, count);
    file.writeExact(1, header + 1, 7);
    diskCount = count;
  }

  // --- journal --------------------------------------------------------------------------------

  Journal& theJournal() {
    if (!journal) journal = std::make_unique<Journal>(path);
    return *journal;
  }

  // Exclusive: before the cache writes anything to the file, the old images of the records it
  // overwrites and the count on disk are in the journal, on disk.
  void keepBeforeWrite() {
    if (!journaled || shared()) return;
    refuseIfStopped();
    Journal& j = theJournal();
    if (!j.active())
      j.begin(diskCount, file.size(), tie, static_cast<uint32_t>(headerLength), static_cast<uint32_t>(recordLength));
    if (!changed.empty()) {
      std::sort(changed.begin(), changed.end());
      changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
      // The old images are read from the file in runs of nearby records, one read per run.
      constexpr uint64_t kWindow = 256 * 1024;
      std::string run;
      for (size_t i = 0; i < changed.size();) {
        const uint64_t from = uint64_t{changed[i] - 1} * recordLength;
        size_t k = i;
        while (k + 1 < changed.size() && uint64_t{changed[k + 1]} * recordLength - from <= kWindow) ++k;
        const uint64_t to = uint64_t{changed[k]} * recordLength;
        run.resize(static_cast<size_t>(to - from));
        const size_t got = file.readSome(headerLength + from, run.data(), run.size());
        for (size_t m = i; m <= k; ++m) {
          const uint64_t at = uint64_t{changed[m] - 1} * recordLength - from;
          if (at + recordLength > got) continue;  // beyond the file's end: nothing to keep
          j.keep(headerLength + from + at, std::string_view(run).substr(static_cast<size_t>(at), recordLength));
          kept.insert(changed[m]);
        }
        i = k + 1;
      }
      changed.clear();
    }
    j.write();
  }

  void refuseIfStopped() const {
    if (!refusal.empty()) throw DbError(DbError::Kind::Damaged, refusal);
  }

  // A shared save's lock on the journal, taken once (false: nothing to take, the file is this
  // copy's alone or the lock is held already).
  bool takeSaveLock() {
    checkOpen();
    if (!shared() || saveLocked) return false;
    file.lockWait(kJournalByte, 1, File::LockType::Exclusive);
    saveLocked = true;
    return true;
  }

  // A group's journal made part-way, before anything of the table was written under it, goes.
  void dropUnusedJournal() noexcept {
    try {
      if (journal) journal->end();
    } catch (...) {
      // one left names a group whose record never stood, and undoes nothing
    }
  }

  // Under the save lock: a dead copy's save undone, then this save's journal begun from the table
  // as it now is.
  void beginJournal(uint32_t group) {
    uint8_t lengths[4];
    put16(lengths, static_cast<uint32_t>(headerLength));
    put16(lengths + 2, static_cast<uint32_t>(recordLength));
    undoHotJournal(lengths);
    const uint32_t n = readCount();
    theJournal().begin(n, file.size(), tie, static_cast<uint32_t>(headerLength), static_cast<uint32_t>(recordLength),
                       group);
  }

  // Holding the save lock (or the file to ourselves): a journal found beside the table is a save
  // whose writer is gone, undone here before anything is written.
  void undoHotJournal(const uint8_t* lengths) {
    refuseIfStopped();
    Journal::Rollback back = Journal::rollBack(path, file, get16(lengths), get16(lengths + 2), tie);
    if (!back.found) return;
    // A group's journal: the other tables of the group go back too.
    if (back.group != 0) undoGroupElsewhere(path, back.group);
    if (!back.refused.empty()) {
      refusal = back.refused;
      recovered = back;
      refuseIfStopped();
    }
    if (back.restored == 0 && back.dropped == 0) return;
    // Whoever undid it, the index may hold keys of the save: the next start checks it through.
    UseMark::markInDoubt(path);
    ++undoings;
    recovered = back;
    untold = shared();
    if (shared()) {
      dropCache();
      countRead = false;
    }
  }

  // Exclusive: a record of the file overwritten in the cache.
  void noteChanged(uint32_t recno) {
    if (journaled && recno <= diskCount && !kept.count(recno)) changed.push_back(recno);
  }

  // Exclusive: what the journal protects is on disk (synced).
  void endJournal() {
    if (journal && journal->active()) journal->end();
    kept.clear();
  }

  // Shared: the file ends at `end` with its end mark (after an append that did not happen).
  // Quietly: it tidies a failure that is being reported anyway.
  void restoreEnd(uint64_t end) {
    try {
      file.truncate(end);
      uint8_t eof = kEofMark;
      file.writeExact(end, &eof, 1);
    } catch (...) {
      // a longer file is still read right: the header's count decides
    }
  }

  void writeEndMark() {
    uint8_t eof = kEofMark;
    const uint64_t at = headerLength + uint64_t{count} * recordLength;
    file.writeExact(at, &eof, 1);
    sizeBound = std::max(sizeBound, at + 1);
  }

  void checkRoomFor(uint32_t records) const {
    uint64_t size = headerLength + uint64_t{records} * recordLength + 1;
    if (size >= kMaxFileSize || records > kMaxLockable)
      throw DbError(DbError::Kind::Io,
                    "El fichero " + name + " ha llegado al tamaño máximo de una tabla; no admite más registros.");
  }

  // --- exclusive block cache ----------------------------------------------------------------

  Block* cached(uint64_t no) const { return no < byNo.size() ? byNo[no] : nullptr; }

  Block& block(uint64_t no) {
    if (no == hotNo) return *hot;
    if (Block* b = cached(no)) {
      b->lastUse = ++useClock;
      hotNo = no;
      hot = b;
      return *b;
    }
    auto it = blocks.find(no);
    if (it == blocks.end()) {
      if (blocks.size() >= maxBlocks) {
        if (shared())
          evictOlderHalf();  // nothing in it to write
        else
          evictOne();
      }
      Block b;
      b.data = std::unique_ptr<char, GiveBack>(static_cast<char*>(arena.allocate(blockSize)), GiveBack{&arena, blockSize});
      const uint64_t at = headerLength + no * blockSize;
      const size_t got = !shared() && at >= sizeBound ? 0 : file.readSome(at, b.data.get(), blockSize);
      std::memset(b.data.get() + got, 0, blockSize - got);
      b.filled = got;
      sizeSeen = std::max(sizeSeen, headerLength + no * blockSize + got);
      it = blocks.emplace(no, std::move(b)).first;
    }
    it->second.lastUse = ++useClock;
    if (no >= byNo.size()) byNo.resize(no + 1, nullptr);
    byNo[no] = &it->second;
    hotNo = no;
    hot = &it->second;
    return *hot;
  }

  void writeBlock(uint64_t no, Block& b) {
    if (b.dirtyHi <= b.dirtyLo) return;
    const uint64_t at = headerLength + no * blockSize + b.dirtyLo;
    file.writeExact(at, b.data.get() + b.dirtyLo, b.dirtyHi - b.dirtyLo);
    sizeBound = std::max(sizeBound, at + (b.dirtyHi - b.dirtyLo));
    b.dirtyLo = b.dirtyHi = 0;
  }

  void evictOne() {
    auto victim = blocks.begin();
    for (auto it = blocks.begin(); it != blocks.end(); ++it)
      if (it->second.lastUse < victim->second.lastUse) victim = it;
    if (victim->second.dirtyHi > victim->second.dirtyLo) keepBeforeWrite();
    writeBlock(victim->first, victim->second);
    if (victim->first == hotNo) {
      hotNo = UINT64_MAX;
      hot = nullptr;
    }
    byNo[victim->first] = nullptr;
    blocks.erase(victim);
  }

  // Shared: the blocks used longest ago, half of them, in one pass.
  void evictOlderHalf() {
    std::vector<uint64_t> uses;
    uses.reserve(blocks.size());
    for (const auto& [no, b] : blocks) uses.push_back(b.lastUse);
    auto middle = uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 2);
    std::nth_element(uses.begin(), middle, uses.end());
    const uint64_t keepFrom = *middle;
    for (auto it = blocks.begin(); it != blocks.end();) {
      if (it->second.lastUse < keepFrom) {
        if (it->first == hotNo) {
          hotNo = UINT64_MAX;
          hot = nullptr;
        }
        byNo[it->first] = nullptr;
        it = blocks.erase(it);
      } else {
        ++it;
      }
    }
  }

  void dropCache() {
    sizeSeen = 0;
    blocks.clear();
    byNo.clear();
    hotNo = UINT64_MAX;
    hot = nullptr;
  }

  void cacheRead(uint64_t pos, char* out, size_t len) {
    while (len > 0) {
      uint64_t no = pos / blockSize;
      size_t in = static_cast<size_t>(pos % blockSize);
      size_t n = std::min(len, blockSize - in);
      std::memcpy(out, block(no).data.get() + in, n);
      pos += n;
      out += n;
      len -= n;
    }
  }

  void cacheWrite(uint64_t pos, const char* src, size_t len) {
    while (len > 0) {
      uint64_t no = pos / blockSize;
      size_t in = static_cast<size_t>(pos % blockSize);
      size_t n = std::min(len, blockSize - in);
      Block& b = block(no);
      std::memcpy(b.data.get() + in, src, n);
      if (b.dirtyHi <= b.dirtyLo) {
        b.dirtyLo = in;
        b.dirtyHi = in + n;
      } else {
        b.dirtyLo = std::min(b.dirtyLo, in);
        b.dirtyHi = std::max(b.dirtyHi, in + n);
      }
      pos += n;
      src += n;
      len -= n;
    }
  }

  // Shared: the bytes from the blocks that hold them, read when missing; false when the file
  // did not hold them all when read (the caller reads the file, which reports what is wrong).
  bool cachedRead(uint64_t pos, char* out, size_t len) {
    while (len > 0) {
      const uint64_t no = pos / blockSize;
      const size_t in = static_cast<size_t>(pos % blockSize);
      const size_t n = std::min(len, blockSize - in);
      const Block& b = block(no);
      if (in + n > b.filled) return false;
      std::memcpy(out, b.data.get() + in, n);
      pos += n;
      out += n;
      len -= n;
    }
    return true;
  }

  // Shared: what this program wrote to the file goes into the blocks that hold those bytes, so
  // that they stay the file's.
  void patchCached(uint64_t pos, const char* src, size_t len) {
    while (len > 0) {
      const uint64_t no = pos / blockSize;
      const size_t in = static_cast<size_t>(pos % blockSize);
      const size_t n = std::min(len, blockSize - in);
      if (Block* b = cached(no)) {
        std::memcpy(b->data.get() + in, src, n);
        if (in <= b->filled) b->filled = std::max(b->filled, in + n);
        sizeSeen = std::max(sizeSeen, headerLength + no * blockSize + b->filled);
      }
      pos += n;
      src += n;
      len -= n;
    }
  }

  // Records first, in file order, then the end mark and the header that counts them.
  void writeBack() {
    std::vector<uint64_t> dirty;
    for (auto& [no, b] : blocks)
      if (b.dirtyHi > b.dirtyLo) dirty.push_back(no);
    if (dirty.empty() && !headerDirty) return;
    keepBeforeWrite();
    std::sort(dirty.begin(), dirty.end());
    for (uint64_t no : dirty) writeBlock(no, blocks.at(no));
    if (headerDirty) {
      writeEndMark();
      writeCountAndDate();
      headerDirty = false;
    }
  }

  // --- locks --------------------------------------------------------------------------------

  static uint64_t recordByte(uint32_t recno) { return kHeaderByte - recno; }

  // Releases the file lock but keeps the single-byte locks taken under it: unlocking the gaps
  // between them, never the bytes themselves, so no other process can slip in meanwhile.
  void releaseFileLockKeepingOthers() {
    std::vector<uint64_t> keep;
    for (uint32_t r : recordLocks) keep.push_back(recordByte(r));
    if (headerLocked) keep.push_back(kHeaderByte);
    std::sort(keep.begin(), keep.end());
    uint64_t cur = kFileLockStart;
    for (uint64_t b : keep) {
      if (b > cur) file.unlock(cur, b - cur);
      cur = b + 1;
    }
    uint64_t end = kFileLockStart + kFileLockLength;
    if (cur < end) file.unlock(cur, end - cur);
  }

  // Appends wait a moment for another process's append to finish, but not for ever.
  void acquireHeaderForAppend() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto pause = std::chrono::microseconds(200);
    while (!file.tryLock(kHeaderByte, 1, File::LockType::Exclusive)) {
      if (std::chrono::steady_clock::now() >= deadline)
        throw DbError(DbError::Kind::Locked,
                      "El fichero " + name + " está bloqueado por otro usuario; no se puede añadir el registro.");
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
  }

  // --- field access helpers -----------------------------------------------------------------

  const FieldInfo& field(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= fields.size()) noFieldError(index);
    return fields[static_cast<size_t>(index)];
  }

  void checkRecordSize(size_t size) const {
    if (size != recordLength) recordSizeError(size);
  }

  void checkRecno(uint32_t recno) {
    if (recno >= 1 && recno <= count) return;
    if (shared() && recno > count && readCount() >= recno) return;
    noRecordError(recno);
  }
};

namespace {

// With the file to ourselves, its journal dealt with, after a copy of the program ended without
// closing the table: the records from `whole` on are appends whose count reached the disk and
// whose records did not (one write each, one sync after both, and a power cut between), so
// never acknowledged. The count goes back to `whole`, on disk.
void cutBack(Dbf::Impl& d, uint32_t whole) {
  d.unwritten += d.count - whole;
  d.count = whole;
  put32(d.header + 4, d.count);
  d.file.writeExact(4, d.header + 4, 4);
  const uint64_t end = d.headerLength + uint64_t{whole} * d.recordLength;
  d.file.truncate(end);
  const uint8_t eof = kEofMark;
  d.file.writeExact(end, &eof, 1);
  d.file.sync();
  // Its index may hold keys of the records that never were: the next start checks it through.
  UseMark::markInDoubt(d.path);
}

// The same for appends that reached the disk out of order: a record of zeros among the last
// ones counted (but for the end mark that stood there) is the gap of an append whose bytes never
// landed while a later one's did, and no sync came after it (a sync of the file would have put
// it on disk), so neither it nor any append after it was acknowledged. Only the last records
// can be such appends: those of the copies that were saving when the power went.
void cutBackGaps(Dbf::Impl& d) {
  constexpr uint32_t kLast = 1024;
  const uint32_t from = d.count > kLast ? d.count - kLast : 0;  // records before it stay
  if (d.count == from || d.recordLength == 0) return;
  std::string tail(size_t{d.count - from} * d.recordLength, '\0');
  tail.resize(d.file.readSome(d.headerLength + uint64_t{from} * d.recordLength, tail.data(), tail.size()));
  for (uint32_t k = 0; (k + 1) * d.recordLength <= tail.size(); ++k) {
    const char* rec = tail.data() + size_t{k} * d.recordLength;
    // The gap may begin with the end mark that stood there before the appends.
    const bool gap = (rec[0] == 0 || static_cast<uint8_t>(rec[0]) == kEofMark) &&
                     std::all_of(rec + 1, rec + d.recordLength, [](char c) { return c == 0; });
    if (gap) {
      cutBack(d, from + k);
      return;
    }
  }
}

// Reads and checks the header and field descriptors. Everything that would make a later read
// go wrong is refused here as damage, so the rest of the code can trust the layout.
void readLayout(Dbf::Impl& d) {
  const std::string& name = d.name;
  // Header first, size after: another process appending meanwhile only makes the file longer
  // than the count we read, never shorter.
  if (d.file.readSome(0, d.header, 32) < 32) damaged(name, "la cabecera está incompleta");
  const uint64_t size = d.file.size();
  if (!knownVersion(d.header[0])) damaged(name, "no tiene el formato de una tabla");

  d.headerLength = get16(d.header + 8);
  d.recordLength = get16(d.header + 10);
  d.count = get32(d.header + 4);
  d.cp = codePageOfMark(d.header[29]);
  if (d.headerLength < 32 + 1) damaged(name, "la longitud de la cabecera no es válida");
  if (size < d.headerLength) damaged(name, "la cabecera está incompleta");

  std::vector<uint8_t> desc(d.headerLength - 32);
  d.file.readExact(32, desc.data(), desc.size());
  size_t pos = 0;
  uint32_t offset = 1;
  for (;;) {
    if (pos < desc.size() && desc[pos] == kFieldsEnd) break;
    if (pos + 32 > desc.size()) damaged(name, "falta el final de la lista de campos");
    const uint8_t* f = desc.data() + pos;
    size_t nameLen = 0;
    while (nameLen < 11 && f[nameLen] != 0) ++nameLen;
    std::string fname(reinterpret_cast<const char*>(f), nameLen);
    while (!fname.empty() && fname.back() == ' ') fname.pop_back();
    if (fname.empty()) damaged(name, "el campo número " + std::to_string(d.fields.size() + 1) + " no tiene nombre");

    FieldInfo fl;
    fl.name = upperAscii(fname);
    fl.type = static_cast<char>(f[11]);
    fl.length = f[16];
    fl.decimals = f[17];
    const std::string where = "el campo " + fl.name;
    switch (fl.type) {
      case 'C':
        if (fl.decimals != 0) damaged(name, where + " es un texto más largo de lo admitido");
        if (fl.length == 0) damaged(name, where + " tiene longitud cero");
        break;
      case 'F':  // floating numbers are stored as N fields are
        fl.type = 'N';
        [[fallthrough]];
      case 'N':
        if (fl.length == 0 || fl.length > 20) damaged(name, where + " tiene una longitud numérica no válida");
        if (fl.decimals != 0 && fl.decimals >= fl.length) damaged(name, where + " tiene más decimales que cifras");
        break;
      case 'D':
        if (fl.length != 8) damaged(name, where + " de fecha no mide 8");
        fl.decimals = 0;
        break;
      case 'L':
        if (fl.length != 1) damaged(name, where + " lógico no mide 1");
        fl.decimals = 0;
        break;
      case 'M':
      case 'G':
      case 'B':
      case 'P':
      case 'V':
      case 'Y':
      case 'T':
      case 'I':
      case 'W':
      case 'Q':
      case '@':
      case '+':
      case 'O': {
        // A sound field of another xBase program's kind: the file is not damaged, this program
        // only does not keep such a field.
        static const std::map<char, const char*> kinds = {
            {'M', "memo"}, {'G', "general"}, {'B', "binario"}, {'P', "imagen"}, {'V', "texto variable"},
            {'Y', "monetario"}, {'T', "fecha y hora"}, {'I', "entero"}, {'W', "blob"}, {'Q', "binario variable"},
            {'@', "marca de tiempo"}, {'+', "autoincremento"}, {'O', "doble"}};
        throw DbError(DbError::Kind::Layout, "La tabla " + name + " tiene el campo " + fl.name + " de tipo " +
                                                 std::string(1, fl.type) + " (" + kinds.at(fl.type) +
                                                 "), que este programa no guarda.");
      }
      default: {
        unsigned t = f[11];
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", t);
        std::string shown = (t >= 0x20 && t < 0x7F) ? std::string(1, static_cast<char>(t)) : std::string(hex);
        damaged(name, where + " es de un tipo desconocido (" + shown + ")");
      }
    }
    // The displacement at bytes 12-15 is not trusted: some writers put a memory address there.
    fl.offset = offset;
    offset += fl.length;
    if (offset > d.recordLength) damaged(name, "los campos no caben en la longitud de registro");
    d.fields.push_back(std::move(fl));
    PackedName packed{};
    packName(d.fields.back().name, packed);
    d.packedNames.push_back(packed);
    pos += 32;
  }
  if (d.fields.empty()) damaged(name, "no tiene campos");
  // Alone after a copy of the program left the table without closing it, a count past the data
  // is an append cut by a power cut; after clean ends, or in a file this program never opened,
  // it is damage.
  const bool endInDoubt = !d.shared() && d.refusal.empty() && UseMark::endInDoubt(d.path);
  if (d.headerLength + uint64_t{d.count} * d.recordLength > size) {
    if (!endInDoubt)
      damaged(name, "tiene menos datos de los que indica su cabecera (" + std::to_string(d.count) + " registros)");
    cutBack(d, static_cast<uint32_t>((size - d.headerLength) / d.recordLength));
  }
  if (endInDoubt) cutBackGaps(d);
}

}  // namespace

// --- creating and opening ------------------------------------------------------------------

Dbf::Dbf(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Dbf::~Dbf() {
  // Errors here cannot reach anyone; callers that care call close() themselves.
  try {
    close();
  } catch (...) {
  }
}

std::unique_ptr<Dbf> Dbf::create(const std::string& path, const std::vector<FieldSpec>& specs, text::CodePage cp,
                                 bool structuralIndex) {
  const std::string name = fileName(path);
  auto bad = [&](const std::string& why) { usage("No se puede crear el fichero " + name + ": " + why + "."); };
  if (specs.empty()) bad("no tiene campos");
  if (specs.size() > 255) bad("tiene más de 255 campos");

  auto d = std::make_unique<Impl>();
  d->path = path;
  d->name = name;
  d->mode = OpenMode::Exclusive;
  d->cp = cp;
  uint32_t offset = 1;
  for (const FieldSpec& s : specs) {
    FieldInfo f;
    f.name = upperAscii(s.name);
    f.type = s.type;
    if (!validName(f.name)) bad("el nombre de campo \"" + s.name + "\" no es válido");
    const std::string where = "el campo " + f.name;
    int len = s.length, dec = s.decimals;
    switch (s.type) {
      case 'C':
        if (len < 1 || len > 254) bad(where + " debe medir entre 1 y 254");
        if (dec != 0) bad(where + " no admite decimales");
        break;
      case 'N':
        if (len < 1 || len > 20) bad(where + " debe medir entre 1 y 20");
        if (dec < 0 || (dec > 0 && dec >= len)) bad(where + " tiene demasiados decimales para su longitud");
        break;
      case 'D':
        if (len != 0 && len != 8) bad(where + " de fecha debe medir 8");
        len = 8;
        dec = 0;
        break;
      case 'L':
        if (len != 0 && len != 1) bad(where + " lógico debe medir 1");
        len = 1;
        dec = 0;
        break;
      default: bad(where + " es de un tipo no admitido");
    }
    f.length = static_cast<uint8_t>(len);
    f.decimals = static_cast<uint8_t>(dec);
    f.offset = offset;
    offset += f.length;
    d->fields.push_back(std::move(f));
    PackedName packed{};
    packName(d->fields.back().name, packed);
    d->packedNames.push_back(packed);
  }
  if (offset > 0xFFFF) bad("el registro es demasiado largo");
  d->recordLength = offset;
  d->headerLength = 32 + 32 * d->fields.size() + 1;

  std::string bytes(d->headerLength + 1, '\0');
  uint8_t* h = reinterpret_cast<uint8_t*>(bytes.data());
  h[0] = 0x03;
  stampToday(h + 1);
  put32(h + 4, 0);
  put16(h + 8, static_cast<uint32_t>(d->headerLength));
  put16(h + 10, static_cast<uint32_t>(d->recordLength));
  h[28] = structuralIndex ? 0x01 : 0x00;
  h[29] = static_cast<uint8_t>(cp);
  for (size_t i = 0; i < d->fields.size(); ++i) {
    const FieldInfo& f = d->fields[i];
    uint8_t* p = h + 32 + 32 * i;
    std::memcpy(p, f.name.data(), f.name.size());
    p[11] = static_cast<uint8_t>(f.type);
    put32(p + 12, f.offset);
    p[16] = f.length;
    p[17] = f.decimals;
  }
  h[d->headerLength - 1] = kFieldsEnd;
  h[d->headerLength] = kEofMark;
  std::memcpy(d->header, h, 32);

  d->file = File::create(path);
  try {
    if (!d->file.tryLock(kOpenModeByte, 1, File::LockType::Exclusive))
      throw DbError(DbError::Kind::Locked, "El fichero " + name + " está en uso por otro usuario.");
    d->file.writeExact(0, bytes.data(), bytes.size());
    d->tie = Journal::tieOf(path, d->file, static_cast<uint32_t>(d->headerLength));
  } catch (...) {
    d->file.close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw;
  }
  // Nothing of a new file is worth a journal: a failure leaves it incomplete, never wrong.
  d->journaled = false;
  d->sizeBound = bytes.size();
  return std::unique_ptr<Dbf>(new Dbf(std::move(d)));
}

std::unique_ptr<Dbf> Dbf::open(const std::string& path, OpenMode mode) {
  auto d = std::make_unique<Impl>();
  d->path = path;
  d->name = fileName(path);
  d->mode = mode;
  d->file = File::open(path);
  bool shared = mode == OpenMode::Shared;
  if (shared) {
    d->blockSize = kSharedBlockSize;
    d->maxBlocks = kMaxSharedBlocks;
  }
  if (!d->file.tryLock(kOpenModeByte, 1, shared ? File::LockType::Shared : File::LockType::Exclusive))
    throw DbError(DbError::Kind::Locked, shared ? "El fichero " + d->name + " está abierto en exclusiva por otro usuario."
                                                : "El fichero " + d->name + " está en uso por otro usuario.");
  // Before anyone looks for the journal: one left under another case of its name is found.
  Journal::adoptName(path);
  uint8_t lengths[4];
  if (d->file.readSome(8, lengths, 4) == 4) {
    d->tie = Journal::tieOf(path, d->file, get16(lengths));
    // With the file to ourselves, a journal beside it is a save that never finished: it is
    // undone before anything reads the records. One that cannot be undone leaves the table to
    // be read, never written.
    if (!shared) {
      try {
        d->undoHotJournal(lengths);
      } catch (const DbError&) {
        if (d->refusal.empty()) throw;
      }
    } else {
      // A live copy writes an append's records before its count; a count past the data with a
      // journal beside it is a save a power cut took part of (its writes wait for one sync at
      // its end), not damage: it is undone before the layout is judged.
      uint8_t count[4];
      const uint64_t headerLength = get16(lengths), recordLength = get16(lengths + 2);
      std::error_code ec;
      if (d->file.readSome(4, count, 4) == 4 &&
          headerLength + uint64_t{get32(count)} * recordLength > d->file.size() &&
          std::filesystem::exists(Journal::pathFor(path), ec))
        undoLeftSave(path);
    }
  }
  readLayout(*d);
  d->diskCount = d->count;
  if (!shared) d->sizeBound = d->file.size();
  return std::unique_ptr<Dbf>(new Dbf(std::move(d)));
}

// --- layout --------------------------------------------------------------------------------

OpenMode Dbf::mode() const { return impl_->mode; }
const std::string& Dbf::path() const { return impl_->path; }
std::string Dbf::name() const { return impl_->name; }
text::CodePage Dbf::codePage() const { return impl_->cp; }
bool Dbf::structuralIndex() const { return (impl_->header[28] & 0x01) != 0; }

void Dbf::setStructuralIndex(bool on) {
  impl_->checkOpen();
  uint8_t flags = on ? (impl_->header[28] | 0x01) : (impl_->header[28] & ~0x01);
  impl_->file.writeExact(28, &flags, 1);
  impl_->header[28] = flags;
}

const std::vector<FieldInfo>& Dbf::fields() const { return impl_->fields; }

int Dbf::fieldIndex(std::string_view name) const { return fieldIndex(name, 0); }

int Dbf::fieldIndex(std::string_view name, int occurrence) const {
  const auto& fs = impl_->fields;
  PackedName want;
  if (!packName(name, want)) return -1;
  const auto& packed = impl_->packedNames;
  for (size_t i = 0; i < packed.size(); ++i)
    if (packed[i][0] == want[0] && packed[i][1] == want[1] && fs[i].name.size() == name.size() &&
        occurrence-- == 0)
      return static_cast<int>(i);
  return -1;
}

size_t Dbf::recordLength() const { return impl_->recordLength; }
size_t Dbf::headerLength() const { return impl_->headerLength; }

// --- records -------------------------------------------------------------------------------

uint32_t Dbf::recordCount() {
  Impl& d = *impl_;
  d.checkOpen();
  if (!d.shared()) return d.count;
  if (d.cachedReads && d.countRead) return d.count;
  d.readCount();
  d.countRead = d.cachedReads;
  d.countStamped = d.cachedReads;
  return d.count;
}

Dbf::Extent Dbf::extent() {
  Impl& d = *impl_;
  d.checkOpen();
  if (!d.shared()) d.writeBack();  // what the cache holds counts as the file's
  Extent e;
  e.counted = recordCount();
  const uint64_t size = d.file.size();
  const uint64_t data = size > d.headerLength ? size - d.headerLength : 0;
  const uint64_t fits = std::min<uint64_t>(data / d.recordLength, kMaxLockable);
  // Past the count a record is whole only when it starts with a delete flag: appends that
  // reached the disk out of order leave a later record's bytes after a gap of zeros where an
  // earlier one never landed, and the gap is no row.
  uint64_t whole = std::min<uint64_t>(fits, e.counted);
  for (uint8_t flag = 0; whole < fits; ++whole)
    if (d.file.readSome(d.headerLength + whole * d.recordLength, &flag, 1) != 1 || (flag != ' ' && flag != '*')) break;
  e.whole = static_cast<uint32_t>(whole);
  uint64_t rest = data - whole * d.recordLength;
  if (rest > 0) {
    uint8_t last = 0;
    if (d.file.readSome(size - 1, &last, 1) == 1 && last == kEofMark) --rest;
  }
  e.partialBytes = static_cast<uint32_t>(std::min<uint64_t>(rest, UINT32_MAX));
  return e;
}

uint32_t Dbf::countWholeRecords() {
  Impl& d = *impl_;
  d.checkOpen();
  if (d.shared()) usage("El fichero " + d.name + " debe estar abierto en exclusiva para contar sus registros.");
  const Extent e = extent();
  if (e.whole > d.count) {
    d.count = e.whole;
    d.writeCountAndDate();
  }
  return d.count;
}

uint32_t Dbf::cutUncounted() {
  Impl& d = *impl_;
  d.checkOpen();
  if (d.shared()) usage("El fichero " + d.name + " debe estar abierto en exclusiva para recortarlo.");
  const Extent e = extent();
  if (e.whole <= e.counted && e.partialBytes == 0) return 0;
  d.dropCache();
  const uint64_t end = d.headerLength + uint64_t{d.count} * d.recordLength;
  d.file.truncate(end);
  d.writeEndMark();
  d.file.sync();
  return e.whole > e.counted ? e.whole - e.counted : 0;
}

const Journal::Rollback& Dbf::rolledBack() const { return impl_->recovered; }
uint32_t Dbf::unwrittenDropped() const { return impl_->unwritten; }
const std::string& Dbf::refusal() const { return impl_->refusal; }

void Dbf::tellRecovered() noexcept {
  Impl& d = *impl_;
  if (!d.untold) return;
  d.untold = false;
  Journal::tell(d.name, d.recovered);
}

bool Dbf::undoneUntold() const { return impl_->untold; }
uint64_t Dbf::undone() const { return impl_->undoings; }

bool Dbf::hotJournal() {
  Impl& d = *impl_;
  d.checkOpen();
  std::error_code ec;
  if (!std::filesystem::exists(Journal::pathFor(d.path), ec)) return false;
  if (!d.shared() || d.saveLocked) return true;
  // A save of a live copy holds the lock while its journal is there.
  if (!d.file.tryLock(kJournalByte, 1, File::LockType::Shared)) return false;
  const bool there = std::filesystem::exists(Journal::pathFor(d.path), ec);
  d.file.unlock(kJournalByte, 1);
  return there;
}

void Dbf::journalPending() {
  Impl& d = *impl_;
  d.checkOpen();
  if (d.shared() || !d.journaled) return;
  bool dirty = d.headerDirty;
  for (auto& [no, b] : d.blocks) dirty = dirty || b.dirtyHi > b.dirtyLo;
  if (dirty) d.keepBeforeWrite();
}

namespace {

// The save's journal goes (`durably`: for good, its folder synced), then its lock.
void finishSave(Dbf& dbf, Dbf::Impl& d, bool durably) {
  if (!d.saveLocked) return;
  try {
    if (d.journal) d.journal->end(durably);
  } catch (...) {
    dbf.abandonSave();
    throw;
  }
  d.saveLocked = false;
  d.file.unlock(kJournalByte, 1);
}

}  // namespace

void Dbf::beginSave() {
  Impl& d = *impl_;
  if (!d.takeSaveLock()) return;
  try {
    d.beginJournal(0);
  } catch (...) {
    abandonSave();
    throw;
  }
}

void Dbf::beginGroupSave(uint32_t group) {
  Impl& d = *impl_;
  if (!d.takeSaveLock()) return;
  try {
    d.beginJournal(group);
  } catch (...) {
    d.dropUnusedJournal();
    abandonSave();
    throw;
  }
  d.grouped = true;
}

void Dbf::writeGroupJournal() {
  Impl& d = *impl_;
  if (!d.grouped || !d.journal) return;
  try {
    d.journal->write(false, false);
  } catch (...) {
    d.dropUnusedJournal();
    d.grouped = false;
    abandonSave();
    throw;
  }
}

void Dbf::syncGroupJournal() {
  Impl& d = *impl_;
  if (d.grouped && d.journal) d.journal->sync();
}

void Dbf::endGroupSave(bool committed, bool durably) noexcept {
  Impl& d = *impl_;
  if (!d.grouped) return;
  d.grouped = false;
  if (committed) {
    try {
      finishSave(*this, d, durably);
      return;
    } catch (...) {
      // a journal left behind whose group's record is gone undoes nothing
    }
  }
  abandonSave();
}

void Dbf::forgetRecovered() noexcept { impl_->untold = false; }

void Dbf::keepRecord(uint32_t recno, std::string_view old) {
  Impl& d = *impl_;
  if (!d.saveLocked || !d.journal || !d.journal->active()) return;
  d.checkRecordSize(old.size());
  d.journal->keep(d.headerLength + uint64_t{recno - 1} * d.recordLength, old);
}

void Dbf::writeJournal() {
  Impl& d = *impl_;
  if (!d.saveLocked || !d.journal) return;
  d.journal->write();
}

void Dbf::endSave() {
  if (!impl_->grouped) finishSave(*this, *impl_, true);
}

void Dbf::abandonSave() noexcept {
  Impl& d = *impl_;
  if (d.grouped) return;
  if (d.journal) d.journal->abandon();
  if (!d.saveLocked) return;
  d.saveLocked = false;
  try {
    if (d.file.isOpen()) d.file.unlock(kJournalByte, 1);
  } catch (...) {
    // closing the file lets it go all the same
  }
}

void Dbf::readRecord(uint32_t recno, std::string& buf) {
  Impl& d = *impl_;
  d.checkOpen();
  d.checkRecno(recno);
  buf.resize(d.recordLength);
  uint64_t pos = uint64_t{recno - 1} * d.recordLength;
  const size_t in = static_cast<size_t>(pos % d.blockSize);
  if (d.shared()) {
    // A record this program holds locked is read from the file: a save starts from what the
    // file holds under its lock, whatever was read before.
    if (d.cachedReads && !d.fileLocked && !d.recordLocks.count(recno) && d.cachedRead(pos, buf.data(), d.recordLength))
      return;
    if (d.file.readSome(d.headerLength + pos, buf.data(), d.recordLength) != d.recordLength)
      damaged(d.name, "el registro " + std::to_string(recno) + " queda fuera del fichero");
    return;
  }
  if (in + d.recordLength <= d.blockSize) {
    std::memcpy(buf.data(), d.block(pos / d.blockSize).data.get() + in, d.recordLength);
  } else {
    d.cacheRead(pos, buf.data(), d.recordLength);
  }
}

void Dbf::beginCachedReads(uint64_t stamp) {
  Impl& d = *impl_;
  d.checkOpen();
  if (!d.shared()) return;
  const bool sameStamp = d.stamped && stamp == d.cacheStamp;
  if (!sameStamp) d.dropCache();
  // A file cut short outside the lock protocol (a failing disk or server, another program)
  // moves no counter: what the cache holds of it goes all the same, and reads report it.
  bool cut = false;
  if (!d.blocks.empty() && d.file.size() < d.sizeSeen) {
    d.dropCache();
    cut = true;
  }
  d.cacheStamp = stamp;
  d.stamped = true;
  d.cachedReads = true;
  // Every append moves the stamp too, so the count read under it still stands.
  d.countRead = sameStamp && !cut && d.countStamped;
  d.countStamped = d.countRead;
}

void Dbf::endCachedReads() {
  Impl& d = *impl_;
  d.cachedReads = false;
  d.countRead = false;
}

void Dbf::prefetchRecord(uint32_t recno) const {
  const Impl& d = *impl_;
  if (d.shared() || recno < 1 || recno > d.count) return;
  const uint64_t pos = uint64_t{recno - 1} * d.recordLength;
  const Impl::Block* b = d.cached(pos / d.blockSize);
  if (!b) return;
  const char* p = b->data.get() + pos % d.blockSize;
  __builtin_prefetch(p);
  if ((reinterpret_cast<uintptr_t>(p) & 63) + d.recordLength > 64) __builtin_prefetch(p + 64);
}

void Dbf::writeRecord(uint32_t recno, std::string_view buf) {
  Impl& d = *impl_;
  d.checkOpen();
  d.checkRecordSize(buf.size());
  d.checkRecno(recno);
  uint64_t pos = uint64_t{recno - 1} * d.recordLength;
  if (d.shared()) {
    try {
      d.file.writeExact(d.headerLength + pos, buf.data(), buf.size());
    } catch (...) {
      d.dropCache();  // part of it may have landed
      throw;
    }
    d.patchCached(pos, buf.data(), buf.size());
    d.touched = true;
  } else {
    d.noteChanged(recno);
    d.cacheWrite(pos, buf.data(), buf.size());
    d.headerDirty = true;
  }
}

uint32_t Dbf::appendRecord(std::string_view buf) {
  Impl& d = *impl_;
  d.checkOpen();
  d.checkRecordSize(buf.size());
  if (!d.shared()) {
    d.checkRoomFor(d.count + 1);
    d.noteChanged(d.count + 1);  // over a record taken back, still on disk
    d.cacheWrite(uint64_t{d.count} * d.recordLength, buf.data(), buf.size());
    ++d.count;
    d.headerDirty = true;
    return d.count;
  }

  bool ownLock = !d.headerLocked && !d.fileLocked;
  if (ownLock) d.acquireHeaderForAppend();
  try {
    uint32_t n = d.countForAppend();
    d.checkRoomFor(n + 1);
    // The record and its end mark go first; the header that counts the record last, so a
    // failed write never leaves a count pointing past the data.
    std::string& out = d.appendBuffer;
    out.assign(buf);
    out.push_back(static_cast<char>(kEofMark));
    const uint64_t end = d.headerLength + uint64_t{n} * d.recordLength;
    try {
      d.file.writeExact(end, out.data(), out.size());
      d.count = n + 1;
      d.writeCountAndDate();
    } catch (...) {
      // Not counted, the record is not there; what of it reached the file goes, and the end
      // mark comes back.
      d.count = n;
      d.restoreEnd(end);
      d.dropCache();
      throw;
    }
    d.patchCached(end - d.headerLength, out.data(), out.size() - 1);
  } catch (...) {
    if (ownLock) d.file.unlock(kHeaderByte, 1);
    throw;
  }
  if (ownLock) d.file.unlock(kHeaderByte, 1);
  return d.count;
}

void Dbf::prepareAppend() {
  Impl& d = *impl_;
  d.checkOpen();
  if (d.shared()) return;
  d.checkRoomFor(d.count + 1);
  // The blocks the record goes into are in the cache afterwards: making room for them (writing
  // an older block back) is what could fail.
  const uint64_t pos = uint64_t{d.count} * d.recordLength;
  d.block(pos / d.blockSize);
  d.block((pos + d.recordLength - 1) / d.blockSize);
  d.block(pos / d.blockSize);
}

void Dbf::undoAppend(uint32_t recno) {
  Impl& d = *impl_;
  d.checkOpen();
  const uint32_t n = d.shared() ? d.readCount() : d.count;
  if (recno == 0 || recno != n) usage("Solo se puede retirar el último registro añadido al fichero " + d.name + ".");
  const uint64_t end = d.headerLength + uint64_t{n - 1} * d.recordLength;
  if (!d.shared()) {
    d.count = n - 1;
    d.headerDirty = true;
    return;
  }
  d.count = n - 1;
  d.writeCountAndDate();
  d.restoreEnd(end);
}

uint32_t Dbf::appendRecords(std::string_view records, uint32_t count) {
  Impl& d = *impl_;
  d.checkOpen();
  if (count == 0 || records.size() != size_t{count} * d.recordLength)
    usage("Registros de longitud distinta de la del fichero " + d.name + ".");
  if (!d.shared()) {
    const uint32_t first = d.count + 1;
    d.checkRoomFor(d.count + count);
    for (uint32_t r = first; r < first + count && r <= d.diskCount; ++r) d.noteChanged(r);
    d.cacheWrite(uint64_t{d.count} * d.recordLength, records.data(), records.size());
    d.count += count;
    d.headerDirty = true;
    return first;
  }
  if (!d.headerLocked && !d.fileLocked) usage("añadir varios registros exige el bloqueo de la cabecera de " + d.name);
  const uint32_t n = d.countForAppend();
  d.checkRoomFor(n + count);
  // Written from the caller's buffer, the end mark after it: a copy of megabytes of records
  // into a buffer of our own cost more than the second write.
  static constexpr char eof = static_cast<char>(kEofMark);
  const uint64_t end = d.headerLength + uint64_t{n} * d.recordLength;
  try {
    d.file.writeExact(end, records.data(), records.size());
    d.file.writeExact(end + records.size(), &eof, 1);
    d.count = n + count;
    d.writeCountAndDate();
  } catch (...) {
    d.count = n;
    d.restoreEnd(end);
    d.dropCache();
    throw;
  }
  d.patchCached(end - d.headerLength, records.data(), records.size());
  return n + 1;
}

void Dbf::undoAppends(uint32_t first) {
  Impl& d = *impl_;
  d.checkOpen();
  const uint32_t n = d.shared() ? d.readCount() : d.count;
  if (first == 0 || first > n) usage("Solo se pueden retirar los últimos registros añadidos al fichero " + d.name + ".");
  if (!d.shared()) {
    d.count = first - 1;
    d.headerDirty = true;
    return;
  }
  d.count = first - 1;
  d.writeCountAndDate();
  d.restoreEnd(d.headerLength + uint64_t{first - 1} * d.recordLength);
}

std::string Dbf::blankRecord() const { return std::string(impl_->recordLength, ' '); }

// --- fields --------------------------------------------------------------------------------

expr::Value Dbf::getField(std::string_view record, int index) const {
  expr::Value v;
  getField(record, index, v);
  return v;
}

namespace {

// The common form of a stored number, digits with an optional sign and point and at most 15
// digits in all, read exactly: the digits as an integer divided by a power of ten is the
// correctly rounded double (both are exact, and so is one IEEE division). False for anything
// else, which then goes through the general reader.
bool readPlainNumber(std::string_view t, double& out) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  size_t i = 0;
  const bool negative = !t.empty() && t[0] == '-';
  if (negative) ++i;
  uint64_t digits = 0;
  int count = 0, places = -1;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
      if (++count > 15) return false;
      if (places >= 0) ++places;
    } else if (c == '.' && places < 0) {
      places = 0;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  const double v = static_cast<double>(digits) / kPow10[places < 0 ? 0 : places];
  out = negative ? -v : v;
  return true;
}

}  // namespace

void Dbf::getField(std::string_view record, int index, expr::Value& out) const {
  const Impl& d = *impl_;
  const FieldInfo& f = d.field(index);
  d.checkRecordSize(record.size());
  std::string_view raw = record.substr(f.offset, f.length);
  out.num = 0;
  out.date = {};
  out.log = false;
  if (f.type == 'C') {
    out.type = expr::Type::Char;
    if (d.cp == text::CodePage::Win1252) {
      out.str.resize(raw.size());
      copyBytes(out.str.data(), raw.data(), raw.size());
    } else {
      out.str.clear();
      text::toWin1252(raw, d.cp, out.str);
    }
    return;
  }
  out.str.clear();
  switch (f.type) {
    case 'N': {
      out.type = expr::Type::Num;
      size_t b = 0, e = raw.size();
      while (b < e && (raw[b] == ' ' || raw[b] == '\0')) ++b;
      while (e > b && (raw[e - 1] == ' ' || raw[e - 1] == '\0')) --e;
      std::string_view t = raw.substr(b, e - b);
      if (!t.empty() && t[0] == '+') t.remove_prefix(1);
      if (t.empty() || t == "-" || t == "." || t == "-.") return;
      if (readPlainNumber(t, out.num)) return;
      double v = 0;
      auto r = std::from_chars(t.data(), t.data() + t.size(), v);
      if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        throw DbError(DbError::Kind::Damaged, "El campo " + f.name + " del fichero " + d.name +
                                                  " contiene un número ilegible: \"" + std::string(raw) + "\".");
      out.num = v;
      return;
    }
    case 'D':
      out.type = expr::Type::Date;
      out.date = text::Date::fromDtos(raw);
      return;
    case 'L': {
      out.type = expr::Type::Logical;
      const char c = raw[0];
      out.log = c == 'T' || c == 't' || c == 'Y' || c == 'y';
      return;
    }
  }
  out.type = expr::Type::Nil;
}

void Dbf::putField(std::string& record, int index, const expr::Value& value) const {
  const Impl& d = *impl_;
  const FieldInfo& f = d.field(index);
  d.checkRecordSize(record.size());
  const expr::Type want = f.type == 'C'   ? expr::Type::Char
                          : f.type == 'N' ? expr::Type::Num
                          : f.type == 'D' ? expr::Type::Date
                                          : expr::Type::Logical;
  if (value.type != want)
    usage("El campo " + f.name + " del fichero " + d.name + " es de tipo " + typeName(f.type) +
          " y no admite un valor de tipo " + valueTypeName(value.type) + ".");
  char* out = record.data() + f.offset;
  switch (f.type) {
    case 'C': {
      std::string_view s = value.str;
      std::string coded;
      if (d.cp != text::CodePage::Win1252) {
        text::fromWin1252(s, d.cp, coded);
        // Usage: bytes made without checking (Cursor::put checks user text first, as TooWide).
        if (std::count(coded.begin(), coded.end(), '?') != std::count(s.begin(), s.end(), '?'))
          throw DbError(DbError::Kind::Usage,
                        text::unstorableMessage(text::unstorable(text::decode(s, text::CodePage::Win1252), d.cp))
                                .toStdString() +
                            " (campo " + f.name + " de " + d.name + ").");
        s = coded;
      }
      size_t used = s.size();
      while (used > f.length && s[used - 1] == ' ') --used;
      if (used > f.length)
        throw DbError(DbError::Kind::TooWide, "El texto no cabe en el campo " + f.name + " del fichero " + d.name +
                                                  ": tiene " + std::to_string(used) + " caracteres y el campo " +
                                                  std::to_string(f.length) + ".");
      copyBytes(out, s.data(), used);
      fillBytes(out + used, ' ', f.length - used);
      return;
    }
    case 'N': {
      if (value.num != value.num)
        usage("El valor para el campo " + f.name + " del fichero " + d.name + " no es un número.");
      char buf[400];
      std::to_chars_result r = fixedText(value.num, f.decimals, buf, buf + sizeof buf);
      std::string_view s = r.ec == std::errc() ? std::string_view(buf, static_cast<size_t>(r.ptr - buf))
                                               : std::string_view("(demasiado grande)");
      std::string shown(s);
      // A pure fraction may drop its leading zero to fit (".50" in N 3,2).
      if (r.ec == std::errc() && s.size() > f.length && f.decimals > 0) {
        if (s.substr(0, 2) == "0.") {
          s.remove_prefix(1);
        } else if (s.substr(0, 3) == "-0.") {
          buf[1] = '-';
          s = std::string_view(buf + 1, s.size() - 1);
        }
      }
      if (r.ec != std::errc() || s.size() > f.length)
        throw DbError(DbError::Kind::TooWide, "El valor " + shown + " no cabe en el campo " + f.name + " (" +
                                                  std::to_string(f.length) + "," + std::to_string(f.decimals) +
                                                  ") del fichero " + d.name + ".");
      fillBytes(out, ' ', f.length - s.size());
      copyBytes(out + (f.length - s.size()), s.data(), s.size());
      return;
    }
    case 'D': {
      std::string s = value.date.dtos();
      if (s.size() != 8) s.assign(8, ' ');
      std::memcpy(out, s.data(), 8);
      return;
    }
    case 'L': *out = value.log ? 'T' : 'F'; return;
  }
}

std::string_view Dbf::rawField(std::string_view record, int index) const {
  const FieldInfo& f = impl_->field(index);
  impl_->checkRecordSize(record.size());
  return record.substr(f.offset, f.length);
}

// --- locks ---------------------------------------------------------------------------------

bool Dbf::lockRecord(uint32_t recno) {
  Impl& d = *impl_;
  d.checkOpen();
  if (!d.shared()) return true;
  if (recno == 0 || recno > kMaxLockable)
    usage("No se puede bloquear el registro " + std::to_string(recno) + " del fichero " + d.name + ".");
  if (d.recordLocks.count(recno)) return true;
  if (!d.fileLocked && !d.file.tryLock(Impl::recordByte(recno), 1, File::LockType::Exclusive)) return false;
  d.recordLocks.insert(recno);
  return true;
}

void Dbf::unlockRecord(uint32_t recno) {
  Impl& d = *impl_;
  if (!d.shared() || !d.file.isOpen() || !d.recordLocks.erase(recno)) return;
  if (!d.fileLocked) d.file.unlock(Impl::recordByte(recno), 1);
}

bool Dbf::lockRecords(uint32_t first, uint32_t count) {
  Impl& d = *impl_;
  d.checkOpen();
  if (!d.shared() || count == 0) return true;
  if (first == 0 || count > kMaxLockable || first > kMaxLockable - count + 1)
    usage("No se pueden bloquear los registros " + std::to_string(first) + " a " + std::to_string(first + count - 1) +
          " del fichero " + d.name + ".");
  // The last record's byte is the lowest: the run's bytes follow one another from there.
  if (!d.fileLocked && !d.file.tryLock(Impl::recordByte(first + count - 1), count, File::LockType::Exclusive)) return false;
  for (uint32_t r = first; r < first + count; ++r) d.recordLocks.insert(r);
  return true;
}

void Dbf::unlockRecords(const std::vector<uint32_t>& recnos) {
  Impl& d = *impl_;
  if (!d.shared() || !d.file.isOpen()) return;
  std::vector<uint64_t> bytes;
  bytes.reserve(recnos.size());
  for (uint32_t r : recnos)
    if (d.recordLocks.erase(r)) bytes.push_back(Impl::recordByte(r));
  if (d.fileLocked || bytes.empty()) return;
  std::sort(bytes.begin(), bytes.end());
  // One unlock covers a run of released bytes with no lock of ours left between them: the bytes
  // in the gaps are unlocked already, and a lock this object keeps is never part of a run.
  std::vector<uint64_t> keep;
  keep.reserve(d.recordLocks.size() + 1);
  for (uint32_t r : d.recordLocks) keep.push_back(Impl::recordByte(r));
  if (d.headerLocked) keep.push_back(kHeaderByte);
  std::sort(keep.begin(), keep.end());
  auto kept = keep.begin();
  for (size_t i = 0; i < bytes.size();) {
    const uint64_t from = bytes[i];
    kept = std::lower_bound(kept, keep.end(), from);
    const uint64_t limit = kept == keep.end() ? UINT64_MAX : *kept;
    while (i + 1 < bytes.size() && bytes[i + 1] < limit) ++i;
    d.file.unlock(from, bytes[i] - from + 1);
    ++i;
  }
}

bool Dbf::lockHeader() {
  Impl& d = *impl_;
  d.checkOpen();
  if (!d.shared() || d.headerLocked) return true;
  if (!d.fileLocked && !d.file.tryLock(kHeaderByte, 1, File::LockType::Exclusive)) return false;
  d.headerLocked = true;
  return true;
}

void Dbf::unlockHeader() {
  Impl& d = *impl_;
  if (!d.shared() || !d.file.isOpen() || !d.headerLocked) return;
  d.headerLocked = false;
  d.countLocked = false;
  if (!d.fileLocked) d.file.unlock(kHeaderByte, 1);
}

bool Dbf::lockFile() {
  Impl& d = *impl_;
  d.checkOpen();
  if (!d.shared() || d.fileLocked) return true;
  if (!d.file.tryLock(kFileLockStart, kFileLockLength, File::LockType::Exclusive)) return false;
  d.fileLocked = true;
  return true;
}

void Dbf::unlockFile() {
  Impl& d = *impl_;
  if (!d.shared() || !d.file.isOpen() || !d.fileLocked) return;
  d.releaseFileLockKeepingOthers();
  d.fileLocked = false;
  if (!d.headerLocked) d.countLocked = false;
}

// --- whole-file operations -----------------------------------------------------------------

bool Dbf::unsynced() const {
  const Impl& d = *impl_;
  return d.file.isOpen() && (d.touched || d.file.unsynced());
}

void Dbf::flush() {
  Impl& d = *impl_;
  d.checkOpen();
  if (d.shared()) {
    if (d.touched) {
      stampToday(d.header + 1);
      d.file.writeExact(1, d.header + 1, 3);
      d.touched = false;
    }
  } else {
    d.writeBack();
  }
  d.file.sync();
  if (!d.shared()) d.endJournal();
}

void Dbf::setScratch() {
  Impl& d = *impl_;
  d.checkOpen();
  if (d.shared()) usage("El fichero " + d.name + " debe estar abierto en exclusiva para tratarlo como provisional.");
  d.journaled = false;
  d.changed.clear();
  d.kept.clear();
  if (d.journal && d.journal->active()) d.journal->end();
  d.file.forgoSyncs();
}

void Dbf::zap() {
  Impl& d = *impl_;
  d.checkOpen();
  if (d.shared()) usage("El fichero " + d.name + " debe estar abierto en exclusiva para vaciarlo.");
  d.dropCache();
  d.count = 0;
  d.writeCountAndDate();
  d.writeEndMark();
  d.file.truncate(d.headerLength + 1);
  d.headerDirty = false;
}

void Dbf::compact(const std::vector<uint32_t>& keep) {
  Impl& d = *impl_;
  d.checkOpen();
  if (d.shared()) usage("El fichero " + d.name + " debe estar abierto en exclusiva para reorganizarlo.");
  uint32_t prev = 0;
  for (uint32_t r : keep) {
    if (r <= prev || r > d.count)
      usage("Lista de registros no válida al reorganizar el fichero " + d.name + ".");
    prev = r;
  }
  // Records only move towards the start, so copying in ascending order never overwrites one
  // still to be copied.
  std::string rec(d.recordLength, ' ');
  uint32_t to = 0;
  for (uint32_t r : keep) {
    ++to;
    if (r == to) continue;
    d.noteChanged(to);
    d.cacheRead(uint64_t{r - 1} * d.recordLength, rec.data(), rec.size());
    d.cacheWrite(uint64_t{to - 1} * d.recordLength, rec.data(), rec.size());
  }
  d.count = to;
  d.headerDirty = true;
  d.writeBack();
  d.dropCache();
  d.file.truncate(d.headerLength + uint64_t{d.count} * d.recordLength + 1);
}

void Dbf::close() {
  Impl& d = *impl_;
  if (!d.file.isOpen()) return;
  try {
    if (d.shared()) {
      if (d.touched) {
        stampToday(d.header + 1);
        d.file.writeExact(1, d.header + 1, 3);
      }
    } else {
      d.writeBack();
      // What the journal protects must be on disk before the journal goes.
      if (d.journal && d.journal->active()) {
        d.file.sync();
        d.endJournal();
      }
    }
  } catch (...) {
    if (d.journal) d.journal->abandon();
    d.dropCache();
    d.file.close();
    throw;
  }
  d.dropCache();
  d.recordLocks.clear();
  d.fileLocked = d.headerLocked = d.countLocked = false;
  if (d.journal) d.journal->abandon();
  d.saveLocked = false;
  d.file.close();  // releases every lock this object held
}

}  // namespace platform::db
