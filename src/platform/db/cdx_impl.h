#pragma once
// Compound and single-tag compact index files: the state the units of the index share.
//
// File layout (all pointers are byte offsets, pages are 512 bytes):
//   compound: 0 bag header (1024 bytes, options 0xE0, key length 10) whose root leads to the
//             tag directory, an ordinary B-tree keyed by tag name (10 bytes, blank padded)
//             whose "record numbers" are the offsets of the tag headers; then per tag a
//             1024-byte header followed by its pages, in any order.
//   single:   0 the one tag header (options 0x20 plus unique/FOR bits), then its pages.
// Tags are listed in creation order, which is the order of their header offsets: headers are
// only ever appended at the end of the file.
//
// Our marks in the reserved part of a tag header: bytes 480-487 hold "SPANISH" (NUL padded)
// when the keys are text keys made of Spanish collation weights followed by the bytes, byte
// 488 holds the key type (C, N, D, L), byte 489 'D' when the text key's DESCEND() parts are
// stored inverted, and byte 490 of the file's first header the update mark (see prepareWrite). A tag without the type mark was written by another
// program; it is still read, and reported as foreign.
//
// The file's first header (the bag header, or the tag header of a single file) carries the
// free-page list at bytes 4-7 (little-endian, 0 = empty; a free page keeps the next free
// offset in its first four bytes) and the change counter at bytes 8-11 (big-endian).
//
// Cache: every page read is kept decoded for as long as the file is open. Exclusive opens
// write back on flush()/close(). Shared opens write dirty pages through when the outermost
// write lock ends and then raise the change counter; taking a lock re-reads bytes 4-11 and
// drops the whole cache when another process changed them.
//
// Counts: each interior node remembers how many entries lie below it once asked (and keeps
// the number right through inserts and removals), so count() and ordinal() cost one walk
// down the tree after the first call.
//
// This header is private to the index files' units: cdx.cpp (the public calls), cdx_cache.cpp
// (page cache, writes and the lock protocol), cdx_directory.cpp (headers and the tag
// directory), cdx_edit.cpp (inserting and removing entries) and cdx_bulk.cpp (whole trees
// built from sorted keys).

#include "platform/db/cdx.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <unordered_map>

#include "platform/core/strings.h"
#include "platform/db/cdx_page.h"
#include "platform/db/error.h"
#include "platform/db/file.h"

