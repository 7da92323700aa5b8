// Index files: whole trees built from sorted keys, pages written bottom-up.
#include "platform/db/cdx_impl.h"

#include <algorithm>
#include <cstring>

namespace platform::db {

uint32_t Cdx::Impl::bulkBuild(Tree& t, const std::vector<std::pair<std::string, uint32_t>>& sorted) {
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

void Cdx::Impl::validateEntries(const Tree& t, const std::vector<std::pair<std::string, uint32_t>>& sorted) const {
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

}  // namespace platform::db
