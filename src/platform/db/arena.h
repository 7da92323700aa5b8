#pragma once
#include <cstddef>
#include <unordered_map>
#include <vector>

namespace platform::db {

// Memory for the engine's caches (decoded index nodes, cached record blocks), taken from the
// system in chunks that grow to a few megabytes, which the system may back with huge pages: a
// descent touches one node per level across tens of megabytes of them, a read in key order one
// record block after another, and with small pages most of those touches would also miss the
// cache of address translations. Blocks given back are kept by size for the next request of
// that size; clear() returns everything at once, when nothing allocated here is in use any
// more.
class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  static size_t roundUp(size_t bytes) { return (bytes + 63) / 64 * 64; }
  void* allocate(size_t bytes);  // bytes as roundUp gives them
  void release(void* p, size_t bytes);
  void clear();

 private:
  struct Chunk {
    char* base;
    size_t size;
  };
  std::vector<Chunk> chunks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::unordered_map<size_t, std::vector<void*>> free_;
};

}  // namespace platform::db
