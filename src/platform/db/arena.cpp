#include "platform/db/arena.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#ifdef _WIN32
#include <malloc.h>
#endif
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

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
    constexpr size_t kHuge = size_t{2} << 20;
    const size_t grown = chunks_.empty() ? size_t{256} << 10 : std::min(chunks_.back().size * 2, size_t{4} << 20);
    size_t size = std::max(grown, bytes);
    const size_t align = size >= kHuge ? kHuge : 64;
    size = (size + align - 1) / align * align;
#ifdef _WIN32
    char* base = static_cast<char*>(_aligned_malloc(size, align));
#else
    char* base = static_cast<char*>(std::aligned_alloc(align, size));
#endif
    if (!base) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (align == kHuge) ::madvise(base, size, MADV_HUGEPAGE);  // a hint; without it the chunk is ordinary memory
#endif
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
  for (const Chunk& c : chunks_) {
#ifdef _WIN32
    _aligned_free(c.base);
#else
    std::free(c.base);
#endif
  }
  chunks_.clear();
  free_.clear();
  next_ = end_ = nullptr;
}

}  // namespace platform::db