namespace platform::db {

using namespace cdx;

namespace cdx {

constexpr uint64_t kLockByte = 0x7FFFFFFEull;  // shared to read, exclusive to update
constexpr uint64_t kOpenByte = 0x7FFFFFFFull;  // shared by shared opens, exclusive by an exclusive open
constexpr int kCollationAt = 480;
constexpr int kKeyTypeAt = 488;
// 'D' in a text tag's header: the key's DESCEND() parts are stored inverted after collation.
constexpr int kDescendPartsAt = 489;
// In the file's first header: set while an update is being written. A file found with it set
// was left half-written (the writer stopped or its disk failed) and must be rebuilt.
constexpr int kUpdatingAt = 490;
constexpr uint8_t kUpdatingMark = 0xA5;
inline constexpr const char* kHalfWritten =
    "una actualización quedó a medio escribir; se reconstruirá al abrir el programa cuando no lo use ningún otro puesto";
constexpr int kMaxDepth = 24;
constexpr uint8_t kOptUnique = 0x01, kOptFor = 0x08, kOptCompact = 0x20, kOptCompound = 0x40, kOptStructural = 0x80;
constexpr int kTagNameLength = 10;

inline int compareEntry(const char* a, uint32_t ra, const char* b, uint32_t rb, size_t keyLen) {
  int c = std::memcmp(a, b, keyLen);
  if (c != 0) return c;
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// A stored key against a partial key: only prefix.size() bytes count; a prefix longer than
// the key compares greater when the key is its beginning.
inline int comparePrefix(const char* key, size_t keyLen, std::string_view prefix) {
  const size_t n = std::min(keyLen, prefix.size());
  int c = std::memcmp(key, prefix.data(), n);
  if (c != 0) return c;
  return prefix.size() > keyLen ? -1 : 0;
}

using platform::core::upperAscii;

}  // namespace cdx

struct Tree {
  TagInfo info;
  uint32_t header = 0;
  Shape shape;
  bool unique = false;
  uint32_t root = 0;
  std::array<uint8_t, kHeaderSize> raw{};
  bool headerDirty = false;  // the root moved (bytes 0-3)
  bool headerFull = false;   // the whole header is new
};

struct Step {
  Node* node;
  int idx;
};
// The interior steps of a descent. Descents are bounded (kMaxDepth), so the steps live on
// the stack: a path is taken on every update and must not cost an allocation.
class Path {
 public:
  void push_back(Step s) { steps_[size_++] = s; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Step& operator[](size_t i) { return steps_[i]; }
  Step& back() { return steps_[size_ - 1]; }
  Step* begin() { return steps_.data(); }
  Step* end() { return steps_.data() + size_; }

 private:
  static_assert(kMaxDepth + 1 <= 32, "a path holds every interior level of the deepest tree read");
  std::array<Step, 32> steps_;
  size_t size_ = 0;
};

struct Loc {
  Node* leaf = nullptr;  // nullptr: past the end (or before the start)
  int slot = 0;
};

struct Cdx::Impl {
  std::string path;
  File file;
  OpenMode mode = OpenMode::Exclusive;
  bool single = false;
  bool isOpen = false;
  Tree dir;                                  // compound files: the tag directory
  std::vector<Tree> tags;                    // creation order
  Arena arena;                               // the nodes' memory: outlives pages and spares
  std::vector<NodePtr> pages;                // by offset / 512
  // Nodes whose page was freed. Interior entries remember their child's node; keeping the
  // object (marked dead) until no entry can point at it makes that memory safe to check.
  std::vector<NodePtr> spares;
  struct RawChunk {
    std::vector<uint8_t> bytes;
    int undecoded = 0;  // pages in it not decoded yet
  };
  std::unordered_map<uint32_t, RawChunk> rawChunks;  // see rawPage()
  std::vector<uint8_t> headerPage;           // 1 where a header lies
  std::vector<uint32_t> dirtyList;
  std::map<uint32_t, uint32_t> freedPending;  // freed page -> next free, not yet written
  uint64_t fileEnd = 0;                       // page-aligned end including pages not yet written
  uint64_t diskSize = 0;                      // the file's size on disk as this process left it
  uint32_t freeHead = 0;
  uint32_t counter = 0;
  bool changed = false;
  uint64_t gen = 1;
  uint64_t changesSeen = 0;  // see Cdx::changesSeen
  std::vector<char> locks;  // 'R' / 'W', innermost last
  // The write protocol (see prepareWrite): the update mark is on disk; pages of the update
  // went out; the size of the file before room was reserved for the update.
  bool marked = false;
  bool pagesOut = false;
  uint64_t sizeBeforeReserve = 0;
  // The file or this process's picture of it can no longer be trusted (an update failed half
  // way): every further use fails until the index is rebuilt.
  bool broken = false;
  std::unique_ptr<uint8_t[]> runBuffer;  // writeDirty's, kept to save an allocation per write
  struct {
    std::vector<int> frag, full;
    std::vector<int64_t> sum;
    std::vector<uint32_t> preMax, sufMax;
  } cutScratch;  // leafCuts'

