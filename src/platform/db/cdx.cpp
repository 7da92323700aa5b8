// Compound and single-tag compact index files.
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
// when the keys are text keys made of Spanish collation weights followed by the bytes, and
// byte 488 holds the key type (C, N, D, L). A tag without the type mark was written by another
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
#include "platform/db/cdx.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "platform/db/cdx_page.h"
#include "platform/db/error.h"
#include "platform/db/file.h"

namespace platform::db {

using namespace cdx;

namespace {

constexpr uint64_t kLockByte = 0x7FFFFFFEull;  // shared to read, exclusive to update
constexpr uint64_t kOpenByte = 0x7FFFFFFFull;  // shared by shared opens, exclusive by an exclusive open
constexpr int kCollationAt = 480;
constexpr int kKeyTypeAt = 488;
constexpr int kMaxDepth = 24;
constexpr uint8_t kOptUnique = 0x01, kOptFor = 0x08, kOptCompact = 0x20, kOptCompound = 0x40, kOptStructural = 0x80;
constexpr int kTagNameLength = 10;

int compareEntry(const char* a, uint32_t ra, const char* b, uint32_t rb, size_t keyLen) {
  int c = std::memcmp(a, b, keyLen);
  if (c != 0) return c;
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// A stored key against a partial key: only prefix.size() bytes count; a prefix longer than
// the key compares greater when the key is its beginning.
int comparePrefix(const char* key, size_t keyLen, std::string_view prefix) {
  const size_t n = std::min(keyLen, prefix.size());
  int c = std::memcmp(key, prefix.data(), n);
  if (c != 0) return c;
  return prefix.size() > keyLen ? -1 : 0;
}

std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

}  // namespace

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
  std::vector<char> locks;  // 'R' / 'W', innermost last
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
  [[noreturn]] void damaged(const std::string& detail) const {
    throw DbError(DbError::Kind::Damaged, "El índice " + fileName() + " está dañado: " + detail + ".");
  }
  [[noreturn]] void usage(const std::string& what) const {
    throw DbError(DbError::Kind::Usage, "Índice " + fileName() + ": " + what + ".");
  }
  [[noreturn, gnu::noinline, gnu::cold]] void closedError() const { usage("el fichero está cerrado"); }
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
    if (!isOpen) closedError();
  }

  Tree& firstTree() { return single ? tags.front() : dir; }
  Tree& tagTree(int i) {
    if (i < 0 || i >= static_cast<int>(tags.size())) noTagError(i);
    return tags[static_cast<size_t>(i)];
  }

  // ---- pages ----
  void sizePages() {
    pages.resize(static_cast<size_t>(fileEnd / kPageSize));
    headerPage.resize(static_cast<size_t>(fileEnd / kPageSize), 0);
  }
  void markHeader(uint32_t off) {
    if (off / kPageSize + 1 >= headerPage.size())
      damaged("la cabecera " + std::to_string(off) + " queda fuera del fichero");
    headerPage[off / kPageSize] = 1;
    headerPage[off / kPageSize + 1] = 1;
  }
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
  const uint8_t* rawPage(uint32_t off) {
    const uint32_t no = off / kChunk;
    auto it = rawChunks.find(no);
    if (it == rawChunks.end() || it->second.bytes.size() < off % kChunk + kPageSize) {
      if (rawChunks.size() >= kMaxRawChunks) rawChunks.clear();
      RawChunk chunk;
      chunk.bytes.resize(kChunk);
      chunk.bytes.resize(file.readSome(uint64_t{no} * kChunk, chunk.bytes.data(), kChunk));
      chunk.undecoded = static_cast<int>(chunk.bytes.size() / kPageSize);
      it = rawChunks.insert_or_assign(no, std::move(chunk)).first;
      if (it->second.bytes.size() < off % kChunk + kPageSize) return nullptr;
    }
    return it->second.bytes.data() + off % kChunk;
  }
  void pageDecoded(uint32_t off) {
    auto it = rawChunks.find(off / kChunk);
    if (it != rawChunks.end() && --it->second.undecoded <= 0) rawChunks.erase(it);
  }
  void dropRaw(uint64_t off, uint64_t len) {
    if (rawChunks.empty() || len == 0) return;
    for (uint64_t no = off / kChunk; no <= (off + len - 1) / kChunk; ++no) rawChunks.erase(static_cast<uint32_t>(no));
  }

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
  void releaseSpares() {
    if (spares.size() < 64) return;
    for (auto& p : pages)
      if (p && !p->leaf)
        for (int i = 0; i < p->size(); ++i) p->setKid(i, nullptr);
    spares.clear();
  }

  void markDirty(Node* n) {
    if (!n->dirty) {
      n->dirty = true;
      dirtyList.push_back(n->offset);
    }
    changed = true;
  }

  uint32_t appendPages(int count) {
    const uint64_t off = fileEnd;
    if (off + static_cast<uint64_t>(count) * kPageSize > kLockByte) usage("el fichero alcanzó su tamaño máximo");
    fileEnd += static_cast<uint64_t>(count) * kPageSize;
    sizePages();
    return static_cast<uint32_t>(off);
  }

  uint32_t allocPage() {
    while (freeHead != 0 && freeHead != kNone) {
      const uint32_t off = freeHead;
      if (!validNodeOffset(off) || pages[off / kPageSize]) {
        freeHead = 0;  // a broken list is dropped, never followed into live pages
        break;
      }
      uint32_t next = 0;
      auto it = freedPending.find(off);
      if (it != freedPending.end()) {
        next = it->second;
        freedPending.erase(it);
      } else {
        uint8_t b[4];
        next = file.readSome(off, b, 4) == 4 ? get32(b) : 0;
      }
      freeHead = (next == kNone || validNodeOffset(next)) ? next : 0;
      changed = true;
      return off;
    }
    return appendPages(1);
  }

  void freePage(uint32_t off) {
    if (NodePtr& p = pages[off / kPageSize]) {
      p->live = false;
      spares.push_back(std::move(p));
    }
    freedPending[off] = freeHead == kNone ? 0 : freeHead;
    freeHead = off;
    changed = true;
  }

  // A new node with inline room for `entries` entries (interior nodes: always a full one).
  Node* newNode(Tree& t, bool leaf, bool append = false, int entries = 16) {
    const uint32_t off = append ? appendPages(1) : allocPage();
    NodePtr n = Node::make(arena, t.shape.keyLen, t.shape.pad, leaf, leaf ? entries : t.shape.interiorCapacity() + 2);
    n->offset = off;
    Node* p = n.get();
    pages[off / kPageSize] = std::move(n);
    markDirty(p);
    return p;
  }

