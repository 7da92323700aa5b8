#pragma once
// The 512-byte nodes of a compact index, decoded: keys are kept whole in memory so that
// searching a page is a binary search with memcmp; the packed leaf form
// (record/duplicate/trailing bit fields, key fragments growing back from the page end) only
// exists on disk. Leaves track the bytes their packed form needs, so an insertion knows at
// once whether the page must split.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/arena.h"

namespace platform::db::cdx {

inline constexpr uint32_t kPageSize = 512;
inline constexpr uint32_t kHeaderSize = 1024;  // a tag header: 512 bytes of fields + expression pool
inline constexpr int kLeafRoom = 488;          // leaf bytes 24..511
inline constexpr int kInteriorRoom = 500;      // interior bytes 12..511
inline constexpr int kMaxKeyLength = 240;
inline constexpr uint32_t kNone = 0xFFFFFFFF;  // no sibling

// What a page decoder found wrong, in words for the user; the caller adds the file name.
struct PageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The key geometry of one tree.
struct Shape {
  int keyLen = 0;
  uint8_t pad = ' ';  // the byte that trailing compression drops: blank for text, 0 otherwise
  int dtBits = 0;     // width of the duplicate and of the trailing count

  static Shape of(int keyLen, uint8_t pad);
  int interiorCapacity() const { return kInteriorRoom / (keyLen + 8); }
};

struct Node;
struct NodeDelete {
  void operator()(Node* n) const;
};

// A node keeps its entries in one buffer of `stride()` bytes each: the whole key, the record
// number, and then in leaves the entry's packing (bytes shared with the previous key, trailing
// pad bytes: what its packed form drops), in interior nodes the child's offset and the child's
// decoded node once looked up (native-endian). A leaf keeps the packing of every entry right
// through each change, so that measuring, splitting and writing a leaf never scan its keys.
// The buffer starts inside the node's own allocation and moves out only when the node
// outgrows it. A descent through a large tree waits on memory far more than it computes; this
// way each level costs one trip to memory, asked for before it is needed.
struct Node {
  uint32_t offset = 0;
  bool leaf = true;   // changes only while the node is empty: the stride depends on it
  bool root = false;
  bool dirty = false;
  bool live = true;   // false once its page is freed (the object is kept, see Cdx's spare list)
  uint8_t pad = ' ';  // of its tree, so that a page can be written without knowing the tree
  int keyLen = 0;
  uint32_t left = kNone;
  uint32_t right = kNone;
  int count = 0;
  // Leaves: packed key bytes without the per-entry fields, and the highest record number,
  // which decides how wide the entries are.
  int fragBytes = 0;
  uint32_t maxRec = 0;
  // Entries below this node, -1 while unknown (filled on demand for ordinals and counts).
  int64_t subtree = -1;

  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() {
    if (buf_ != inlineBytes()) arena_->release(buf_, cap_);
  }

  static size_t strideOf(int keyLen, bool leaf) { return static_cast<size_t>(keyLen) + (leaf ? 6 : 16); }
  size_t stride() const { return strideOf(keyLen, leaf); }
  int size() const { return count; }
  char* entry(int i) { return buf_ + static_cast<size_t>(i) * stride(); }
  const char* entry(int i) const { return buf_ + static_cast<size_t>(i) * stride(); }
  const char* keyAt(int i) const { return entry(i); }
  std::string_view key(int i) const { return {keyAt(i), static_cast<size_t>(keyLen)}; }
  std::string_view lastKey() const { return key(size() - 1); }
  uint32_t rec(int i) const { return load<uint32_t>(entry(i) + keyLen); }
  uint32_t lastRec() const { return rec(size() - 1); }
  void setRec(int i, uint32_t r) { store(entry(i) + keyLen, r); }
  // Leaves only: the packing of entry i.
  int dup(int i) const { return static_cast<uint8_t>(entry(i)[keyLen + 4]); }
  int trail(int i) const { return static_cast<uint8_t>(entry(i)[keyLen + 5]); }
  int stored(int i) const { return keyLen - dup(i) - trail(i); }  // bytes of the key on the page
  void setPacking(int i, int dup, int trail) {
    entry(i)[keyLen + 4] = static_cast<char>(dup);
    entry(i)[keyLen + 5] = static_cast<char>(trail);
  }
  // Interior nodes only.
  uint32_t child(int i) const { return load<uint32_t>(entry(i) + keyLen + 4); }
  Node* kid(int i) const { return load<Node*>(entry(i) + keyLen + 8); }
  void setChild(int i, uint32_t c, Node* k = nullptr) {
    store(entry(i) + keyLen + 4, c);
    store(entry(i) + keyLen + 8, k);
  }
  void setKid(int i, Node* k) { store(entry(i) + keyLen + 8, k); }