  // ---- messages ----
  std::string fileName() const { return std::filesystem::path(path).filename().string(); }
  // The checks below run on every step of a scan: their messages are built out of line so
  // that the checks themselves stay small enough to inline.
  // Damage met in use: the table's next start with it to itself checks the index through.
  void noteDamage() const noexcept;
  [[noreturn]] void damaged(const std::string& detail) const {
    noteDamage();
    throw DbError(DbError::Kind::Damaged, "El índice " + fileName() + " está dañado: " + detail + ".");
  }
  [[noreturn]] void usage(const std::string& what) const {
    throw DbError(DbError::Kind::Usage, "Índice " + fileName() + ": " + what + ".");
  }
  [[noreturn, gnu::noinline, gnu::cold]] void closedError() const {
    if (broken)
      throw DbError(DbError::Kind::Damaged, "El índice " + fileName() +
                                                " no se pudo actualizar y ha quedado pendiente de reconstruir: "
                                                "reorganice los archivos o reinicie el programa cuando no lo usen otros puestos.");
    usage("el fichero está cerrado");
  }
  [[noreturn, gnu::noinline, gnu::cold]] void noTagError(int i) const {
    usage("no existe la etiqueta número " + std::to_string(i));
  }
  [[noreturn, gnu::noinline, gnu::cold]] void keySizeError(const Tree& t, size_t size) const {
    usage("la clave mide " + std::to_string(size) + " bytes y la etiqueta " + t.info.name + " espera " +
          std::to_string(t.shape.keyLen));
  }
  [[noreturn, gnu::noinline, gnu::cold]] void misplacedPage(uint32_t off) const {
    damaged("la página " + std::to_string(off) + " está fuera de lugar");
  }
  void requireOpen() const {
    // A shared index to be mended passes: every use takes a lock first, which mends it.
    if (!isOpen || (broken && !canMend())) closedError();
  }

  Tree& firstTree() { return single ? tags.front() : dir; }
  Tree& tagTree(int i) {
    if (i < 0 || i >= static_cast<int>(tags.size())) noTagError(i);
    return tags[static_cast<size_t>(i)];
  }

  // ---- pages ----
  void sizePages();
  void markHeader(uint32_t off);
  bool validNodeOffset(uint32_t off) const {
    return off % kPageSize == 0 && off >= kHeaderSize && uint64_t{off} + kPageSize <= fileEnd &&
           !headerPage[off / kPageSize];
  }
  void checkNodeOffset(uint32_t off) const {
    if (!validNodeOffset(off)) misplacedPage(off);
  }

  Node& node(Tree& t, uint32_t off) {
    checkNodeOffset(off);
    auto& slot = pages[off / kPageSize];
    if (slot) {
      if (slot->keyLen != t.shape.keyLen || slot->pad != t.shape.pad)
        damaged("la página " + std::to_string(off) + " pertenece a dos árboles");
      return *slot;
    }
    const uint8_t* buf = rawPage(off);
    if (!buf) damaged("la página " + std::to_string(off) + " queda fuera del fichero");
    try {
      slot = decodeNode(arena, buf, off, t.shape);
    } catch (const PageError& e) {
      damaged(std::string(e.what()) + " (página " + std::to_string(off) + ")");
    }
    pageDecoded(off);
    return *slot;
  }

  // The file's bytes of a page not decoded yet, nullptr when the file ends before it. Pages
  // are read in chunks: walking or seeking through a large tag then costs one read per
  // chunk, not one per page. A chunk goes when every page in it has been decoded; any write
  // of this process drops the chunks it touches, and a change by another process drops them
  // all with the rest of the cache.
  static constexpr uint32_t kChunk = 64 * 1024;
  static constexpr size_t kMaxRawChunks = 1024;  // 64 MB of pages never reached, at most
  const uint8_t* rawPage(uint32_t off);
  void pageDecoded(uint32_t off);
  void dropRaw(uint64_t off, uint64_t len);

  // Child i of an interior node, through the node the entry remembers when that is still the
  // live node of the child's page (what node() would return), else through node().
  Node& childOf(Tree& t, Node* n, int i) {
    Node* k = n->kid(i);
    const uint32_t off = n->child(i);
    if (k && k->live && k->offset == off && k->keyLen == t.shape.keyLen && k->pad == t.shape.pad) return *k;
    Node& c = node(t, off);
    n->setKid(i, &c);
    return c;
  }

  // Forgets every remembered child and lets the dead nodes go. Only between updates: a dead
  // node may still be in the hands of the update that freed its page.
  void releaseSpares();

  void markDirty(Node* n) {
    if (!n->dirty) {
      n->dirty = true;
      dirtyList.push_back(n->offset);
    }
    changed = true;
  }

  uint32_t appendPages(int count);