  // ---- headers ----
  static void writeTagHeader(Tree& t, uint8_t options) {
    auto& h = t.raw;
    h.fill(0);
    put32(h.data(), t.root);
    put16(h.data() + 12, t.info.keyLength);
    h[14] = options;
    h[15] = 1;
    put16(h.data() + 502, t.info.descending ? 1 : 0);
    const uint32_t keyLen = static_cast<uint32_t>(t.info.keyExpr.size() + 1);
    const uint32_t forLen = static_cast<uint32_t>(t.info.forExpr.size() + 1);
    put16(h.data() + 504, keyLen);  // where the FOR text starts in the pool
    put16(h.data() + 506, forLen);
    put16(h.data() + 508, 0);
    put16(h.data() + 510, keyLen);
    std::memcpy(h.data() + 512, t.info.keyExpr.data(), t.info.keyExpr.size());
    std::memcpy(h.data() + 512 + keyLen, t.info.forExpr.data(), t.info.forExpr.size());
    if (t.info.keyType == 'C') std::memcpy(h.data() + kCollationAt, "SPANISH", 7);
    h[kKeyTypeAt] = static_cast<uint8_t>(t.info.keyType);
    t.headerDirty = t.headerFull = true;
  }

  static void initBagHeader(Tree& t) {
    auto& h = t.raw;
    h.fill(0);
    put32(h.data(), t.root);
    put16(h.data() + 12, kTagNameLength);
    h[14] = kOptCompact | kOptCompound | kOptStructural;
    h[15] = 1;
    put16(h.data() + 504, 1);
    put16(h.data() + 506, 1);
    put16(h.data() + 510, 1);
    t.headerDirty = t.headerFull = true;
  }

  void readHeader(uint32_t off, Tree& t) {
    if (file.readSome(off, t.raw.data(), kHeaderSize) != kHeaderSize)
      damaged("la cabecera " + std::to_string(off) + " queda fuera del fichero");
    t.header = off;
    t.headerDirty = t.headerFull = false;
  }

  // Fills t (but its name) from its raw header. The root is checked by the caller once every
  // header page is known.
  void parseTagHeader(Tree& t) {
    const uint8_t* h = t.raw.data();
    const std::string where = " (cabecera " + std::to_string(t.header) + ")";
    const int keyLen = get16(h + 12);
    const uint8_t opts = h[14];
    if (keyLen < 1 || keyLen > kMaxKeyLength)
      damaged("longitud de clave " + std::to_string(keyLen) + " no válida" + where);
    if (!(opts & kOptCompact) || (opts & 0x10)) damaged("opciones de etiqueta no válidas" + where);
    const int desc = get16(h + 502);
    if (desc > 1) damaged("orden de etiqueta no válido" + where);
    const int keyExprLen = get16(h + 510), forLen = get16(h + 506);
    if (keyExprLen + forLen > 512) damaged("las expresiones no caben en la cabecera" + where);
    auto text = [&](int from, int len) {
      const char* p = reinterpret_cast<const char*>(h + 512 + from);
      return std::string(p, strnlen(p, static_cast<size_t>(len)));
    };
    t.info.keyExpr = text(0, keyExprLen);
    t.info.forExpr = text(keyExprLen, forLen);
    for (char c : t.info.keyExpr + t.info.forExpr)
      if (static_cast<uint8_t>(c) < 0x20) damaged("expresión de clave ilegible" + where);
    t.info.descending = desc == 1;
    t.info.unique = (opts & kOptUnique) != 0;
    t.info.keyLength = static_cast<uint16_t>(keyLen);
    const char type = static_cast<char>(h[kKeyTypeAt]);
    t.info.foreign = std::strchr("CNDL", type) == nullptr || type == 0;
    t.info.keyType = t.info.foreign ? 'C' : type;
    t.unique = t.info.unique;
    t.shape = Shape::of(keyLen, t.info.keyType == 'C' ? ' ' : 0);
    t.root = get32(h);
  }

  void checkRoot(Tree& t) {
    if (!validNodeOffset(t.root))
      damaged("la raíz " + std::to_string(t.root) +
              (&t == &dir ? " del directorio de etiquetas" : " de la etiqueta " + t.info.name) +
              " está fuera de lugar");
  }

  void readFirstHeaderFields() {
    const uint8_t* h = firstTree().raw.data();
    freeHead = get32(h + 4);
    counter = get32be(h + 8);
  }

  // Reads every header and the tag directory. Used on open.
  void load() {
    const uint64_t size = file.size();
    if (size < kHeaderSize + kPageSize) damaged("el fichero es demasiado corto");
    diskSize = size;
    fileEnd = (size + kPageSize - 1) / kPageSize * kPageSize;
    sizePages();
    Tree first;
    readHeader(0, first);
    const uint8_t opts = first.raw[14];
    if (!(opts & kOptCompact)) damaged("no es un índice compacto");
    markHeader(0);
    tags.clear();
    if (!(opts & kOptCompound)) {
      single = true;
      first.info.name = upperAscii(std::filesystem::path(path).stem().string());
      parseTagHeader(first);
      checkRoot(first);
      tags.push_back(std::move(first));
      readFirstHeaderFields();
      return;
    }
    single = false;
    dir = std::move(first);
    if (get16(dir.raw.data() + 12) != kTagNameLength) damaged("el directorio de etiquetas no es válido");
    dir.shape = Shape::of(kTagNameLength, ' ');
    dir.unique = true;
    dir.root = get32(dir.raw.data());
    dir.info.keyLength = kTagNameLength;
    readFirstHeaderFields();
    checkRoot(dir);

    std::vector<std::pair<uint32_t, std::string>> found;
    forEachEntry(dir, [&](std::string_view key, uint32_t off) {
      std::string name(key);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
      bool printable = !name.empty();
      for (char c : name) printable = printable && static_cast<uint8_t>(c) > 0x20 && static_cast<uint8_t>(c) < 0x7F;
      if (!printable) damaged("hay un nombre de etiqueta ilegible");
      if (off % kPageSize || off < kHeaderSize || uint64_t{off} + kHeaderSize > size)
        damaged("la cabecera de la etiqueta " + name + " está fuera de lugar");
      found.emplace_back(off, name);
    });
    std::sort(found.begin(), found.end());
    for (size_t i = 1; i < found.size(); ++i)
      if (found[i].first < found[i - 1].first + kHeaderSize) damaged("dos etiquetas comparten cabecera");
    for (auto& [off, name] : found) {
      Tree t;
      readHeader(off, t);
      t.info.name = name;
      parseTagHeader(t);
      markHeader(off);
      tags.push_back(std::move(t));
    }
    // Directory pages were decoded before the tag headers were known.
    for (const auto& t : tags)
      for (uint32_t p : {t.header, t.header + kPageSize})
        if (pages[p / kPageSize]) damaged("una página del directorio coincide con una cabecera");
    for (auto& t : tags) checkRoot(t);
  }

