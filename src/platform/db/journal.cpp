#include "platform/db/journal.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/db/error.h"

namespace platform::db {

namespace fs = std::filesystem;

namespace {

// The header: magic, the table's header and record lengths, its count and file size, the file's
// identity, the length of the segment written with it, then a check sum of all that. A segment: magic, number of entries, payload length,
// the entries (offset, length, old bytes), a check sum of everything after the magic. A part not
// in place whole (the sync that would have finished it never ended) fails its sum.
constexpr char kMagic[4] = {'A', 'G', 'J', '1'};
constexpr char kSegment[4] = {'S', 'E', 'G', '1'};
constexpr size_t kHeaderSize = 40;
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

void removeQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

std::string Journal::pathFor(const std::string& tablePath) {
  fs::path p(tablePath);
  return (p.parent_path() / (p.stem().string() + ".JNL")).string();
}

Journal::Journal(std::string tablePath) : tablePath_(std::move(tablePath)), path_(pathFor(tablePath_)) {}

Journal::~Journal() { file_.close(); }

void Journal::begin(uint32_t count, uint64_t size, uint64_t identity, uint32_t headerLength, uint32_t recordLength) {
  header_.clear();
  header_.append(kMagic, 4);
  put32(header_, headerLength);
  put32(header_, recordLength);
  put32(header_, count);
  put64(header_, size);
  put64(header_, identity);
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

void Journal::write() {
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
    // a first write whose sync never ended.
    out = header_.substr(0, 32);
    put32(out, static_cast<uint32_t>(segment.size()));
    put32(out, checksum(out.data(), out.size()));
  }
  out += segment;
  if (!created_) {
    file_ = File::create(path_, true);
    created_ = true;
  }
  file_.writeExact(written_, out.data(), out.size());
  file_.sync();
  written_ += out.size();
  pending_.clear();
  pendingEntries_ = 0;
}

void Journal::end() {
  if (!active_) return;
  active_ = false;
  pending_.clear();
  pendingEntries_ = 0;
  if (!created_) return;
  file_.close();
  created_ = false;
  std::error_code ec;
  fs::remove(path_, ec);
  if (ec && fs::exists(path_))
    throw DbError(DbError::Kind::Io, "No se puede borrar el diario " + fs::path(path_).filename().string() + ": " + ec.message());
}

void Journal::abandon() noexcept {
  active_ = false;
  created_ = false;
  pending_.clear();
  pendingEntries_ = 0;
  file_.close();
}

Journal::Rollback Journal::rollBack(const std::string& tablePath, File& table, uint32_t headerLength, uint32_t recordLength) {
  Rollback r;
  const std::string path = pathFor(tablePath);
  std::error_code ec;
  if (!fs::exists(path, ec)) return r;
  r.found = true;
  std::string bytes;
  {
    File j = File::open(path, File::Mode::ReadOnly);
    bytes.resize(static_cast<size_t>(j.size()));
    bytes.resize(j.readSome(0, bytes.data(), bytes.size()));
  }
  uint8_t b[4];
  table.readExact(4, b, 4);
  const uint32_t countNow = static_cast<uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
  r.count = countNow;
  const char* p = bytes.data();
  const bool whole = bytes.size() >= kHeaderSize && std::memcmp(p, kMagic, 4) == 0 &&
                     get32(p + kHeaderSize - 4) == checksum(p, kHeaderSize - 4);
  const uint64_t identity = whole ? get64(p + 24) : 0;
  if (!whole || get32(p + 4) != headerLength || get32(p + 8) != recordLength ||
      (identity != 0 && table.identity() != 0 && identity != table.identity())) {
    removeQuietly(path);  // nothing it protects was written, or it is another file's
    return r;
  }
  const uint32_t count = get32(p + 12);
  const uint64_t size = get64(p + 16);
  const uint32_t firstWrite = get32(p + 32);
  // The segments in place whole, in the order they were written.
  struct Entry {
    uint64_t offset;
    std::string_view bytes;
  };
  std::vector<std::vector<Entry>> segments;
  size_t at = kHeaderSize;
  while (at + 12 <= bytes.size() && std::memcmp(p + at, kSegment, 4) == 0) {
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
      if (e + 12 + l > end) {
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
  if (firstWrite > 0 && (segments.empty() || kHeaderSize + firstWrite > at)) {
    removeQuietly(path);  // the first write is not whole: the table was never touched
    return r;
  }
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
  table.sync();
  removeQuietly(path);
  return r;
}

}  // namespace platform::db