  uint32_t allocPage();

  void freePage(uint32_t off);

  // A new node with inline room for `entries` entries (interior nodes: always a full one).
  Node* newNode(Tree& t, bool leaf, bool append = false, int entries = 16);

  // ---- headers ----
  static void writeTagHeader(Tree& t, uint8_t options);

  static void initBagHeader(Tree& t);

  void readHeader(uint32_t off, Tree& t);

  // Fills t (but its name) from its raw header. The root is checked by the caller once every
  // header page is known.
  void parseTagHeader(Tree& t);

  void checkRoot(Tree& t);

  void readFirstHeaderFields();

  // Reads every header and the tag directory. Used on open.
  void load();

  // Every decoded page and the memory they live in.
  void releaseCache();

  // After another process changed the file: headers again (the set of tags cannot change
  // while the file is shared), nothing of the old pages.
  void dropCache();

  // ---- writing ----
  void writeAt(uint64_t off, const void* data, size_t len);

  // Before the first byte of an update reaches the file: room for every page the update adds
  // (so that writing them cannot fail for want of space), then the update mark with the new
  // change counter (so that every other process re-reads the header on its next lock). Nothing
  // to do when nothing changed; the mark goes once per update.
  void prepareWrite();

  // Dirty pages go out in runs of adjacent pages, one write per run. Of the headers only what
  // changed is written: the root pointer of a tag, and the first 512 bytes of the first header
  // (root, free list, change counter, the update mark cleared); a header made anew goes whole.
  void writeDirty();

  // A write of this process failed or an update is given up. When pages of the update reached
  // the file, the mark stays and the index is broken. Otherwise shared opens take the mark back
  // (with the room reserved) and forget the update: the file holds what it held; exclusive
  // opens keep their memory and leave the file marked until a later write succeeds.
  void afterFailedWrite();
  // Runs a step that writes the index; a failure goes through afterFailedWrite before it is
  // reported.
  template <class Step>
  void guardedWrite(Step step) {
    try {
      step();
    } catch (...) {
      afterFailedWrite();
      throw;
    }
  }
  // Writes only the update mark, for an index closed broken: its next open finds it damaged.
  void markForRebuild();

  // ---- locks ----
  void refresh();

  void lockRead();

  bool holdsWrite() const { return std::find(locks.begin(), locks.end(), 'W') != locks.end(); }

  void lockWrite();
  bool tryLockWrite();

  // Mending an update left half written by a copy that is gone (see Cdx::setMender): whether
  // this open may, whether the file carries the mark, and the mending itself (under the write
  // lock, which proves the writer gone).
  std::function<void()> mender;
  bool mending = false;
  bool canMend() const { return mode == OpenMode::Shared && mender && !single && !mending && isOpen; }
  bool markedOnDisk();
  void mend();
  void mendBetweenLocks();  // no lock held
  void rebuildInPlace(const std::vector<SortedKeys>& keys);

  void takeWriteLockedFile();
  // The outermost write lock ended (written or not): back to a read lock or none.
  void releaseAfterWrite();

  void unlock();

  void dropCacheQuietly();

  // An update failed half-way: its in-memory effects are not trusted and none of them is
  // written. Shared opens go back to what the file holds; exclusive opens, whose memory holds
  // changes the file does not, become broken.
  void abandonWrite();

  template <class F>
  auto reading(F&& f) {
    lockRead();
    try {
      auto r = f();
      unlock();
      return r;
    } catch (...) {
      if (mode == OpenMode::Shared && !locks.empty()) {
        locks.pop_back();
        if (locks.empty()) file.unlock(kLockByte, 1);
      }
      throw;
    }
  }

  template <class F>
  auto writing(F&& f) {
    lockWrite();
    decltype(f()) r;
    try {
      r = f();
    } catch (...) {
      abandonWrite();
      throw;
    }
    unlock();
    return r;
  }