  // Every decoded page and the memory they live in.
  void releaseCache() {
    pages.clear();
    spares.clear();
    arena.clear();
    rawChunks.clear();
  }

  // After another process changed the file: headers again (the set of tags cannot change
  // while the file is shared), nothing of the old pages.
  void dropCache() {
    releaseCache();
    dirtyList.clear();
    freedPending.clear();
    changed = false;
    ++gen;
    diskSize = file.size();
    fileEnd = (diskSize + kPageSize - 1) / kPageSize * kPageSize;
    sizePages();
    markHeader(0);
    for (auto& t : tags) markHeader(t.header);
    if (!single) {
      readHeader(0, dir);
      dir.root = get32(dir.raw.data());
      checkRoot(dir);
    }
    for (auto& t : tags) {
      const std::string name = t.info.name;
      readHeader(t.header, t);
      parseTagHeader(t);
      t.info.name = name;
      checkRoot(t);
    }
    readFirstHeaderFields();
  }

  // ---- writing ----
  void writeAt(uint64_t off, const void* data, size_t len) {
    dropRaw(off, len);
    file.writeExact(off, data, len);
    diskSize = std::max(diskSize, off + len);
  }

  // Dirty pages go out in runs of adjacent pages, one write per run. Of the headers only what
  // changed is written: the root pointer of a tag, and root, free list and change counter
  // (bytes 0-11) of the first header; a header made anew goes whole.
  void writeDirty() {
    std::sort(dirtyList.begin(), dirtyList.end());
    dirtyList.erase(std::unique(dirtyList.begin(), dirtyList.end()), dirtyList.end());
    // Runs stop at 64 pages: a whole new file goes out in writes of 32 KB, not one buffer of it.
    constexpr size_t kRunPages = 64;
    if (!runBuffer) runBuffer = std::make_unique<uint8_t[]>(kRunPages * kPageSize);
    uint8_t* run = runBuffer.get();
    size_t runLen = 0;
    uint64_t runStart = 0;
    auto flushRun = [&] {
      if (runLen) writeAt(runStart, run, runLen);
      runLen = 0;
    };
    for (uint32_t off : dirtyList) {
      Node* n = off / kPageSize < pages.size() ? pages[off / kPageSize].get() : nullptr;
      if (!n || !n->dirty) continue;
      if (runStart + runLen != off || runLen >= kRunPages * kPageSize) {
        flushRun();
        runStart = off;
      }
      encodeNode(*n, Shape::of(n->keyLen, n->pad), run + runLen);
      runLen += kPageSize;
      n->dirty = false;
    }
    flushRun();
    dirtyList.clear();
    for (auto& [off, next] : freedPending) {
      if (pages[off / kPageSize]) continue;
      uint8_t page[kPageSize] = {};
      put32(page, next);
      writeAt(off, page, kPageSize);
    }
    freedPending.clear();
    // A page allocated and freed again before ever being written still has to exist.
    if (diskSize < fileEnd) {
      file.truncate(fileEnd);
      diskSize = fileEnd;
    }
    Tree& first = firstTree();
    const bool firstFull = first.headerFull;
    auto writeHeader = [&](Tree& t) {
      put32(t.raw.data(), t.root);
      if (t.headerDirty && &t != &first) writeAt(t.header, t.raw.data(), t.headerFull ? kHeaderSize : 4);
      t.headerDirty = t.headerFull = false;
    };
    if (!single) writeHeader(dir);
    for (Tree& t : tags) writeHeader(t);
    put32(first.raw.data() + 4, freeHead);
    put32be(first.raw.data() + 8, counter);
    writeAt(0, first.raw.data(), firstFull ? kHeaderSize : 12);
    changed = false;
  }

  // ---- locks ----
  void refresh() {
    uint8_t b[8];
    if (file.readSome(4, b, 8) != 8) damaged("la cabecera está incompleta");
    if (get32be(b + 4) != counter || get32(b) != freeHead) dropCache();
  }

  void lockRead() {
    requireOpen();
    if (mode == OpenMode::Exclusive) return;
    if (locks.empty()) {
      file.lockWait(kLockByte, 1, File::LockType::Shared);
      try {
        refresh();
      } catch (...) {
        file.unlock(kLockByte, 1);
        throw;
      }
    }
    locks.push_back('R');
  }

  bool holdsWrite() const { return std::find(locks.begin(), locks.end(), 'W') != locks.end(); }

  void lockWrite() {
    requireOpen();
    if (mode == OpenMode::Exclusive) return;
    if (!holdsWrite()) {
      // Never upgrade in place: two readers upgrading would wait for each other forever.
      if (!locks.empty()) file.unlock(kLockByte, 1);
      file.lockWait(kLockByte, 1, File::LockType::Exclusive);
      try {
        refresh();
      } catch (...) {
        releaseAfterWrite();
        throw;
      }
    }
    locks.push_back('W');
  }

  // The outermost write lock ended (written or not): back to a read lock or none.
  void releaseAfterWrite() {
    if (locks.empty())
      file.unlock(kLockByte, 1);
    else
      file.lockWait(kLockByte, 1, File::LockType::Shared);
  }

  void unlock() {
    if (!isOpen || mode == OpenMode::Exclusive || locks.empty()) return;
    const char kind = locks.back();
    locks.pop_back();
    if (kind == 'W' && !holdsWrite()) {
      try {
        if (changed) {
          ++counter;
          writeDirty();
        }
      } catch (...) {
        dropCacheQuietly();
        releaseAfterWrite();
        throw;
      }
      releaseAfterWrite();
    } else if (locks.empty()) {
      file.unlock(kLockByte, 1);
    }
  }

