// Index files: the public calls, navigation and single-entry maintenance.
#include "platform/db/cdx_impl.h"

#include <cstring>

#include "platform/db/use_mark.h"

namespace platform::db {

void Cdx::Impl::noteDamage() const noexcept { UseMark::markInDoubt(path); }

Cdx::Cdx(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Only an index that is still open is closed here. Any exception from close is swallowed, and on
// that path close has already closed the file and released the cache.
Cdx::~Cdx() {
  if (impl_ && impl_->isOpen) {
    try {
      close();
    } catch (...) {
      // a destructor cannot report; callers that care close() first
    }
  }
}

// requireOpen and checkKey run before the write section. pos is filled only when the caller passed
// one and insertEntry succeeded; on false it is left untouched.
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

// Starts forward from slot 0 of the leftmost leaf; place reports whether a position resulted.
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
    // Starts at the last slot of the rightmost leaf and lets backward move from there.
    return d.place(pos, tag, d.backward(t, {leaf, leaf->size() - 1}));
  });
}

bool Cdx::next(IndexPos& pos) {
  Impl& d = *impl_;
  d.requireOpen();
  // An invalid position gives false without touching the index.
  if (!pos.valid) return false;
  Tree& t = d.tagTree(pos.tag);
  d.checkKey(t, pos.key);
  return d.reading([&] {
    // If the position's leaf is still current, the next slot is taken directly. Otherwise the
    // entry is found again by key and record number: if it still exists the search steps past it,
    // and if it is gone the lower bound is already the following entry.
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
    // When the remembered leaf is stale, the lower bound of key and record is the first entry not
    // before the position, so the previous entry is one slot back from there.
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
    // Descent stops at the first key whose prefix does not compare below `prefix`, so a short
    // prefix lands on the first key starting with it. seekAfter's <= lands past all of them.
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
    // Only an exact match of both key and record number places the position; anything else places
    // an empty Loc.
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
    // Unlike find, this lands on the first entry not before key and record even when it is no
    // exact match.
    return d.place(pos, tag, d.lowerBound(t, key.data(), recno, &exact));
  });
}

// Runs without requireOpen or a read section and looks only within the same leaf. It gives 0 when
// the position is stale, the index is closed, or the slot falls outside that leaf.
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
    // The rank is 1-based: the entries under every child left of the path at each level, plus the
    // slot. Index 2 at the root, with children 0 and 1 holding 40 and 35, and slot 4 in the leaf
    // gives 40 + 35 + 4 + 1 = 80.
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

uint32_t Cdx::distance(const IndexPos& from, const IndexPos& to) {
  Impl& d = *impl_;
  d.requireOpen();
  if (!from.valid) return 0;
  Tree& t = d.tagTree(from.tag);
  d.checkKey(t, from.key);
  if (to.valid) {
    // Positions of two different tags cannot be compared, and the mix is reported through usage.
    if (to.tag != from.tag) d.usage("distancia entre posiciones de etiquetas distintas");
    d.checkKey(t, to.key);
  }
  const size_t kl = static_cast<size_t>(t.shape.keyLen);
  return d.reading([&]() -> uint32_t {
    // A target at or before the start gives 0.
    if (to.valid && compareEntry(to.key.data(), to.recno, from.key.data(), from.recno, kl) <= 0) return 0;
    // Entries before a position: what lies left of its path at every level, and its slot. Both
    // paths agree down to the node where they part; only what lies between them there and
    // below is counted.
    Path pa, pb;
    const Loc a = d.descend(t, d.exactBelow(t, from.key.data(), from.recno), &pa);
    Loc b{};
    if (to.valid) b = d.descend(t, d.exactBelow(t, to.key.data(), to.recno), &pb);
    int64_t n = 0;
    auto right = [&](Step& s, int depth) {
      for (int j = s.idx + 1; j < s.node->size(); ++j) n += d.subtreeCount(t, &d.childOf(t, s.node, j), depth);
    };
    // With no end position, the count runs to the end of the tag: everything right of the path at
    // each level, plus the rest of the start leaf with the start entry included.
    if (!to.valid) {
      int depth = 0;
      for (Step& s : pa) right(s, ++depth);
      n += a.leaf->size() - a.slot;
      return static_cast<uint32_t>(n);
    }
    if (pa.size() != pb.size()) {
      // Leaves at different depths (not a tree this index writes): counted the long way.
      auto before = [&](Path& p, const Loc& at) {
        int64_t m = at.slot;
        int depth = 0;
        for (Step& s : p) {
          ++depth;
          for (int j = 0; j < s.idx; ++j) m += d.subtreeCount(t, &d.childOf(t, s.node, j), depth);
        }
        return m;
      };
      const int64_t m = before(pb, b) - before(pa, a);
      return static_cast<uint32_t>(m > 0 ? m : 0);
    }
    size_t k = 0;
    while (k < pa.size() && pa[k].idx == pb[k].idx) ++k;
    // When both paths end in the same leaf the distance is the slot difference. Slots 3 and 7 give
    // 4, counting the start entry but not the end one.
    if (k == pa.size()) return static_cast<uint32_t>(b.slot > a.slot ? b.slot - a.slot : 0);
    // At the level where the paths part, whole subtrees strictly between the two branches count in
    // full. Below that level the start side adds what lies right of its path and the end side what
    // lies left of its path.
    for (int j = pa[k].idx + 1; j < pb[k].idx; ++j)
      n += d.subtreeCount(t, &d.childOf(t, pa[k].node, j), static_cast<int>(k) + 1);
    for (size_t l = k + 1; l < pa.size(); ++l) right(pa[l], static_cast<int>(l) + 1);
    n += a.leaf->size() - a.slot;
    for (size_t l = k + 1; l < pb.size(); ++l)
      for (int j = 0; j < pb[l].idx; ++j) n += d.subtreeCount(t, &d.childOf(t, pb[l].node, j), static_cast<int>(l) + 1);
    n += b.slot;
    return static_cast<uint32_t>(n);
  });
}

