// Index files: entering and removing single entries, splitting and merging pages on the way.
#include "platform/db/cdx_impl.h"

#include <algorithm>
#include <cstring>

namespace platform::db {

// A leaf counts its own entries. An interior node sums its children and caches the result in
// subtree, where a negative value means not yet known; splitNode sets -1 to force a recount. For
// example, children holding 3 and 5 entries give 8.
int64_t Cdx::Impl::subtreeCount(Tree& t, Node* n, int depth) {
  if (n->leaf) return n->size();
  if (n->subtree >= 0) return n->subtree;
  if (depth > kMaxDepth) damaged("el árbol de la etiqueta es demasiado profundo");
  int64_t sum = 0;
  for (int i = 0; i < n->size(); ++i) sum += subtreeCount(t, &childOf(t, n, i), depth + 1);
  n->subtree = sum;
  return sum;
}

// Walks up from path[depth-1], writing the new highest key into each ancestor's entry. It stops at
// the first entry that is not the last one in its node, because the maximums above that level stay
// the same.
void Cdx::Impl::carryMax(Path& path, size_t depth, const char* key, uint32_t rec) {
  for (size_t i = depth; i-- > 0;) {
    Step& s = path[i];
    setEntryKey(*s.node, s.idx, key, rec);
    markDirty(s.node);
    if (s.idx != s.node->size() - 1) break;
  }
}

// Only cached counts are adjusted; an unknown count (negative) stays unknown until subtreeCount
// recomputes it.
void Cdx::Impl::adjustCounts(Path& path, int delta) {
  for (Step& s : path)
    if (s.node->subtree >= 0) s.node->subtree += delta;
}

// Returns the indices at which the leaf's entries are split. A part costs size times
// entryBytesFor(its highest record) plus its key bytes, and its first key is stored whole. With 4
// entries cut at 2, the right part costs 2 times entryBytesFor(max of rec2 and rec3), plus
// full[2], plus frag[3].
std::vector<int> Cdx::Impl::leafCuts(const Node& n, const Shape& s, bool appending) {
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
    // Only entry 0 is stored whole in the current page, so its fragment is its full length.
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
  // Otherwise the chosen cut is the one whose larger half is smallest, among cuts where both
  // halves fit.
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

// n keeps the entries before cuts.front(), and each later range moves to a new node. The parts are
// linked into the sibling chain between n and its old right neighbour. For a root split, a new
// root gets one entry per part. Otherwise the parent's entry for n takes n's new maximum, and the
// other parts are inserted after it.
void Cdx::Impl::splitNode(Tree& t, Node* n, Path& path, size_t depth, const std::vector<int>& cuts) {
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
    // At the right edge of the tree, the first part keeps cap entries. Otherwise the entries are
    // shared evenly: 25 entries with cap 10 make 3 shares, cut at 8 and 16.
    if (atEnd && count - cap <= cap) {
      pc.push_back(cap);
    } else {
      const int shares = (count + cap - 1) / cap < 2 ? 2 : (count + cap - 1) / cap;
      for (int i = 1; i < shares; ++i) pc.push_back(count * i / shares);
    }
    splitNode(t, parent, path, depth - 1, pc);
  }
}

// Unlinks n from its siblings, frees its page and erases its parent entry. An emptied parent is
// dropped in turn, except the root, which becomes an empty leaf. If the erased entry was the last
// one, the ancestors take the parent's new last key.
void Cdx::Impl::dropNode(Tree& t, Node* n, Path& path, size_t depth) {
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

// Repeats until the root is a leaf or has more than one child, so a chain of single-child levels
// collapses in one call.
void Cdx::Impl::collapseRoot(Tree& t) {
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

// Returns false and changes nothing when the entry already exists. A unique tree probes with
// record 0, so any record with an equal key counts as a duplicate. The insertion point and its
// path come from descend, and forward yields the next stored entry, which is the one compared.
bool Cdx::Impl::insertEntry(Tree& t, const char* key, uint32_t rec, Loc* placed) {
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
  // An insertion past the last entry of the rightmost leaf counts as appending, which makes
  // leafCuts keep the full page full.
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
    // The slot is followed into the parts to the right; for example, slot 7 in a leaf left with 5
    // entries becomes slot 2 of the next leaf.
    while (slot >= leaf->size() && leaf->right != kNone) {
      slot -= leaf->size();
      leaf = &node(t, leaf->right);
    }
    *placed = {leaf, slot};
  }
  return true;
}

// Removes only an exact match of both key and record, returning false otherwise. It then drops an
// emptied non-root leaf, carries a new maximum upward, splits or merges as needed, and collapses
// the root.
bool Cdx::Impl::removeEntry(Tree& t, const char* key, uint32_t rec) {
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

// Acts only on a leaf using at most a quarter of kLeafRoom. It tries the right sibling first, then
// the left, and only one that shares the same parent and fits when combined. b's entries are
// appended to a, and a's parent entry takes b's maximum; setting s.idx to bIdx makes dropNode
// erase b's entry.
void Cdx::Impl::mergeSparse(Tree& t, Node* leaf, Path& path) {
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

}  // namespace platform::db