  void dropCacheQuietly() {
    try {
      dropCache();
    } catch (...) {
      // the next operation reports the damage
    }
  }

  // An update failed half-way: its in-memory effects are not trusted; nothing is written.
  void abandonWrite() {
    dropCacheQuietly();
    if (mode == OpenMode::Exclusive || locks.empty()) return;
    locks.pop_back();
    if (!holdsWrite()) releaseAfterWrite();
  }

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
  int64_t subtreeCount(Tree& t, Node* n, int depth) {
    if (n->leaf) return n->size();
    if (n->subtree >= 0) return n->subtree;
    if (depth > kMaxDepth) damaged("el árbol de la etiqueta es demasiado profundo");
    int64_t sum = 0;
    for (int i = 0; i < n->size(); ++i) sum += subtreeCount(t, &childOf(t, n, i), depth + 1);
    n->subtree = sum;
    return sum;
  }

  // ---- updates ----
  // The highest entry of the node at path depth `depth` changed: carry it up while it is the
  // last entry of its parent.
  void carryMax(Path& path, size_t depth, const char* key, uint32_t rec) {
    for (size_t i = depth; i-- > 0;) {
      Step& s = path[i];
      setEntryKey(*s.node, s.idx, key, rec);
      markDirty(s.node);
      if (s.idx != s.node->size() - 1) break;
    }
  }

  void adjustCounts(Path& path, int delta) {
    for (Step& s : path)
      if (s.node->subtree >= 0) s.node->subtree += delta;
  }

  std::vector<int> leafCuts(const Node& n, const Shape& s, bool appending) {
    const int count = n.size();
    // Scratch kept between splits (a split comes every few insertions).
    auto& frag = cutScratch.frag;
    auto& full = cutScratch.full;
    auto& sum = cutScratch.sum;
    auto& preMax = cutScratch.preMax;
    auto& sufMax = cutScratch.sufMax;
    frag.assign(static_cast<size_t>(count), 0);
    full.assign(static_cast<size_t>(count), 0);
    sum.assign(static_cast<size_t>(count) + 1, 0);
    preMax.assign(static_cast<size_t>(count) + 1, 0);
    sufMax.assign(static_cast<size_t>(count) + 1, 0);
    for (int i = 0; i < count; ++i) {
      full[static_cast<size_t>(i)] = s.keyLen - n.trail(i);
      frag[static_cast<size_t>(i)] = i ? n.stored(i) : full[static_cast<size_t>(i)];
      sum[static_cast<size_t>(i) + 1] = sum[static_cast<size_t>(i)] + frag[static_cast<size_t>(i)];
      preMax[static_cast<size_t>(i) + 1] = std::max(preMax[static_cast<size_t>(i)], n.rec(i));
    }
    for (int i = count - 1; i >= 0; --i)
      sufMax[static_cast<size_t>(i)] = std::max(sufMax[static_cast<size_t>(i) + 1], n.rec(i));
    auto leftBytes = [&](int cut) {
      return cut * entryBytesFor(preMax[static_cast<size_t>(cut)], s.dtBits) + sum[static_cast<size_t>(cut)];
    };
    auto rightBytes = [&](int cut) {
      return (count - cut) * entryBytesFor(sufMax[static_cast<size_t>(cut)], s.dtBits) +
             full[static_cast<size_t>(cut)] + (sum[static_cast<size_t>(count)] - sum[static_cast<size_t>(cut) + 1]);
    };
    // Appending at the end of the tree keeps the full page full: sequential keys then pack.
    if (appending && count > 1 && leftBytes(count - 1) <= kLeafRoom && rightBytes(count - 1) <= kLeafRoom)
      return {count - 1};
    int best = -1;
    int64_t bestWorst = 0;
    for (int cut = 1; cut < count; ++cut) {
      const int64_t l = leftBytes(cut), r = rightBytes(cut);
      if (l > kLeafRoom || r > kLeafRoom) continue;
      const int64_t worst = std::max(l, r);
      if (best < 0 || worst < bestWorst) {
        best = cut;
        bestWorst = worst;
      }
    }
    if (best > 0) return {best};
    // No two-way cut fits (long keys that lost their shared prefixes): pack greedily.
    std::vector<int> cuts;
    int start = 0;
    while (start < count) {
      int end = start + 1;
      uint32_t mx = n.rec(start);
      int64_t bytes = full[static_cast<size_t>(start)];
      while (end < count) {
        const uint32_t m2 = std::max(mx, n.rec(end));
        const int64_t b2 = bytes + frag[static_cast<size_t>(end)];
        if ((end - start + 1) * entryBytesFor(m2, s.dtBits) + b2 > kLeafRoom) break;
        mx = m2;
        bytes = b2;
        ++end;
      }
      if (start) cuts.push_back(start);
      start = end;
    }
    return cuts;
  }

  // Splits `n` at `cuts` into itself and new right neighbours, then enters those in the parent.
  void splitNode(Tree& t, Node* n, Path& path, size_t depth, const std::vector<int>& cuts) {
    Node* oldRight = n->right != kNone ? &node(t, n->right) : nullptr;
    std::vector<Node*> parts{n};
    const int room = n->leaf ? leafRoomFor(n->size(), leafUsed(*n, t.shape)) : 0;
    for (size_t p = 0; p < cuts.size(); ++p) {
      const int from = cuts[p];
      const int to = p + 1 < cuts.size() ? cuts[p + 1] : n->size();
      Node* m = newNode(t, n->leaf, false, std::max(room, to - from));
      m->appendRange(*n, from, to);
      parts.push_back(m);
    }
    const int keep = cuts.front();
    n->truncate(keep);
    for (Node* p : parts) {
      if (p->leaf)
        resumLeaf(*p, t.shape);  // each part's first entry now starts a page
      else
        p->subtree = -1;
      markDirty(p);
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      parts[i]->right = parts[i + 1]->offset;
      parts[i + 1]->left = parts[i]->offset;
    }
    parts.back()->right = oldRight ? oldRight->offset : kNone;
    if (oldRight) {
      oldRight->left = parts.back()->offset;
      markDirty(oldRight);
    }

    if (depth == 0) {  // n was the root
      Node* r = newNode(t, false);
      r->root = true;
      n->root = false;
      for (Node* p : parts) interiorInsert(*r, r->size(), p->keyAt(p->size() - 1), p->lastRec(), p->offset, p);
      t.root = r->offset;
      t.headerDirty = true;
      changed = true;
      return;
    }
    Step& s = path[depth - 1];
    Node* parent = s.node;
    const bool atEnd = s.idx == parent->size() - 1 && parent->right == kNone;
    setEntryKey(*parent, s.idx, n->keyAt(n->size() - 1), n->lastRec());
    for (size_t i = 1; i < parts.size(); ++i)
      interiorInsert(*parent, s.idx + static_cast<int>(i), parts[i]->keyAt(parts[i]->size() - 1), parts[i]->lastRec(),
                     parts[i]->offset, parts[i]);
    markDirty(parent);
    const int cap = t.shape.interiorCapacity();
    if (parent->size() > cap) {
      std::vector<int> pc;
      const int count = parent->size();
      if (atEnd && count - cap <= cap) {
        pc.push_back(cap);
      } else {
        const int shares = (count + cap - 1) / cap < 2 ? 2 : (count + cap - 1) / cap;
        for (int i = 1; i < shares; ++i) pc.push_back(count * i / shares);
      }
      splitNode(t, parent, path, depth - 1, pc);
    }
  }

