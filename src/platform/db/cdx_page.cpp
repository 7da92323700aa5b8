#include "platform/db/cdx_page.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "platform/db/bytes.h"

namespace platform::db::cdx {
namespace {

// The word-at-a-time scans below read the first byte of a key as the lowest of a word.
static_assert(std::endian::native == std::endian::little, "key scans assume a little-endian machine");

uint64_t load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Trailing pad bytes of a key, eight at a time.
int trailOf(const char* k, const Shape& s) {
  const uint64_t pads = 0x0101010101010101ULL * s.pad;
  int t = 0;
  while (t + 8 <= s.keyLen) {
    const uint64_t x = load64(k + s.keyLen - t - 8) ^ pads;
    if (x) return t + __builtin_clzll(x) / 8;  // little-endian: the last byte is the highest
    t += 8;
  }
  while (t < s.keyLen && static_cast<uint8_t>(k[s.keyLen - 1 - t]) == s.pad) ++t;
  return t;
}

// Leading bytes shared with the previous key, never overlapping the dropped trailing pad:
// a reader rebuilds the key as prev[0, dup) + stored bytes + pad * trail.
int dupOf(const char* prev, const char* k, int trail, const Shape& s) {
  if (!prev) return 0;
  const int limit = s.keyLen - trail;
  int d = 0;
  while (d + 8 <= limit) {
    const uint64_t x = load64(prev + d) ^ load64(k + d);
    if (x) return d + __builtin_ctzll(x) / 8;  // little-endian: the lowest set byte comes first
    d += 8;
  }
  while (d < limit && prev[d] == k[d]) ++d;
  return d;
}

// (key, rec) order of two entries of one tree.
int compareEntry(const char* a, uint32_t ra, const char* b, uint32_t rb, int keyLen) {
  int c = std::memcmp(a, b, static_cast<size_t>(keyLen));
  if (c != 0) return c;
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

}  // namespace

Shape Shape::of(int keyLen, uint8_t pad) {
  Shape s;
  s.keyLen = keyLen;
  s.pad = pad;
  s.dtBits = keyLen > 1 ? 32 - __builtin_clz(static_cast<unsigned>(keyLen)) : 1;  // enough bits for keyLen
  return s;
}

int fragmentOf(const char* prev, const char* k, const Shape& s) {
  const int trail = trailOf(k, s);
  return s.keyLen - trail - dupOf(prev, k, trail, s);
}

void packingOf(const char* prev, const char* k, const Shape& s, int& dup, int& trail) {
  trail = trailOf(k, s);
  dup = dupOf(prev, k, trail, s);
}

int mergedUsed(const Node& a, const Node& b, const Shape& s) {
  if (a.size() == 0) return leafUsed(b, s);
  if (b.size() == 0) return leafUsed(a, s);
  const int e = entryBytesFor(std::max(a.maxRec, b.maxRec), s.dtBits);
  const int firstB = fragmentOf(nullptr, b.keyAt(0), s);
  const int firstBAfterA = fragmentOf(a.keyAt(a.size() - 1), b.keyAt(0), s);
  return (a.size() + b.size()) * e + a.fragBytes + b.fragBytes - firstB + firstBAfterA;
}

void recomputeLeaf(Node& n, const Shape& s) {
  for (int i = 0; i < n.size(); ++i) {
    int dup, trail;
    packingOf(i ? n.keyAt(i - 1) : nullptr, n.keyAt(i), s, dup, trail);
    n.setPacking(i, dup, trail);
  }
  resumLeaf(n, s);
}

void resumLeaf(Node& n, const Shape& s) {
  if (n.size()) n.setPacking(0, 0, trailOf(n.keyAt(0), s));
  n.fragBytes = 0;
  n.maxRec = 0;
  for (int i = 0; i < n.size(); ++i) {
    n.fragBytes += n.stored(i);
    n.maxRec = std::max(n.maxRec, n.rec(i));
  }
}

namespace {

// Opens a gap of one entry at `slot` and fills it. `key` must not point into n.
char* openGap(Node& n, int slot, const char* key, uint32_t rec) {
  const size_t st = n.stride();
  n.grow(1);
  char* at = n.entry(slot);
  std::memmove(at + st, at, static_cast<size_t>(n.count - 1 - slot) * st);
  std::memcpy(at, key, static_cast<size_t>(n.keyLen));
  n.setRec(slot, rec);
  return at;
}

void eraseAt(Node& n, int slot) {
  const size_t st = n.stride();
  char* at = n.entry(slot);
  std::memmove(at, at + st, static_cast<size_t>(n.count - 1 - slot) * st);
  n.truncate(n.count - 1);
}

}  // namespace

void leafInsert(Node& n, int slot, const char* key, uint32_t rec, const Shape& s) {
  const char* prev = slot > 0 ? n.keyAt(slot - 1) : nullptr;
  int dup, trail;
  packingOf(prev, key, s, dup, trail);
  int delta = s.keyLen - dup - trail;
  int nextDup = 0;
  if (slot < n.size()) {
    // next's packing after the new key instead of after prev
    nextDup = dupOf(key, n.keyAt(slot), n.trail(slot), s);
    delta += n.dup(slot) - nextDup;
  }
  openGap(n, slot, key, rec);
  n.setPacking(slot, dup, trail);
  if (slot + 1 < n.size()) n.setPacking(slot + 1, nextDup, n.trail(slot + 1));
  n.fragBytes += delta;
  n.maxRec = std::max(n.maxRec, rec);
}

void leafErase(Node& n, int slot, const Shape& s) {
  const char* prev = slot > 0 ? n.keyAt(slot - 1) : nullptr;
  int delta = -n.stored(slot);
  int nextDup = 0;
  if (slot + 1 < n.size()) {
    nextDup = dupOf(prev, n.keyAt(slot + 1), n.trail(slot + 1), s);
    delta += n.dup(slot + 1) - nextDup;
  }
  const uint32_t rec = n.rec(slot);
  eraseAt(n, slot);
  if (slot < n.size()) n.setPacking(slot, nextDup, n.trail(slot));
  n.fragBytes += delta;
  if (rec == n.maxRec) {
    n.maxRec = 0;
    for (int i = 0; i < n.size(); ++i) n.maxRec = std::max(n.maxRec, n.rec(i));
  }
}

void interiorInsert(Node& n, int idx, const char* key, uint32_t rec, uint32_t child, Node* kid) {
  openGap(n, idx, key, rec);
  n.setChild(idx, child, kid);
}

void interiorErase(Node& n, int idx) { eraseAt(n, idx); }

void setEntryKey(Node& n, int idx, const char* key, uint32_t rec) {
  std::memcpy(n.entry(idx), key, static_cast<size_t>(n.keyLen));
  n.setRec(idx, rec);
}

// Every byte of the page is written once: fields, entries, zeros for the free room between.
void encodeNode(const Node& n, const Shape& s, uint8_t* p) {
  put16(p, (n.leaf ? 2u : 0u) | (n.root ? 1u : 0u));
  put16(p + 2, static_cast<uint32_t>(n.size()));
  put32(p + 4, n.left);
  put32(p + 8, n.right);
  if (!n.leaf) {
    if (n.size() > s.interiorCapacity()) throw std::logic_error("cdx: interior node overflow");
    uint8_t* e = p + 12;
    for (int i = 0; i < n.size(); ++i) {
      std::memcpy(e, n.keyAt(i), static_cast<size_t>(s.keyLen));
      put32be(e + s.keyLen, n.rec(i));
      put32be(e + s.keyLen + 4, n.child(i));
      e += s.keyLen + 8;
    }
    std::memset(e, 0, static_cast<size_t>(p + kPageSize - e));
    return;
  }
  const int eb = entryBytesFor(n.maxRec, s.dtBits);
  const int rb = recordBitsFor(eb, s.dtBits);
  const int used = n.size() * eb + n.fragBytes;
  if (used > kLeafRoom) throw std::logic_error("cdx: leaf overflow");
  put16(p + 12, static_cast<uint32_t>(kLeafRoom - used));
  put32(p + 14, rb == 32 ? 0xFFFFFFFFu : ((1u << rb) - 1));
  p[18] = static_cast<uint8_t>((1u << s.dtBits) - 1);
  p[19] = static_cast<uint8_t>((1u << s.dtBits) - 1);
  p[20] = static_cast<uint8_t>(rb);
  p[21] = static_cast<uint8_t>(s.dtBits);
  p[22] = static_cast<uint8_t>(s.dtBits);
  p[23] = static_cast<uint8_t>(eb);
  // Entries first, each as one 8-byte store: the bytes past an entry are zero (its fields fit
  // in `eb` bytes) or belong to the next entry, which comes after. The key bytes go in after
  // all entries, so no store lands on them. The last stores are cut to stay inside the page.
  const int count = n.size();
  const int kl = s.keyLen;
  const size_t st = n.stride();
  const int trailShift = rb + s.dtBits;
  uint8_t* entry = p + 24;
  const char* e = count ? n.entry(0) : nullptr;
  for (int i = 0; i < count; ++i, e += st) {
    uint32_t rec;
    std::memcpy(&rec, e + kl, 4);
    const uint64_t v = static_cast<uint64_t>(rec) | (static_cast<uint64_t>(static_cast<uint8_t>(e[kl + 4])) << rb) |
                       (static_cast<uint64_t>(static_cast<uint8_t>(e[kl + 5])) << trailShift);
    uint8_t le[8];
    for (int b = 0; b < 8; ++b) le[b] = static_cast<uint8_t>(v >> (8 * b));
    if (entry + 8 <= p + kPageSize)
      std::memcpy(entry, le, 8);
    else
      std::memcpy(entry, le, static_cast<size_t>(eb));
    entry += eb;
  }
  char* end = reinterpret_cast<char*>(p + kPageSize);
  // The free room; the last entry's store may have run into it, with zeros.
  std::memset(entry, 0, static_cast<size_t>(end - n.fragBytes - reinterpret_cast<char*>(entry)));
  e = count ? n.entry(0) : nullptr;
  for (int i = 0; i < count; ++i, e += st) {
    const int dup = static_cast<uint8_t>(e[kl + 4]);
    const size_t len = static_cast<size_t>(kl - dup - static_cast<uint8_t>(e[kl + 5]));
    end -= len;
    copyBytes(end, e + dup, len);
  }
}

void NodeDelete::operator()(Node* n) const {
  Arena* arena = n->arena_;
  const size_t size = n->size_;
  n->~Node();
  arena->release(n, size);
}

NodePtr Node::make(Arena& arena, int keyLen, uint8_t pad, bool leaf, int entries) {
  const size_t room = Arena::roundUp(static_cast<size_t>(std::max(entries, 1)) * strideOf(keyLen, leaf));
  const size_t size = Arena::roundUp(sizeof(Node) + room);
  Node* n = new (arena.allocate(size)) Node();
  n->keyLen = keyLen;
  n->pad = pad;
  n->leaf = leaf;
  n->buf_ = n->inlineBytes();
  n->cap_ = size - sizeof(Node);
  n->arena_ = &arena;
  n->size_ = size;
  return NodePtr(n);
}

NodePtr decodeNode(Arena& arena, const uint8_t* p, uint32_t offset, const Shape& s) {
  const uint16_t attr = get16(p);
  if (attr > 3) throw PageError("atributo de página " + std::to_string(attr) + " no válido");
  const int count = get16(p + 2);
  const bool leaf = (attr & 2) != 0;
  // Leaves take a few insertions before they split; interior nodes one entry over capacity.
  const int c = std::min(count, 640);
  NodePtr node = Node::make(arena, s.keyLen, s.pad, leaf,
                            leaf ? leafRoomFor(c, kLeafRoom - std::min<int>(get16(p + 12), kLeafRoom - 1))
                                 : s.interiorCapacity() + 2);
  Node& out = *node;
  out.offset = offset;
  out.root = (attr & 1) != 0;
  out.left = get32(p + 4);
  out.right = get32(p + 8);
  // Some writers mark "no sibling" with 0 rather than -1; offset 0 is a header anyway.
  if (out.left == 0) out.left = kNone;
  if (out.right == 0) out.right = kNone;

  if (!out.leaf) {
    if (count < 1 || count > s.interiorCapacity())
      throw PageError("nodo interior con " + std::to_string(count) + " claves");
    const uint8_t* e = p + 12;
    for (int i = 0; i < count; ++i) {
      std::memcpy(out.grow(1), e, static_cast<size_t>(s.keyLen));
      out.setRec(i, get32be(e + s.keyLen));
      out.setChild(i, get32be(e + s.keyLen + 4));
      if (i && compareEntry(out.keyAt(i - 1), out.rec(i - 1), out.keyAt(i), out.rec(i), s.keyLen) >= 0)
        throw PageError("claves desordenadas en un nodo interior");
      e += s.keyLen + 8;
    }
    return node;
  }

  const int eb = p[23], rb = p[20], db = p[21], tb = p[22];
  if (eb < 1 || eb > 8 || rb < 1 || rb > 32 || db < 1 || db > 8 || tb < 1 || tb > 8 || rb + db + tb > 8 * eb)
    throw PageError("anchos de campo de hoja no válidos");
  if (count * eb > kLeafRoom) throw PageError("hoja con " + std::to_string(count) + " claves");
  const uint64_t recMask = rb == 32 ? 0xFFFFFFFFull : ((1ull << rb) - 1);
  const uint64_t dupMask = (1ull << db) - 1, trailMask = (1ull << tb) - 1;
  const int floor = 24 + count * eb;
  int end = static_cast<int>(kPageSize);
  const uint8_t* entry = p + 24;
  for (int i = 0; i < count; ++i) {
    uint64_t v = 0;
    for (int b = eb - 1; b >= 0; --b) v = (v << 8) | entry[b];
    entry += eb;
    const uint32_t rec = static_cast<uint32_t>(v & recMask);
    const int dup = static_cast<int>((v >> rb) & dupMask);
    const int trail = static_cast<int>((v >> (rb + db)) & trailMask);
    if (dup + trail > s.keyLen || (i == 0 && dup != 0)) throw PageError("entrada de hoja no válida");
    const int len = s.keyLen - dup - trail;
    end -= len;
    if (end < floor) throw PageError("las claves de una hoja no caben en la página");
    char* k = out.grow(1);
    if (dup) copyBytes(k, out.keyAt(i - 1), static_cast<size_t>(dup));
    copyBytes(k + dup, reinterpret_cast<const char*>(p + end), static_cast<size_t>(len));
    fillBytes(k + dup + len, static_cast<char>(s.pad), static_cast<size_t>(trail));
    out.setRec(i, rec);
    if (i && compareEntry(out.keyAt(i - 1), out.rec(i - 1), out.keyAt(i), rec, s.keyLen) >= 0)
      throw PageError("claves desordenadas en una hoja");
  }
  recomputeLeaf(out, s);
  return node;
}

}  // namespace platform::db::cdx
