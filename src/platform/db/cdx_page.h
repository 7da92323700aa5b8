#pragma once
// The 512-byte nodes of a compact index, decoded: keys are kept whole in memory (one flat
// buffer) so that searching a page is a binary search with memcmp; the packed leaf form
// (record/duplicate/trailing bit fields, key fragments growing back from the page end) only
// exists on disk. Leaves track the bytes their packed form needs, so an insertion knows at
// once whether the page must split.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

struct Node {
  uint32_t offset = 0;
  bool leaf = true;
  bool root = false;
  bool dirty = false;
  uint32_t left = kNone;
  uint32_t right = kNone;
  int keyLen = 0;
  uint8_t pad = ' ';               // of its tree, so that a page can be written without knowing the tree
  std::string keys;                // size() * keyLen bytes
  std::vector<uint32_t> recs;      // record numbers (interior: of the child's last entry)
  std::vector<uint32_t> children;  // interior only
  // Leaves: packed key bytes without the per-entry fields, and the highest record number,
  // which decides how wide the entries are.
  int fragBytes = 0;
  uint32_t maxRec = 0;
  // Entries below this node, -1 while unknown (filled on demand for ordinals and counts).
  int64_t subtree = -1;

  int size() const { return static_cast<int>(recs.size()); }
  const char* keyAt(int i) const { return keys.data() + static_cast<size_t>(i) * static_cast<size_t>(keyLen); }
  std::string_view key(int i) const { return {keyAt(i), static_cast<size_t>(keyLen)}; }
  std::string_view lastKey() const { return key(size() - 1); }
  uint32_t lastRec() const { return recs.back(); }
};

// Packed bytes of key `k` after `prev` (nullptr: first of its page).
int fragmentOf(const char* prev, const char* k, const Shape& s);
// Bytes per leaf entry for a page whose highest record number is maxRec, and the record bits.
int entryBytesFor(uint32_t maxRec, int dtBits);
int recordBitsFor(int entryBytes, int dtBits);
// Bytes of the leaf's packed area in use (entries + fragments).
int leafUsed(const Node& n, const Shape& s);
// The same for the leaf that `a` followed by `b` would make.
int mergedUsed(const Node& a, const Node& b, const Shape& s);
void recomputeLeaf(Node& n, const Shape& s);

void leafInsert(Node& n, int slot, const char* key, uint32_t rec, const Shape& s);
void leafErase(Node& n, int slot, const Shape& s);
void interiorInsert(Node& n, int idx, const char* key, uint32_t rec, uint32_t child);
void interiorErase(Node& n, int idx);
void setEntryKey(Node& n, int idx, const char* key, uint32_t rec);

void encodeNode(const Node& n, const Shape& s, uint8_t* page);
// Decodes and checks a node; throws PageError on anything inconsistent.
void decodeNode(const uint8_t* page, uint32_t offset, const Shape& s, Node& out);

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