  // Removes the node at the end of path[0, depth) (the child path[depth-1] points at).
  void dropNode(Tree& t, Node* n, Path& path, size_t depth) {
    Node* l = n->left != kNone ? &node(t, n->left) : nullptr;
    Node* r = n->right != kNone ? &node(t, n->right) : nullptr;
    if (l) {
      l->right = n->right;
      markDirty(l);
    }
    if (r) {
      r->left = n->left;
      markDirty(r);
    }
    freePage(n->offset);
    Step& s = path[depth - 1];
    Node* parent = s.node;
    interiorErase(*parent, s.idx);
    markDirty(parent);
    if (parent->size() == 0) {
      if (depth - 1 == 0) {  // the root lost its last child: the tree is empty
        parent->leaf = true;
        parent->left = parent->right = kNone;
        parent->subtree = -1;
        recomputeLeaf(*parent, t.shape);
      } else {
        dropNode(t, parent, path, depth - 1);
      }
    } else if (s.idx == parent->size()) {
      carryMax(path, depth - 1, parent->keyAt(parent->size() - 1), parent->lastRec());
    }
  }

  void collapseRoot(Tree& t) {
    for (;;) {
      Node* r = &node(t, t.root);
      if (r->leaf || r->size() != 1) return;
      Node* c = &childOf(t, r, 0);
      c->root = true;
      c->left = c->right = kNone;
      markDirty(c);
      freePage(r->offset);
      t.root = c->offset;
      t.headerDirty = true;
    }
  }

  // Enters (key, rec); `placed`, when given, receives where the new entry stands.
  bool insertEntry(Tree& t, const char* key, uint32_t rec, Loc* placed = nullptr) {
    releaseSpares();
    Path path;
    const size_t kl = static_cast<size_t>(t.shape.keyLen);
    const uint32_t probe = t.unique ? 0 : rec;
    Loc at = descend(t, exactBelow(t, key, probe), &path);
    Loc found = forward(t, at);
    if (found.leaf && std::memcmp(found.leaf->keyAt(found.slot), key, kl) == 0 &&
        (t.unique || found.leaf->rec(found.slot) == rec))
      return false;
    Node* leaf = at.leaf;
    const bool appending = at.slot == leaf->size() && leaf->right == kNone;
    leafInsert(*leaf, at.slot, key, rec, t.shape);
    markDirty(leaf);
    adjustCounts(path, +1);
    if (at.slot == leaf->size() - 1) carryMax(path, path.size(), key, rec);
    if (leafUsed(*leaf, t.shape) > kLeafRoom)
      splitNode(t, leaf, path, path.size(), leafCuts(*leaf, t.shape, appending));
    ++gen;
    if (placed) {
      // A split leaves the first part in place and chains the others to its right.
      int slot = at.slot;
      while (slot >= leaf->size() && leaf->right != kNone) {
        slot -= leaf->size();
        leaf = &node(t, leaf->right);
      }
      *placed = {leaf, slot};
    }
    return true;
  }

  bool removeEntry(Tree& t, const char* key, uint32_t rec) {
    releaseSpares();
    Path path;
    const size_t kl = static_cast<size_t>(t.shape.keyLen);
    Loc at = descend(t, exactBelow(t, key, rec), &path);
    Node* leaf = at.leaf;
    if (at.slot >= leaf->size() || leaf->rec(at.slot) != rec ||
        std::memcmp(leaf->keyAt(at.slot), key, kl) != 0)
      return false;
    leafErase(*leaf, at.slot, t.shape);
    markDirty(leaf);
    adjustCounts(path, -1);
    if (leaf->size() == 0 && !path.empty()) {
      dropNode(t, leaf, path, path.size());
    } else {
      if (at.slot == leaf->size() && leaf->size() > 0)
        carryMax(path, path.size(), leaf->keyAt(leaf->size() - 1), leaf->lastRec());
      if (leafUsed(*leaf, t.shape) > kLeafRoom)  // a page another writer packed tighter than we do
        splitNode(t, leaf, path, path.size(), leafCuts(*leaf, t.shape, false));
      else
        mergeSparse(t, leaf, path);
    }
    collapseRoot(t);
    ++gen;
    return true;
  }

  // A leaf down to a quarter of its room joins a neighbour under the same parent when the two fit in one page.
  void mergeSparse(Tree& t, Node* leaf, Path& path) {
    if (path.empty() || leafUsed(*leaf, t.shape) > kLeafRoom / 4) return;
    Step& s = path.back();
    Node* parent = s.node;
    Node* a = nullptr;
    Node* b = nullptr;
    int bIdx = 0;
    if (s.idx + 1 < parent->size() && leaf->right == parent->child(s.idx + 1)) {
      Node* r = &node(t, leaf->right);
      if (r->leaf && mergedUsed(*leaf, *r, t.shape) <= kLeafRoom) {
        a = leaf;
        b = r;
        bIdx = s.idx + 1;
      }
    }
    if (!a && s.idx > 0 && leaf->left == parent->child(s.idx - 1)) {
      Node* l = &node(t, leaf->left);
      if (l->leaf && mergedUsed(*l, *leaf, t.shape) <= kLeafRoom) {
        a = l;
        b = leaf;
        bIdx = s.idx;
      }
    }
    if (!a) return;
    for (int i = 0; i < b->size(); ++i)
      leafInsert(*a, a->size(), b->keyAt(i), b->rec(i), t.shape);
    markDirty(a);
    // a takes b's place as the holder of b's highest entry
    setEntryKey(*parent, bIdx - 1, parent->keyAt(bIdx), parent->rec(bIdx));
    s.idx = bIdx;
    b->truncate(0);
    dropNode(t, b, path, path.size());
  }

