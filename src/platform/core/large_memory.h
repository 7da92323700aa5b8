#pragma once
// Memory for large arrays and caches, which the system may back with huge pages: the first
// touch of every small page of tens of megabytes costs more than what is then written there,
// and walking them would also miss the cache of address translations at every page.
#include <cstddef>

namespace platform::core {

inline constexpr size_t kHugePage = size_t{2} << 20;

// At least `bytes`, aligned to 64 bytes; from kHugePage up, to a huge page and asked for as huge
// pages (a hint: without them it is ordinary memory). Throws std::bad_alloc.
void* takeLarge(size_t bytes);
void giveLarge(void* p) noexcept;

// An allocator over takeLarge, for the containers that hold a large sheet's cells.
template <class T>
struct LargeArray {
  using value_type = T;
  LargeArray() = default;
  template <class U>
  LargeArray(const LargeArray<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(takeLarge(n * sizeof(T))); }
  void deallocate(T* p, size_t) noexcept { giveLarge(p); }
  template <class U>
  bool operator==(const LargeArray<U>&) const { return true; }
};

}  // namespace platform::core
