// Index files: whole trees built from sorted keys. The keys are gathered once and sorted
// once; the pages are then encoded straight into the file's bytes, leaves left to right and
// each interior level over the one below, with no tree edits and no decoded nodes on the way.
// The cache learns the pages when something reads them.
#include <algorithm>
#include <cstring>

#include "platform/db/cdx_impl.h"

namespace platform::db {

namespace {

// The first 16 bytes of a key as two big-endian words (zeros past a short key): most
// comparisons of a sort end there, as two integer compares.
struct SortItem {
  uint64_t hi = 0, lo = 0;
  uint32_t at = 0;
};

uint64_t bigEndianWord(const char* p, size_t len) {
  if (len >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return __builtin_bswap64(w);  // little-endian machine, see cdx_page.cpp
  }
  uint64_t w = 0;
  for (size_t i = 0; i < 8; ++i) w = (w << 8) | (i < len ? static_cast<uint8_t>(p[i]) : 0u);
  return w;
}

}  // namespace

void SortedKeys::reserve(size_t n) {
  keys_.reserve(n * static_cast<size_t>(keyLen_));
  recnos_.reserve(n);
  order_.reserve(n);
}

void SortedKeys::add(std::string_view key, uint32_t recno) {
  if (key.size() != static_cast<size_t>(keyLen_))
    throw DbError(DbError::Kind::Usage,
                  "la clave mide " + std::to_string(key.size()) + " bytes y se esperaban " + std::to_string(keyLen_));
  order_.push_back(static_cast<uint32_t>(recnos_.size()));
  keys_.append(key);
  recnos_.push_back(recno);
}

namespace {

// Least-significant-digit radix sort of the items on (hi, lo), 11 bits a pass, stable. Passes
// over a digit that every item shares are skipped (the high bytes of short keys, the common
// leading weights of a text column), so most keys cost a few passes over the array.
void radixSort(std::vector<SortItem>& items) {
  constexpr int kBits = 11;
  constexpr size_t kBuckets = size_t{1} << kBits;
  constexpr int kDigits = (128 + kBits - 1) / kBits;
  const size_t n = items.size();
  if (n < 2) return;
  // Digit d of the 128-bit number hi:lo (bits d*11 up), which may straddle the two words.
  auto digit = [](const SortItem& it, int d) -> size_t {
    const int shift = d * kBits;
    uint64_t v;
    if (shift >= 64)
      v = it.hi >> (shift - 64);
    else if (shift + kBits <= 64)
      v = it.lo >> shift;
    else
      v = (it.lo >> shift) | (it.hi << (64 - shift));
    return static_cast<size_t>(v) & (kBuckets - 1);
  };
  std::vector<uint32_t> counts(kBuckets * kDigits, 0);
  for (const SortItem& it : items)
    for (int d = 0; d < kDigits; ++d) ++counts[static_cast<size_t>(d) * kBuckets + digit(it, d)];
  std::vector<SortItem> other(n);
  for (int d = 0; d < kDigits; ++d) {
    uint32_t* c = counts.data() + static_cast<size_t>(d) * kBuckets;
    if (c[digit(items[0], d)] == n) continue;  // every item has this digit
    uint32_t sum = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
      const uint32_t k = c[b];
      c[b] = sum;
      sum += k;
    }
    for (const SortItem& it : items) other[c[digit(it, d)]++] = it;
    items.swap(other);
  }
}

}  // namespace

