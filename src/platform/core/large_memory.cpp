/*
 * Allocates aligned blocks and frees them with the matching platform call. Requests of kHugePage
 * or more are aligned to it and hinted for huge pages; smaller ones are 64-byte aligned.
 */
#include "platform/core/large_memory.h"

#include <cstdlib>
#include <new>
#ifdef _WIN32
#include <malloc.h>
#endif
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace platform::core {

void* takeLarge(size_t bytes) {
  const size_t align = bytes >= kHugePage ? kHugePage : 64;
  // The size is rounded up to a multiple of the alignment, and a zero request gets one alignment
  // unit.
  const size_t size = (bytes + align - 1) / align * align;
#ifdef _WIN32
  void* p = _aligned_malloc(size == 0 ? align : size, align);
#else
  void* p = std::aligned_alloc(align, size == 0 ? align : size);
#endif
  if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // The hint's result is ignored; if it fails, the memory stays ordinary.
  if (align == kHugePage) ::madvise(p, size, MADV_HUGEPAGE);
#endif
  return p;
}

void giveLarge(void* p) noexcept {
#ifdef _WIN32
  _aligned_free(p);
#else
  std::free(p);
#endif
}

}  // namespace platform::core