  // Builds a whole tree from sorted entries: leaves packed full, left to right, then each
  // interior level over the one below. Returns the root.
  uint32_t bulkBuild(Tree& t, const std::vector<std::pair<std::string, uint32_t>>& sorted) {
    const size_t kl = static_cast<size_t>(t.shape.keyLen);
    // First where each leaf starts, so that each is made with room for exactly its entries.
    struct LeafPlan {
      size_t from = 0;
      int fragBytes = 0;
      uint32_t maxRec = 0;
    };
    std::vector<LeafPlan> plan(1);
    std::vector<std::array<uint8_t, 2>> packing(sorted.size());  // dup, trail of each entry in its leaf
    {
      int size = 0;
      int width = entryBytesFor(0, t.shape.dtBits);  // entry bytes of the current leaf
      for (size_t i = 0; i < sorted.size(); ++i) {
        const auto& [key, rec] = sorted[i];
        LeafPlan* cur = &plan.back();
        int dup, trail;
        packingOf(size ? sorted[i - 1].first.data() : nullptr, key.data(), t.shape, dup, trail);
        const int w = rec > cur->maxRec ? entryBytesFor(rec, t.shape.dtBits) : width;
        if (size && (size + 1) * w + cur->fragBytes + (t.shape.keyLen - dup - trail) > kLeafRoom) {
          plan.push_back({i, 0, 0});
          cur = &plan.back();
          size = 0;
          dup = 0;
          width = entryBytesFor(rec, t.shape.dtBits);
        } else {
          width = w;
        }
        ++size;
        packing[i] = {static_cast<uint8_t>(dup), static_cast<uint8_t>(trail)};
        cur->fragBytes += t.shape.keyLen - dup - trail;
        cur->maxRec = std::max(cur->maxRec, rec);
      }
    }
    std::vector<Node*> level;
    level.reserve(plan.size());
    for (size_t p = 0; p < plan.size(); ++p) {
      const size_t to = p + 1 < plan.size() ? plan[p + 1].from : sorted.size();
      const int n = static_cast<int>(to - plan[p].from);
      Node* leaf = newNode(t, true, true, n);
      char* e = n ? leaf->grow(n) : nullptr;
      for (size_t i = plan[p].from; i < to; ++i, e += leaf->stride()) {
        const int slot = static_cast<int>(i - plan[p].from);
        std::memcpy(e, sorted[i].first.data(), kl);
        leaf->setRec(slot, sorted[i].second);
        leaf->setPacking(slot, packing[i][0], packing[i][1]);
      }
      leaf->fragBytes = plan[p].fragBytes;
      leaf->maxRec = plan[p].maxRec;
      level.push_back(leaf);
    }
    const int cap = t.shape.interiorCapacity();
    for (;;) {
      for (size_t i = 0; i + 1 < level.size(); ++i) {
        level[i]->right = level[i + 1]->offset;
        level[i + 1]->left = level[i]->offset;
      }
      if (level.size() == 1) break;
      std::vector<Node*> up;
      for (size_t i = 0; i < level.size(); i += static_cast<size_t>(cap)) {
        Node* p = newNode(t, false, true);
        int64_t below = 0;
        for (size_t j = i; j < std::min(level.size(), i + static_cast<size_t>(cap)); ++j) {
          Node* c = level[j];
          interiorInsert(*p, p->size(), c->keyAt(c->size() - 1), c->lastRec(), c->offset, c);
          below += c->leaf ? c->size() : c->subtree;
        }
        p->subtree = below;
        up.push_back(p);
      }
      level.swap(up);
    }
    level.front()->root = true;
    return level.front()->offset;
  }

  template <class Fn>
  void forEachEntry(Tree& t, Fn fn) {
    Loc at = forward(t, {leftmostLeaf(t), 0});
    while (at.leaf) {
      fn(at.leaf->key(at.slot), at.leaf->rec(at.slot));
      at = forward(t, {at.leaf, at.slot + 1});
    }
  }

  void validateEntries(const Tree& t, const std::vector<std::pair<std::string, uint32_t>>& sorted) const {
    const size_t kl = static_cast<size_t>(t.shape.keyLen);
    for (size_t i = 0; i < sorted.size(); ++i) {
      checkKey(t, sorted[i].first);
      if (i) {
        const int c = compareEntry(sorted[i - 1].first.data(), sorted[i - 1].second, sorted[i].first.data(),
                                   sorted[i].second, kl);
        if (c >= 0 || (t.unique && std::memcmp(sorted[i - 1].first.data(), sorted[i].first.data(), kl) == 0))
          usage("las claves de la etiqueta " + t.info.name + " no llegan ordenadas");
      }
    }
  }

  void validateInfo(const TagInfo& info, bool needName) const {
    if (needName) {
      bool ok = !info.name.empty() && info.name.size() <= static_cast<size_t>(kTagNameLength) &&
                !(info.name[0] >= '0' && info.name[0] <= '9');
      for (char c : info.name)
        ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
      if (!ok) usage("el nombre de etiqueta \"" + info.name + "\" no es válido");
    }
    if (info.keyLength < 1 || info.keyLength > kMaxKeyLength)
      usage("la clave de la etiqueta " + info.name + " mide " + std::to_string(info.keyLength) + " bytes");
    if (!std::strchr("CNDL", info.keyType) || info.keyType == 0)
      usage("tipo de clave no válido en la etiqueta " + info.name);
    if (info.keyExpr.empty() || info.keyExpr.size() + info.forExpr.size() + 2 > 512)
      usage("la expresión de la etiqueta " + info.name + " no es válida o es demasiado larga");
    for (char c : info.keyExpr + info.forExpr)
      if (c == '\0') usage("la expresión de la etiqueta " + info.name + " no es válida");
  }

  static Tree treeFor(const TagInfo& info) {
    Tree t;
    t.info = info;
    t.info.foreign = false;
    t.unique = info.unique;
    t.shape = Shape::of(info.keyLength, info.keyType == 'C' ? ' ' : 0);
    return t;
  }