  // ---- tree walks ----
  Node* leftmostLeaf(Tree& t) {
    Node* n = &node(t, t.root);
    for (int depth = 0; !n->leaf; ++depth) {
      if (depth > kMaxDepth) damaged("el árbol de la etiqueta es demasiado profundo");
      n = &childOf(t, n, 0);
    }
    return n;
  }
  Node* rightmostLeaf(Tree& t) {
    Node* n = &node(t, t.root);
    for (int depth = 0; !n->leaf; ++depth) {
      if (depth > kMaxDepth) damaged("el árbol de la etiqueta es demasiado profundo");
      n = &childOf(t, n, n->size() - 1);
    }
    return n;
  }

  // Goes down to the leaf holding the first entry for which below(key, rec) is false.
  template <class Below>
  Loc descend(Tree& t, Below below, Path* path) {
    Node* n = &node(t, t.root);
    // An update (it asks for the path) is going to shift the leaf's entries.
    n->prefetch(path && n->leaf);
    for (int depth = 0; !n->leaf; ++depth) {
      if (depth > kMaxDepth) damaged("el árbol de la etiqueta es demasiado profundo");
      int lo = 0, hi = n->size();
      while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (below(n->keyAt(mid), n->rec(mid)))
          lo = mid + 1;
        else
          hi = mid;
      }
      const int i = std::min(lo, n->size() - 1);
      if (path) path->push_back({n, i});
      if (const Node* k = n->kid(i)) Node::prefetchAt(k);
      n = &childOf(t, n, i);
      n->prefetch(path && n->leaf);
    }
    int lo = 0, hi = n->size();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (below(n->keyAt(mid), n->rec(mid)))
        lo = mid + 1;
      else
        hi = mid;
    }
    return {n, lo};
  }

  // Moves a slot past the end of its leaf to the first entry of the next non-empty leaf.
  // Each step must move forward in key order, which also stops a cycle in the chain.
  Loc forward(Tree& t, Loc at) {
    if (at.slot < at.leaf->size()) return at;
    Node* leaf = at.leaf;
    int slot = at.slot;
    const char* pk = nullptr;  // the last entry passed, which the next leaf must follow
    uint32_t pr = 0;
    size_t steps = 0;
    while (slot >= leaf->size()) {
      if (leaf->size()) {
        pk = leaf->keyAt(leaf->size() - 1);
        pr = leaf->lastRec();
      }
      if (leaf->right == kNone) return {};
      if (++steps > pages.size()) damaged("la cadena de hojas forma un ciclo");
      Node* r = &node(t, leaf->right);
      if (!r->leaf) damaged("la cadena de hojas lleva a un nodo interior");
      if (r->size() && pk && compareEntry(pk, pr, r->keyAt(0), r->rec(0), static_cast<size_t>(t.shape.keyLen)) >= 0)
        damaged("la cadena de hojas vuelve atrás");
      leaf = r;
      slot = 0;
    }
    return {leaf, slot};
  }

  // Moves a slot before the start of its leaf to the last entry of the previous non-empty leaf.
  Loc backward(Tree& t, Loc at) {
    Node* leaf = at.leaf;
    int slot = at.slot;
    const char* nk = slot + 1 >= 0 && slot + 1 < leaf->size() ? leaf->keyAt(slot + 1) : nullptr;
    uint32_t nr = nk ? leaf->rec(slot + 1) : 0;
    size_t steps = 0;
    while (slot < 0) {
      if (leaf->size()) {
        nk = leaf->keyAt(0);
        nr = leaf->rec(0);
      }
      if (leaf->left == kNone) return {};
      if (++steps > pages.size()) damaged("la cadena de hojas forma un ciclo");
      Node* l = &node(t, leaf->left);
      if (!l->leaf) damaged("la cadena de hojas lleva a un nodo interior");
      if (l->size() && nk &&
          compareEntry(l->keyAt(l->size() - 1), l->lastRec(), nk, nr, static_cast<size_t>(t.shape.keyLen)) >= 0)
        damaged("la cadena de hojas vuelve atrás");
      leaf = l;
      slot = l->size() - 1;
    }
    return {leaf, slot};
  }

  auto exactBelow(const Tree& t, const char* key, uint32_t rec) {
    const size_t kl = static_cast<size_t>(t.shape.keyLen);
    return [key, rec, kl](const char* k, uint32_t r) { return compareEntry(k, r, key, rec, kl) < 0; };
  }