void SortedKeys::sort(bool unique) {
  const size_t n = recnos_.size();
  const size_t kl = static_cast<size_t>(keyLen_);
  std::vector<SortItem> items(n);
  for (size_t i = 0; i < n; ++i) {
    const char* k = keys_.data() + i * kl;
    items[i].hi = bigEndianWord(k, kl);
    items[i].lo = kl > 8 ? bigEndianWord(k + 8, kl - 8) : 0;
    items[i].at = static_cast<uint32_t>(i);
  }
  radixSort(items);
  // Items with the same first 16 bytes stand in the order they were added: finish them on the
  // rest of the key and the record number.
  const char* base = keys_.data();
  const uint32_t* recs = recnos_.data();
  auto restBefore = [&](const SortItem& a, const SortItem& b) {
    if (kl > 16) {
      const int c = std::memcmp(base + a.at * kl + 16, base + b.at * kl + 16, kl - 16);
      if (c != 0) return c < 0;
    }
    return recs[a.at] < recs[b.at];
  };
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && items[j].hi == items[i].hi && items[j].lo == items[i].lo) ++j;
    if (j - i > 1 && !std::is_sorted(items.begin() + static_cast<std::ptrdiff_t>(i),
                                     items.begin() + static_cast<std::ptrdiff_t>(j), restBefore))
      std::sort(items.begin() + static_cast<std::ptrdiff_t>(i), items.begin() + static_cast<std::ptrdiff_t>(j), restBefore);
    i = j;
  }
  order_.clear();
  order_.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (unique && i > 0 && items[i].hi == items[i - 1].hi && items[i].lo == items[i - 1].lo &&
        (kl <= 16 || std::memcmp(base + items[i].at * kl + 16, base + items[i - 1].at * kl + 16, kl - 16) == 0))
      continue;
    order_.push_back(items[i].at);
  }
}

SortedKeys SortedKeys::fromSorted(int keyLength, const std::vector<std::pair<std::string, uint32_t>>& sorted,
                                  bool unique) {
  SortedKeys k(keyLength);
  k.reserve(sorted.size());
  const size_t kl = static_cast<size_t>(keyLength);
  for (size_t i = 0; i < sorted.size(); ++i) {
    k.add(sorted[i].first, sorted[i].second);
    if (i) {
      const int c = std::memcmp(sorted[i - 1].first.data(), sorted[i].first.data(), kl);
      if (c > 0 || (c == 0 && (unique || sorted[i - 1].second >= sorted[i].second)))
        throw DbError(DbError::Kind::Usage, "las claves no llegan ordenadas");
    }
  }
  return k;
}

namespace {

// Writes a tree's pages in runs of adjacent pages, one write per run.
class PageWriter {
 public:
  PageWriter(Cdx::Impl& d, uint32_t first) : d_(d), next_(first), runStart_(first) {}
  // The next page's offset, and the bytes to encode it into (valid until the next call).
  uint8_t* page(uint32_t& offset) {
    if (uint64_t{next_} + kPageSize > kLockByte) d_.usage("el fichero alcanzó su tamaño máximo");
    if (run_.size() >= kRunBytes) flush();
    offset = next_;
    next_ += kPageSize;
    run_.resize(run_.size() + kPageSize);
    return run_.data() + run_.size() - kPageSize;
  }
  uint32_t nextOffset() const { return next_; }
  void flush() {
    if (!run_.empty()) d_.writeAt(runStart_, run_.data(), run_.size());
    runStart_ = next_;
    run_.clear();
  }

 private:
  static constexpr size_t kRunBytes = 256 * 1024;
  Cdx::Impl& d_;
  uint32_t next_;
  uint32_t runStart_;
  std::vector<uint8_t> run_;
};

struct Packed {
  const char* key;
  uint32_t rec;
  uint8_t dup, trail;
};

// One leaf page from its entries, as encodeNode lays a leaf out.
void encodeLeafPage(const Packed* e, int count, int fragBytes, uint32_t maxRec, uint32_t left, uint32_t right,
                    bool root, const Shape& s, uint8_t* p) {
  const int eb = entryBytesFor(maxRec, s.dtBits);
  const int rb = recordBitsFor(eb, s.dtBits);
  const int used = count * eb + fragBytes;
  std::memset(p, 0, kPageSize);
  put16(p, 2u | (root ? 1u : 0u));
  put16(p + 2, static_cast<uint32_t>(count));
  put32(p + 4, left);
  put32(p + 8, right);
  put16(p + 12, static_cast<uint32_t>(kLeafRoom - used));
  put32(p + 14, rb == 32 ? 0xFFFFFFFFu : ((1u << rb) - 1));
  p[18] = static_cast<uint8_t>((1u << s.dtBits) - 1);
  p[19] = static_cast<uint8_t>((1u << s.dtBits) - 1);
  p[20] = static_cast<uint8_t>(rb);
  p[21] = static_cast<uint8_t>(s.dtBits);
  p[22] = static_cast<uint8_t>(s.dtBits);
  p[23] = static_cast<uint8_t>(eb);
  uint8_t* entry = p + 24;
  uint8_t* end = p + kPageSize;
  const int trailShift = rb + s.dtBits;
  for (int i = 0; i < count; ++i) {
    const uint64_t v = static_cast<uint64_t>(e[i].rec) | (static_cast<uint64_t>(e[i].dup) << rb) |
                       (static_cast<uint64_t>(e[i].trail) << trailShift);
    for (int b = 0; b < eb; ++b) entry[b] = static_cast<uint8_t>(v >> (8 * b));
    entry += eb;
    const size_t len = static_cast<size_t>(s.keyLen - e[i].dup - e[i].trail);
    end -= len;
    std::memcpy(end, e[i].key + e[i].dup, len);
  }
}

struct Child {
  const char* key;  // its highest key (inside the sorted keys, which outlive the build)
  uint32_t rec;
  uint32_t offset;
};

}  // namespace

