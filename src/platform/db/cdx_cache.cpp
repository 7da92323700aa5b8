// Index files: the page cache, writing pages back, and the lock protocol between processes.
#include "platform/db/cdx_impl.h"

#include <algorithm>
#include <cstring>

namespace platform::db {

void Cdx::Impl::sizePages() {
  pages.resize(static_cast<size_t>(fileEnd / kPageSize));
  headerPage.resize(static_cast<size_t>(fileEnd / kPageSize), 0);
}

void Cdx::Impl::markHeader(uint32_t off) {
  if (off / kPageSize + 1 >= headerPage.size())
    damaged("la cabecera " + std::to_string(off) + " queda fuera del fichero");
  headerPage[off / kPageSize] = 1;
  headerPage[off / kPageSize + 1] = 1;
}

const uint8_t* Cdx::Impl::rawPage(uint32_t off) {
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

void Cdx::Impl::pageDecoded(uint32_t off) {
  auto it = rawChunks.find(off / kChunk);
  if (it != rawChunks.end() && --it->second.undecoded <= 0) rawChunks.erase(it);
}

void Cdx::Impl::dropRaw(uint64_t off, uint64_t len) {
  if (rawChunks.empty() || len == 0) return;
  for (uint64_t no = off / kChunk; no <= (off + len - 1) / kChunk; ++no) rawChunks.erase(static_cast<uint32_t>(no));
}

void Cdx::Impl::releaseSpares() {
  if (spares.size() < 64) return;
  for (auto& p : pages)
    if (p && !p->leaf)
      for (int i = 0; i < p->size(); ++i) p->setKid(i, nullptr);
  spares.clear();
}

uint32_t Cdx::Impl::appendPages(int count) {
  const uint64_t off = fileEnd;
  if (off + static_cast<uint64_t>(count) * kPageSize > kLockByte) usage("el fichero alcanzó su tamaño máximo");
  fileEnd += static_cast<uint64_t>(count) * kPageSize;
  sizePages();
  return static_cast<uint32_t>(off);
}

uint32_t Cdx::Impl::allocPage() {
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

void Cdx::Impl::freePage(uint32_t off) {
  if (NodePtr& p = pages[off / kPageSize]) {
    p->live = false;
    spares.push_back(std::move(p));
  }
  freedPending[off] = freeHead == kNone ? 0 : freeHead;
  freeHead = off;
  changed = true;
}

Node* Cdx::Impl::newNode(Tree& t, bool leaf, bool append, int entries) {
  const uint32_t off = append ? appendPages(1) : allocPage();
  NodePtr n = Node::make(arena, t.shape.keyLen, t.shape.pad, leaf, leaf ? entries : t.shape.interiorCapacity() + 2);
  n->offset = off;
  Node* p = n.get();
  pages[off / kPageSize] = std::move(n);
  markDirty(p);
  return p;
}

void Cdx::Impl::releaseCache() {
  pages.clear();
  spares.clear();
  arena.clear();
  rawChunks.clear();
}

void Cdx::Impl::dropCache() {
  releaseCache();
  dirtyList.clear();
  freedPending.clear();
  changed = false;
  ++gen;
  ++changesSeen;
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

void Cdx::Impl::writeAt(uint64_t off, const void* data, size_t len) {
  dropRaw(off, len);
  file.writeExact(off, data, len);
  diskSize = std::max(diskSize, off + len);
}

void Cdx::Impl::prepareWrite() {
  if (!changed) return;
  if (!marked) sizeBeforeReserve = diskSize;
  if (fileEnd > diskSize) {
    file.reserve(fileEnd);
    diskSize = fileEnd;
  }
  if (marked) return;
  ++counter;
  Tree& first = firstTree();
  put32be(first.raw.data() + 8, counter);
  first.raw[kUpdatingAt] = kUpdatingMark;
  marked = true;  // before the write: a write that fails may still have landed
  writeAt(8, first.raw.data() + 8, kUpdatingAt + 1 - 8);
}

void Cdx::Impl::writeDirty() {
  prepareWrite();
  std::sort(dirtyList.begin(), dirtyList.end());
  dirtyList.erase(std::unique(dirtyList.begin(), dirtyList.end()), dirtyList.end());
  // Runs stop at 64 pages: a whole new file goes out in writes of 32 KB, not one buffer of it.
  constexpr size_t kRunPages = 64;
  if (!runBuffer) runBuffer = std::make_unique<uint8_t[]>(kRunPages * kPageSize);
  uint8_t* run = runBuffer.get();
  size_t runLen = 0;
  uint64_t runStart = 0;
  auto flushRun = [&] {
    if (!runLen) return;
    pagesOut = true;
    writeAt(runStart, run, runLen);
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
    pagesOut = true;
    writeAt(off, page, kPageSize);
  }
  freedPending.clear();
  // A page allocated and freed again before ever being written still has to exist (the room
  // was reserved above; this only covers a file that another writer cut short).
  if (diskSize < fileEnd) {
    pagesOut = true;
    file.truncate(fileEnd);
    diskSize = fileEnd;
  }
  Tree& first = firstTree();
  const bool firstFull = first.headerFull;
  auto writeHeader = [&](Tree& t) {
    put32(t.raw.data(), t.root);
    if (t.headerDirty && &t != &first) {
      pagesOut = true;
      writeAt(t.header, t.raw.data(), t.headerFull ? kHeaderSize : 4);
    }
    t.headerDirty = t.headerFull = false;
  };
  if (!single) writeHeader(dir);
  for (Tree& t : tags) writeHeader(t);
  put32(first.raw.data() + 4, freeHead);
  put32be(first.raw.data() + 8, counter);
  first.raw[kUpdatingAt] = 0;
  pagesOut = true;
  writeAt(0, first.raw.data(), firstFull ? kHeaderSize : kPageSize);
  marked = pagesOut = false;
  changed = false;
}

void Cdx::Impl::afterFailedWrite() {
  if (marked && pagesOut) {
    broken = true;  // part of the update is in the file: only a rebuild mends it
    return;
  }
  if (mode == OpenMode::Exclusive) {
    // Memory holds changes the file lacks, and the table's records that need them may reach
    // the disk all the same: the file keeps (or gets) the mark until a later write succeeds.
    try {
      markForRebuild();
    } catch (...) {
      broken = true;
    }
    return;
  }
  if (marked) {
    // Only the mark went out: the file is as it was once it is taken back.
    try {
      Tree& first = firstTree();
      first.raw[kUpdatingAt] = 0;
      writeAt(8, first.raw.data() + 8, kUpdatingAt + 1 - 8);
      if (sizeBeforeReserve < diskSize) {
        file.truncate(sizeBeforeReserve);
        diskSize = sizeBeforeReserve;
      }
    } catch (...) {
      // the mark may have stayed: every process then finds the file damaged, and it is rebuilt
    }
    marked = false;
  }
  dropCacheQuietly();
}

void Cdx::Impl::markForRebuild() {
  Tree& first = firstTree();
  first.raw[kUpdatingAt] = kUpdatingMark;
  writeAt(kUpdatingAt, first.raw.data() + kUpdatingAt, 1);
  marked = true;
}

void Cdx::Impl::refresh() {
  // The free list, the change counter and the mark of an update in progress in one read. A
  // marked file is refused every time, not only when its counter moved: a copy that died half
  // way through an update left pages this one cannot trust, and a write of ours would clear the
  // mark and hide the damage for good.
  uint8_t b[kUpdatingAt + 1 - 4];
  if (file.readSome(4, b, sizeof b) != sizeof b) damaged("la cabecera está incompleta");
  if (b[kUpdatingAt - 4] == kUpdatingMark) damaged(kHalfWritten);
  if (get32be(b + 4) != counter || get32(b) != freeHead) dropCache();
}

void Cdx::Impl::lockRead() {
  requireOpen();
  if (mode == OpenMode::Exclusive) return;
  if (locks.empty()) {
    // Readers never mend under a read lock: the write lock (and the mending) comes and goes
    // first, then the read lock is taken as usual.
    if (broken) mendBetweenLocks();
    file.lockWait(kLockByte, 1, File::LockType::Shared);
    try {
      refresh();
    } catch (const DbError&) {
      const bool mendable = canMend() && markedOnDisk();
      file.unlock(kLockByte, 1);
      if (!mendable) throw;
      mendBetweenLocks();
      file.lockWait(kLockByte, 1, File::LockType::Shared);
      try {
        refresh();
      } catch (...) {
        file.unlock(kLockByte, 1);
        throw;
      }
    }
  }
  locks.push_back('R');
}

void Cdx::Impl::lockWrite() {
  requireOpen();
  if (mode == OpenMode::Exclusive) return;
  if (!holdsWrite()) {
    // Never upgrade in place: two readers upgrading would wait for each other forever.
    if (!locks.empty()) file.unlock(kLockByte, 1);
    file.lockWait(kLockByte, 1, File::LockType::Exclusive);
    takeWriteLockedFile();
  }
  locks.push_back('W');
}

// The write lock just taken: what another copy wrote is read again, and an update it left half
// written is mended, before this copy writes over it.
void Cdx::Impl::takeWriteLockedFile() {
  try {
    if (broken) {
      mend();
    } else {
      try {
        refresh();
      } catch (const DbError&) {
        if (!canMend() || !markedOnDisk()) throw;
        mend();
      }
    }
  } catch (...) {
    releaseAfterWrite();
    throw;
  }
}

bool Cdx::Impl::tryLockWrite() {
  requireOpen();
  if (mode == OpenMode::Exclusive || holdsWrite() || !locks.empty()) {
    // Held already (nests), or a read lock that lockWrite lets go before it waits.
    lockWrite();
    return true;
  }
  if (!file.tryLock(kLockByte, 1, File::LockType::Exclusive)) return false;
  takeWriteLockedFile();
  locks.push_back('W');
  return true;
}

void Cdx::Impl::mendBetweenLocks() {
  lockWrite();
  unlock();
}

bool Cdx::Impl::markedOnDisk() {
  uint8_t mark = 0;
  return file.readSome(kUpdatingAt, &mark, 1) == 1 && mark == kUpdatingMark;
}

// Holding the write lock, no update is being written: a mark on the file is an update whose
// writer died or failed half way. This copy rebuilds the index where it lies (the same tags
// and headers, new trees) while every other copy waits for the lock; they find the change
// counter moved and read the new trees.
void Cdx::Impl::mend() {
  if (!markedOnDisk()) {
    // Mended by another copy since this one failed: what the file holds is the truth.
    broken = marked = pagesOut = false;
    dropCache();
    return;
  }
  mending = true;
  try {
    mender();
  } catch (...) {
    mending = false;
    throw;
  }
  mending = false;
}

void Cdx::Impl::rebuildInPlace(const std::vector<SortedKeys>& keys) {
  if (keys.size() != tags.size()) usage("las claves no corresponden a las etiquetas");
  broken = marked = pagesOut = false;
  releaseCache();
  dirtyList.clear();
  freedPending.clear();
  diskSize = file.size();
  fileEnd = (diskSize + kPageSize - 1) / kPageSize * kPageSize;
  sizePages();
  markHeader(0);
  for (auto& t : tags) markHeader(t.header);
  readHeader(0, dir);
  dir.root = get32(dir.raw.data());
  // The counter as the file has it: the one written below must differ from every value any
  // copy has seen.
  counter = get32be(dir.raw.data() + 8);
  // The old trees' pages are left unused (a reorganisation gives the room back): the free list
  // may run through pages the dead writer had half written.
  freeHead = 0;
  for (size_t i = 0; i < tags.size(); ++i) {
    Tree& t = tags[i];
    readHeader(t.header, t);
    t.root = bulkWrite(t, keys[i]);
    t.headerDirty = true;
  }
  changed = true;
  writeDirty();
  ++gen;
  ++changesSeen;
}

void Cdx::Impl::releaseAfterWrite() {
  if (locks.empty())
    file.unlock(kLockByte, 1);
  else
    file.lockWait(kLockByte, 1, File::LockType::Shared);
}

void Cdx::Impl::unlock() {
  if (!isOpen || mode == OpenMode::Exclusive || locks.empty()) return;
  const char kind = locks.back();
  locks.pop_back();
  if (kind == 'W' && !holdsWrite()) {
    try {
      if (changed) writeDirty();
    } catch (...) {
      afterFailedWrite();
      try {
        releaseAfterWrite();
      } catch (...) {
        // the write's failure is the one to report
      }
      throw;
    }
    releaseAfterWrite();
  } else if (locks.empty()) {
    file.unlock(kLockByte, 1);
  }
}

void Cdx::Impl::dropCacheQuietly() {
  try {
    dropCache();
  } catch (...) {
    // the next operation reports the damage
  }
}

void Cdx::Impl::abandonWrite() {
  if (mode == OpenMode::Exclusive) {
    broken = true;
    return;
  }
  afterFailedWrite();
  if (locks.empty()) return;
  locks.pop_back();
  if (!holdsWrite()) releaseAfterWrite();
}

void Cdx::Impl::takeOpenLock() {
  const auto type = mode == OpenMode::Shared ? File::LockType::Shared : File::LockType::Exclusive;
  if (!file.tryLock(kOpenByte, 1, type))
    throw DbError(
        DbError::Kind::Locked,
        mode == OpenMode::Shared
            ? "El índice " + fileName() + " está abierto en exclusiva por otro usuario."
            : "El índice " + fileName() + " está en uso por otro usuario y no se puede abrir en exclusiva.");
}

}  // namespace platform::db