  // Room for n more entries at the end; returns the first of them.
  char* grow(int n) {
    const size_t need = static_cast<size_t>(count + n) * stride();
    if (need > cap_) {
      const size_t cap = Arena::roundUp(std::max(need, 2 * cap_));
      char* b = static_cast<char*>(arena_->allocate(cap));
      std::memcpy(b, buf_, static_cast<size_t>(count) * stride());
      if (buf_ != inlineBytes()) arena_->release(buf_, cap_);
      buf_ = b;
      cap_ = cap;
    }
    char* e = entry(count);
    count += n;
    return e;
  }
  void truncate(int n) { count = n; }
  // Appends entries [from, to) of `src` (same kind and key length). Leaves: the caller then
  // packs the first of them anew (resumLeaf), as its predecessor changed.
  void appendRange(const Node& src, int from, int to) {
    const size_t len = static_cast<size_t>(to - from) * stride();
    if (len) std::memcpy(grow(to - from), src.entry(from), len);
  }
  // Asks the memory for the lines a search of this node reads, all at once (`all`: every
  // entry, for an update that is going to move them).
  void prefetch(bool all = false) const {
    const size_t len = static_cast<size_t>(count) * stride();
    if (len <= 1024 || all) {
      for (size_t o = 0; o < len; o += 64) __builtin_prefetch(buf_ + o);
    } else {
      for (int k = 1; k < 8; ++k) __builtin_prefetch(entry(count * k / 8));
    }
  }
  // The node itself and the start of its inline entries, for when only its address is known.
  static void prefetchAt(const Node* n) {
    const char* p = reinterpret_cast<const char*>(n);
    for (size_t o = 0; o < sizeof(Node) + 512; o += 64) __builtin_prefetch(p + o);
  }

  // A node with inline room for `entries` entries (more come from the heap when needed).
  static std::unique_ptr<Node, NodeDelete> make(Arena& arena, int keyLen, uint8_t pad, bool leaf, int entries);

 private:
  Node() = default;
  char* inlineBytes() { return reinterpret_cast<char*>(this + 1); }
  const char* inlineBytes() const { return reinterpret_cast<const char*>(this + 1); }
  template <class T>
  static T load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  template <class T>
  static void store(char* p, T v) {
    std::memcpy(p, &v, sizeof v);
  }

  char* buf_ = nullptr;
  size_t cap_ = 0;
  Arena* arena_ = nullptr;
  size_t size_ = 0;  // of the node's own block
  friend struct NodeDelete;
};

using NodePtr = std::unique_ptr<Node, NodeDelete>;

// How many entries a leaf of `count` entries packed into `used` bytes is likely to reach
// before it splits: its room in memory, so that it rarely has to move while it fills.
inline int leafRoomFor(int count, int used) {
  const int expect = count * kLeafRoom / std::max(used, 1) + 2;
  return std::clamp(expect, count + 2, std::max(count + 2, 640));
}

// Packed bytes of key `k` after `prev` (nullptr: first of its page).
int fragmentOf(const char* prev, const char* k, const Shape& s);
// Bytes shared with `prev` (nullptr: none) and trailing pad bytes of key `k`.
void packingOf(const char* prev, const char* k, const Shape& s, int& dup, int& trail);
// Record bits of a leaf entry of `entryBytes` bytes.
inline int recordBitsFor(int entryBytes, int dtBits) { return std::min(32, entryBytes * 8 - 2 * dtBits); }
// Bytes per leaf entry for a page whose highest record number is maxRec: at least three, as
// other writers use, widened only when the page holds a record number the narrower entry
// cannot carry.
inline int entryBytesFor(uint32_t maxRec, int dtBits) {
  const int need = maxRec <= 1 ? 1 : 32 - __builtin_clz(maxRec);
  for (int e = 3; e < 6; ++e)
    if (recordBitsFor(e, dtBits) >= need) return e;
  return 6;
}
// Bytes of the leaf's packed area in use (entries + fragments).
inline int leafUsed(const Node& n, const Shape& s) { return n.size() * entryBytesFor(n.maxRec, s.dtBits) + n.fragBytes; }
// The same for the leaf that `a` followed by `b` would make.
int mergedUsed(const Node& a, const Node& b, const Shape& s);
// Packs every entry of a leaf anew and sums it up (fragBytes, maxRec).
void recomputeLeaf(Node& n, const Shape& s);
// Sums a leaf up from its entries' packing (fragBytes, maxRec), after entry 0 was packed anew
// as the first of its page.
void resumLeaf(Node& n, const Shape& s);

void leafInsert(Node& n, int slot, const char* key, uint32_t rec, const Shape& s);
void leafErase(Node& n, int slot, const Shape& s);
void interiorInsert(Node& n, int idx, const char* key, uint32_t rec, uint32_t child, Node* kid = nullptr);
void interiorErase(Node& n, int idx);
void setEntryKey(Node& n, int idx, const char* key, uint32_t rec);

void encodeNode(const Node& n, const Shape& s, uint8_t* page);
// Decodes and checks a node; throws PageError on anything inconsistent.
NodePtr decodeNode(Arena& arena, const uint8_t* page, uint32_t offset, const Shape& s);

// Little- and big-endian fields.
inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint32_t get32be(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put32be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

}  // namespace platform::db::cdx