  // The first entry at or after (key, rec), and whether it is that entry.
  Loc lowerBound(Tree& t, const char* key, uint32_t rec, bool* exact) {
    Loc at = forward(t, descend(t, exactBelow(t, key, rec), nullptr));
    *exact = at.leaf && at.leaf->rec(at.slot) == rec &&
             std::memcmp(at.leaf->keyAt(at.slot), key, static_cast<size_t>(t.shape.keyLen)) == 0;
    return at;
  }

  bool place(IndexPos& pos, int tag, Loc at) {
    pos.tag = tag;
    if (!at.leaf) {
      pos.valid = false;
      return false;
    }
    pos.valid = true;
    const size_t kl = static_cast<size_t>(at.leaf->keyLen);
    pos.key.resize(kl);
    std::memcpy(pos.key.data(), at.leaf->keyAt(at.slot), kl);
    pos.recno = at.leaf->rec(at.slot);
    pos.page = at.leaf->offset;
    pos.slot = at.slot;
    pos.generation = gen;
    return true;
  }

  // The leaf and slot of pos when nothing changed since it was taken.
  Loc fresh(const IndexPos& pos) {
    if (pos.generation != gen || pos.page % kPageSize || pos.page / kPageSize >= pages.size()) return {};
    Node* n = pages[pos.page / kPageSize].get();
    if (!n || !n->leaf || pos.slot < 0 || pos.slot >= n->size() || n->rec(pos.slot) != pos.recno)
      return {};
    return {n, pos.slot};
  }

  void checkKey(const Tree& t, std::string_view key) const {
    if (key.size() != static_cast<size_t>(t.shape.keyLen)) keySizeError(t, key.size());
  }

  // ---- counts ----
  int64_t subtreeCount(Tree& t, Node* n, int depth);

  // ---- updates ----
  // The highest entry of the node at path depth `depth` changed: carry it up while it is the
  // last entry of its parent.
  void carryMax(Path& path, size_t depth, const char* key, uint32_t rec);

  void adjustCounts(Path& path, int delta);

  std::vector<int> leafCuts(const Node& n, const Shape& s, bool appending);

  // Splits `n` at `cuts` into itself and new right neighbours, then enters those in the parent.
  void splitNode(Tree& t, Node* n, Path& path, size_t depth, const std::vector<int>& cuts);

  // Removes the node at the end of path[0, depth) (the child path[depth-1] points at).
  void dropNode(Tree& t, Node* n, Path& path, size_t depth);

  void collapseRoot(Tree& t);

  // Enters (key, rec); `placed`, when given, receives where the new entry stands.
  bool insertEntry(Tree& t, const char* key, uint32_t rec, Loc* placed = nullptr);

  bool removeEntry(Tree& t, const char* key, uint32_t rec);

  // A leaf down to a quarter of its room joins a neighbour under the same parent when the two fit in one page.
  void mergeSparse(Tree& t, Node* leaf, Path& path);

  // Writes a whole tree of sorted keys at the end of the file: leaves packed full, left to
  // right, then each interior level over the one below. Returns the root's offset.
  uint32_t bulkWrite(Tree& t, const SortedKeys& keys);

  template <class Fn>
  void forEachEntry(Tree& t, Fn fn) {
    Loc at = forward(t, {leftmostLeaf(t), 0});
    while (at.leaf) {
      fn(at.leaf->key(at.slot), at.leaf->rec(at.slot));
      at = forward(t, {at.leaf, at.slot + 1});
    }
  }


  void validateInfo(const TagInfo& info, bool needName) const;

  // Entries given sorted, checked (Usage naming the file and tag when out of order).
  SortedKeys sortedKeys(const TagInfo& info, const std::vector<std::pair<std::string, uint32_t>>& sorted) const;
  static Tree treeFor(const TagInfo& info);

  static uint8_t tagOptions(const TagInfo& info, bool compound);

  void takeOpenLock();
};

}  // namespace platform::db