uint32_t Cdx::Impl::bulkWrite(Tree& t, const SortedKeys& keys) {
  const Shape& s = t.shape;
  const size_t n = keys.size();
  PageWriter out(*this, static_cast<uint32_t>(fileEnd));
  std::vector<Child> level;
  level.reserve(n / 16 + 1);

  // Leaves: entries join the open leaf while its packed form fits; a full leaf goes out once
  // the next one is begun, when its right neighbour's offset is known.
  std::vector<Packed> cur;
  cur.reserve(kLeafRoom);
  int frag = 0;
  uint32_t maxRec = 0;
  uint32_t leftOfCur = kNone;
  auto closeLeaf = [&](bool last) {
    uint32_t off;
    uint8_t* p = out.page(off);
    const uint32_t right = last ? kNone : off + kPageSize;
    encodeLeafPage(cur.data(), static_cast<int>(cur.size()), frag, maxRec, leftOfCur, right,
                   last && level.empty(), s, p);
    if (!cur.empty()) level.push_back({cur.back().key, cur.back().rec, off});
    leftOfCur = off;
  };
  for (size_t i = 0; i < n; ++i) {
    const char* k = keys.key(i);
    const uint32_t rec = keys.recno(i);
    int dup, trail;
    packingOf(cur.empty() ? nullptr : cur.back().key, k, s, dup, trail);
    const uint32_t mr = std::max(maxRec, rec);
    const int stored = s.keyLen - dup - trail;
    if (!cur.empty() &&
        static_cast<int>(cur.size() + 1) * entryBytesFor(mr, s.dtBits) + frag + stored > kLeafRoom) {
      closeLeaf(false);
      cur.clear();
      frag = 0;
      maxRec = 0;
      dup = 0;
    }
    cur.push_back({k, rec, static_cast<uint8_t>(dup), static_cast<uint8_t>(trail)});
    frag += s.keyLen - dup - trail;
    maxRec = std::max(maxRec, rec);
  }
  closeLeaf(true);

  // Interior levels until one node holds them all.
  const int cap = s.interiorCapacity();
  const size_t kl = static_cast<size_t>(s.keyLen);
  uint32_t root = leftOfCur;
  while (level.size() > 1) {
    std::vector<Child> up;
    up.reserve(level.size() / static_cast<size_t>(cap) + 1);
    const size_t nodes = (level.size() + static_cast<size_t>(cap) - 1) / static_cast<size_t>(cap);
    uint32_t left = kNone;
    for (size_t k = 0; k < nodes; ++k) {
      const size_t from = k * static_cast<size_t>(cap);
      const size_t to = std::min(level.size(), from + static_cast<size_t>(cap));
      uint32_t off;
      uint8_t* p = out.page(off);
      std::memset(p, 0, kPageSize);
      put16(p, nodes == 1 ? 1u : 0u);
      put16(p + 2, static_cast<uint32_t>(to - from));
      put32(p + 4, left);
      put32(p + 8, k + 1 < nodes ? off + kPageSize : kNone);
      uint8_t* e = p + 12;
      for (size_t j = from; j < to; ++j) {
        std::memcpy(e, level[j].key, kl);
        put32be(e + kl, level[j].rec);
        put32be(e + kl + 4, level[j].offset);
        e += kl + 8;
      }
      up.push_back({level[to - 1].key, level[to - 1].rec, off});
      left = off;
      root = off;
    }
    level.swap(up);
  }
  out.flush();
  // The pages are on disk and not in the cache: node() reads them when asked.
  fileEnd = out.nextOffset();
  sizePages();
  changed = true;
  return root;
}

}  // namespace platform::db
