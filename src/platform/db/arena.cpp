#include "platform/db/arena.h"

#include <algorithm>

#include "platform/core/large_memory.h"

namespace platform::db {

Arena::~Arena() { clear(); }

void* Arena::allocate(size_t bytes) {
  auto it = free_.find(bytes);
  if (it != free_.end() && !it->second.empty()) {
    void* p = it->second.back();
    it->second.pop_back();
    return p;
  }
  if (static_cast<size_t>(end_ - next_) < bytes) {
    // Chunks start small (most tables are small and all of them stay open) and double up to
    // 4 MB; only chunks of huge-page size or more ask for huge pages.
    const size_t grown = chunks_.empty() ? size_t{256} << 10 : std::min(chunks_.back().size * 2, size_t{4} << 20);
    size_t size = std::max(grown, bytes);
    const size_t align = size >= core::kHugePage ? core::kHugePage : 64;
    size = (size + align - 1) / align * align;  // what takeLarge gives: all of it is used
    char* base = static_cast<char*>(core::takeLarge(size));
    chunks_.push_back({base, size});
    next_ = base;
    end_ = base + size;
  }
  void* p = next_;
  next_ += bytes;
  return p;
}

void Arena::release(void* p, size_t bytes) { free_[bytes].push_back(p); }

void Arena::clear() {
  for (const Chunk& c : chunks_) core::giveLarge(c.base);
  chunks_.clear();
  free_.clear();
  next_ = end_ = nullptr;
}

}  // namespace platform::db