  static uint8_t tagOptions(const TagInfo& info, bool compound) {
    uint8_t o = kOptCompact;
    if (compound) o |= kOptCompound;
    if (info.unique) o |= kOptUnique;
    if (!info.forExpr.empty()) o |= kOptFor;
    return o;
  }

  void takeOpenLock() {
    const auto type = mode == OpenMode::Shared ? File::LockType::Shared : File::LockType::Exclusive;
    if (!file.tryLock(kOpenByte, 1, type))
      throw DbError(
          DbError::Kind::Locked,
          mode == OpenMode::Shared
              ? "El índice " + fileName() + " está abierto en exclusiva por otro usuario."
              : "El índice " + fileName() + " está en uso por otro usuario y no se puede abrir en exclusiva.");
  }
};

// ---------------------------------------------------------------------------------------------

Cdx::Cdx(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Cdx::~Cdx() {
  if (impl_ && impl_->isOpen) {
    try {
      close();
    } catch (...) {
      // a destructor cannot report; callers that care close() first
    }
  }
}

std::unique_ptr<Cdx> Cdx::create(const std::string& path, OpenMode mode) {
  auto d = std::make_unique<Impl>();
  d->path = path;
  d->mode = mode;
  d->file = File::create(path);
  try {
    d->takeOpenLock();
    d->fileEnd = kHeaderSize;
    d->sizePages();
    d->markHeader(0);
    d->dir.header = 0;
    d->dir.shape = Shape::of(kTagNameLength, ' ');
    d->dir.unique = true;
    d->dir.info.keyLength = kTagNameLength;
    Node* root = d->newNode(d->dir, true, true);
    root->root = true;
    d->dir.root = root->offset;
    Impl::initBagHeader(d->dir);
    d->isOpen = true;
    d->writeDirty();
  } catch (...) {
    d->file.close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw;
  }
  return std::unique_ptr<Cdx>(new Cdx(std::move(d)));
}

std::unique_ptr<Cdx> Cdx::createSingle(const std::string& path, const TagInfo& info,
                                       const std::vector<std::pair<std::string, uint32_t>>& sorted) {
  auto d = std::make_unique<Impl>();
  d->path = path;
  d->mode = OpenMode::Exclusive;
  TagInfo ti = info;
  ti.name = upperAscii(info.name);
  d->validateInfo(ti, false);
  Tree t = Impl::treeFor(ti);
  d->validateEntries(t, sorted);
  d->file = File::create(path);
  try {
    d->takeOpenLock();
    d->single = true;
    d->fileEnd = kHeaderSize;
    d->sizePages();
    d->markHeader(0);
    d->tags.push_back(std::move(t));
    Tree& tt = d->tags.back();
    tt.header = 0;
    tt.root = d->bulkBuild(tt, sorted);
    Impl::writeTagHeader(tt, Impl::tagOptions(ti, false));
    d->isOpen = true;
    d->writeDirty();
  } catch (...) {
    d->file.close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw;
  }
  return std::unique_ptr<Cdx>(new Cdx(std::move(d)));
}

std::unique_ptr<Cdx> Cdx::open(const std::string& path, OpenMode mode) {
  auto d = std::make_unique<Impl>();
  d->path = path;
  d->mode = mode;
  d->file = File::open(path);
  d->takeOpenLock();
  if (mode == OpenMode::Shared) d->file.lockWait(kLockByte, 1, File::LockType::Shared);
  try {
    d->load();
  } catch (...) {
    if (mode == OpenMode::Shared) d->file.unlock(kLockByte, 1);
    throw;
  }
  if (mode == OpenMode::Shared) d->file.unlock(kLockByte, 1);
  d->isOpen = true;
  return std::unique_ptr<Cdx>(new Cdx(std::move(d)));
}

const std::string& Cdx::path() const { return impl_->path; }
std::string Cdx::name() const { return impl_->fileName(); }
bool Cdx::single() const { return impl_->single; }
int Cdx::tagCount() const { return static_cast<int>(impl_->tags.size()); }
const TagInfo& Cdx::tag(int i) const { return impl_->tagTree(i).info; }

int Cdx::tagIndex(std::string_view name) const {
  std::string n = upperAscii(name);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  for (size_t i = 0; i < impl_->tags.size(); ++i)
    if (upperAscii(impl_->tags[i].info.name) == n) return static_cast<int>(i);
  return -1;
}

void Cdx::addTag(const TagInfo& info, const std::vector<std::pair<std::string, uint32_t>>& sorted) {
  Impl& d = *impl_;
  d.requireOpen();
  if (d.single) d.usage("un índice de una sola etiqueta no admite más etiquetas");
  if (d.mode != OpenMode::Exclusive) d.usage("solo se pueden añadir etiquetas con el índice abierto en exclusiva");
  TagInfo ti = info;
  ti.name = upperAscii(info.name);
  d.validateInfo(ti, true);
  if (tagIndex(ti.name) >= 0) d.usage("la etiqueta " + ti.name + " ya existe");
  Tree t = Impl::treeFor(ti);
  d.validateEntries(t, sorted);
  try {
    t.header = d.appendPages(2);
    d.markHeader(t.header);
    d.tags.push_back(std::move(t));
    Tree& tt = d.tags.back();
    tt.root = d.bulkBuild(tt, sorted);
    Impl::writeTagHeader(tt, Impl::tagOptions(ti, true));
    std::string key = ti.name;
    key.resize(kTagNameLength, ' ');
    d.insertEntry(d.dir, key.data(), tt.header);
    ++d.gen;
    // A new tag goes to disk at once: a later failure then never leaves a tag in memory whose
    // header the file lacks.
    ++d.counter;
    d.writeDirty();
  } catch (...) {
    if (!d.tags.empty() && d.tags.back().info.name == ti.name) d.tags.pop_back();
    d.dropCacheQuietly();
    throw;
  }
}

bool Cdx::insert(int tag, std::string_view key, uint32_t recno, IndexPos* pos) {
  Impl& d = *impl_;
  d.requireOpen();
  Tree& t = d.tagTree(tag);
  d.checkKey(t, key);
  return d.writing([&] {
    Loc at;
    if (!d.insertEntry(t, key.data(), recno, pos ? &at : nullptr)) return false;
    if (pos) d.place(*pos, tag, at);
    return true;
  });
}

bool Cdx::remove(int tag, std::string_view key, uint32_t recno) {
  Impl& d = *impl_;
  d.requireOpen();
  Tree& t = d.tagTree(tag);
  d.checkKey(t, key);
  return d.writing([&] { return d.removeEntry(t, key.data(), recno); });
}

bool Cdx::first(int tag, IndexPos& pos) {
  Impl& d = *impl_;
  d.requireOpen();
  Tree& t = d.tagTree(tag);
  return d.reading([&] { return d.place(pos, tag, d.forward(t, {d.leftmostLeaf(t), 0})); });
}

bool Cdx::last(int tag, IndexPos& pos) {
  Impl& d = *impl_;
  d.requireOpen();
  Tree& t = d.tagTree(tag);
  return d.reading([&] {
    Node* leaf = d.rightmostLeaf(t);
    return d.place(pos, tag, d.backward(t, {leaf, leaf->size() - 1}));
  });
}

bool Cdx::next(IndexPos& pos) {
  Impl& d = *impl_;
  d.requireOpen();
  if (!pos.valid) return false;
  Tree& t = d.tagTree(pos.tag);
  d.checkKey(t, pos.key);
  return d.reading([&] {
    Loc at = d.fresh(pos);
    if (at.leaf) return d.place(pos, pos.tag, d.forward(t, {at.leaf, at.slot + 1}));
    bool exact = false;
    Loc lb = d.lowerBound(t, pos.key.data(), pos.recno, &exact);
    if (lb.leaf && exact) lb = d.forward(t, {lb.leaf, lb.slot + 1});
    return d.place(pos, pos.tag, lb);
  });
}

bool Cdx::prev(IndexPos& pos) {
  Impl& d = *impl_;
  d.requireOpen();
  if (!pos.valid) return false;
  Tree& t = d.tagTree(pos.tag);
  d.checkKey(t, pos.key);
  return d.reading([&] {
    Loc at = d.fresh(pos);
    if (!at.leaf) {
      bool exact = false;
      at = d.lowerBound(t, pos.key.data(), pos.recno, &exact);
      if (!at.leaf) {  // everything is before it
        Node* leaf = d.rightmostLeaf(t);
        return d.place(pos, pos.tag, d.backward(t, {leaf, leaf->size() - 1}));
      }
    }
    return d.place(pos, pos.tag, d.backward(t, {at.leaf, at.slot - 1}));
  });
}

bool Cdx::seek(int tag, std::string_view prefix, IndexPos& pos) {
  Impl& d = *impl_;
  d.requireOpen();
  Tree& t = d.tagTree(tag);
  const size_t kl = static_cast<size_t>(t.shape.keyLen);
  return d.reading([&] {
    auto below = [&](const char* k, uint32_t) { return comparePrefix(k, kl, prefix) < 0; };
    return d.place(pos, tag, d.forward(t, d.descend(t, below, nullptr)));
  });
}

bool Cdx::seekAfter(int tag, std::string_view prefix, IndexPos& pos) {
  Impl& d = *impl_;
  d.requireOpen();
  Tree& t = d.tagTree(tag);
  const size_t kl = static_cast<size_t>(t.shape.keyLen);
  return d.reading([&] {
    auto below = [&](const char* k, uint32_t) { return comparePrefix(k, kl, prefix) <= 0; };
    return d.place(pos, tag, d.forward(t, d.descend(t, below, nullptr)));
  });
}

bool Cdx::find(int tag, std::string_view key, uint32_t recno, IndexPos& pos) {
  Impl& d = *impl_;
  d.requireOpen();
  Tree& t = d.tagTree(tag);
  d.checkKey(t, key);
  return d.reading([&] {
    bool exact = false;
    Loc at = d.lowerBound(t, key.data(), recno, &exact);
    return d.place(pos, tag, exact ? at : Loc{});
  });
}

bool Cdx::seekEntry(int tag, std::string_view key, uint32_t recno, IndexPos& pos) {
  Impl& d = *impl_;
  d.requireOpen();
  Tree& t = d.tagTree(tag);
  d.checkKey(t, key);
  return d.reading([&] {
    bool exact = false;
    return d.place(pos, tag, d.lowerBound(t, key.data(), recno, &exact));
  });
}

uint32_t Cdx::peek(const IndexPos& pos, int step) {
  Impl& d = *impl_;
  if (!d.isOpen || !pos.valid) return 0;
  Loc at = d.fresh(pos);
  if (!at.leaf) return 0;
  const int slot = at.slot + step;
  return slot >= 0 && slot < at.leaf->size() ? at.leaf->rec(slot) : 0;
}

uint32_t Cdx::ordinal(const IndexPos& pos) {
  Impl& d = *impl_;
  d.requireOpen();
  if (!pos.valid) return 0;
  Tree& t = d.tagTree(pos.tag);
  d.checkKey(t, pos.key);
  return d.reading([&] {
    Path path;
    Loc at = d.descend(t, d.exactBelow(t, pos.key.data(), pos.recno), &path);
    int64_t before = 0;
    int depth = 0;
    for (Step& s : path) {
      ++depth;
      for (int j = 0; j < s.idx; ++j)
        before += d.subtreeCount(t, &d.childOf(t, s.node, j), depth);
    }
    return static_cast<uint32_t>(before + at.slot + 1);
  });
}

uint32_t Cdx::count(int tag) {
  Impl& d = *impl_;
  d.requireOpen();
  Tree& t = d.tagTree(tag);
  return d.reading([&] { return static_cast<uint32_t>(d.subtreeCount(t, &d.node(t, t.root), 0)); });
}

void Cdx::lockRead() { impl_->lockRead(); }
void Cdx::lockWrite() { impl_->lockWrite(); }
void Cdx::unlock() { impl_->unlock(); }
uint64_t Cdx::generation() const { return impl_->gen; }

void Cdx::flush() {
  Impl& d = *impl_;
  d.requireOpen();
  if (d.changed && (d.mode == OpenMode::Exclusive || d.holdsWrite())) {
    ++d.counter;
    d.writeDirty();
  }
  d.file.sync();
}

void Cdx::close() {
  Impl& d = *impl_;
  if (!d.isOpen) return;
  try {
    if (d.changed) {
      ++d.counter;
      d.writeDirty();
    }
  } catch (...) {
    d.isOpen = false;
    d.file.close();
    d.releaseCache();
    throw;
  }
  d.isOpen = false;
  d.locks.clear();
  d.file.close();  // releases every lock of this open
  d.releaseCache();
}

}  // namespace platform::db