void Cdx::lockRead() { impl_->lockRead(); }
void Cdx::lockWrite() { impl_->lockWrite(); }
bool Cdx::tryLockWrite() { return impl_->tryLockWrite(); }
void Cdx::unlock() { impl_->unlock(); }
uint64_t Cdx::generation() const { return impl_->gen; }
uint64_t Cdx::changesSeen() const { return impl_->changesSeen; }

// Marks the index as changed only in shared mode while this open holds the write lock; otherwise
// it does nothing.
void Cdx::touch() {
  Impl& d = *impl_;
  if (d.mode == OpenMode::Shared && d.holdsWrite()) d.changed = true;
}

void Cdx::prepareWrite() {
  Impl& d = *impl_;
  d.requireOpen();
  if (d.mode == OpenMode::Shared && !d.holdsWrite()) d.usage("preparar una escritura exige el bloqueo de escritura");
  d.guardedWrite([&] { d.prepareWrite(); });
}

void Cdx::abandonWrite() noexcept {
  Impl& d = *impl_;
  if (!d.isOpen) return;
  try {
    // Only an open that may write abandons its write. A failure here flags the index broken
    // instead of propagating.
    if (d.mode == OpenMode::Exclusive || d.holdsWrite()) d.abandonWrite();
  } catch (...) {
    d.broken = true;  // whatever failed here, nothing in memory is to be trusted
  }
}

bool Cdx::abandonWritten() noexcept {
  Impl& d = *impl_;
  // Returns false unless the open is shared and holds the write lock, and true only once the
  // rebuild mark has been synced.
  if (!d.isOpen || d.mode != OpenMode::Shared || !d.holdsWrite()) return false;
  // Pages out and the file marked: what a writer that failed half way leaves (see
  // afterFailedWrite), which nothing takes back but a mending.
  d.broken = true;
  d.pagesOut = true;
  try {
    d.markForRebuild();
    d.file.sync();
    return true;
  } catch (...) {
    return false;
  }
}

bool Cdx::broken() const { return impl_->broken; }

bool Cdx::unsynced() const { return impl_->isOpen && impl_->file.unsynced(); }

void Cdx::flush() {
  Impl& d = *impl_;
  // A broken index first gets its rebuild mark written and synced.
  if (d.isOpen && d.broken) {
    d.markForRebuild();
    d.file.sync();
  }
  d.requireOpen();
  if (d.changed && (d.mode == OpenMode::Exclusive || d.holdsWrite())) d.guardedWrite([&] { d.writeDirty(); });
  d.file.sync();
}

void Cdx::setMender(std::function<void()> mender) { impl_->mender = std::move(mender); }

void Cdx::rebuildInPlace(const std::vector<SortedKeys>& keys) {
  Impl& d = *impl_;
  // Allowed while mending, or in shared mode with the write lock held and no unwritten changes.
  if (!d.mending && !(d.mode == OpenMode::Shared && d.holdsWrite() && !d.changed))
    d.usage("reconstruir el índice en su sitio exige el bloqueo de escritura y ningún cambio a medias");
  d.guardedWrite([&] { d.rebuildInPlace(keys); });
}

void Cdx::writeOut() {
  Impl& d = *impl_;
  d.requireOpen();
  // Does nothing unless the open is shared, holds the write lock and has changes.
  if (!d.changed || d.mode != OpenMode::Shared || !d.holdsWrite()) return;
  d.guardedWrite([&] { d.writeDirty(); });
}

void Cdx::setScratch() {
  Impl& d = *impl_;
  d.requireOpen();
  if (d.mode != OpenMode::Exclusive) d.usage("tratarlo como provisional exige abrirlo en exclusiva");
  // Syncs are given up only for exclusive opens.
  d.file.forgoSyncs();
}

void Cdx::close() {
  Impl& d = *impl_;
  if (!d.isOpen) return;
  // A broken index is only marked for rebuild, and a changed one is written out. On failure,
  // afterFailedWrite runs and the file is closed and the cache released before rethrowing, so the
  // index ends closed either way.
  try {
    if (d.broken)
      d.markForRebuild();
    else if (d.changed)
      d.writeDirty();
  } catch (...) {
    d.afterFailedWrite();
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
