#pragma once
// Copies and fills of a few dozen bytes (field values, keys) on the paths that run per record.
// When the compiler knows such a length is small (a field is at most 255 bytes) it expands
// memcpy and memset into string instructions whose start-up costs more than the work; pieces
// of fixed size become plain moves instead.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::db {

inline void copyBytes(char* to, const char* from, size_t n) {
  if (n >= 16) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) std::memcpy(to + i, from + i, 16);
    if (i < n) std::memcpy(to + n - 16, from + n - 16, 16);  // the tail, overlapping the last piece
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    if (n > 0) to[0] = from[0];
    if (n > 1) to[1] = from[1];
    if (n > 2) to[2] = from[2];
  }
}

inline void fillBytes(char* to, char c, size_t n) {
  const uint64_t word = 0x0101010101010101ULL * static_cast<uint8_t>(c);
  if (n >= 8) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) std::memcpy(to + i, &word, 8);
    if (i < n) std::memcpy(to + n - 8, &word, 8);
  } else if (n >= 4) {
    std::memcpy(to, &word, 4);
    std::memcpy(to + n - 4, &word, 4);
  } else {
    if (n > 0) to[0] = c;
    if (n > 1) to[1] = c;
    if (n > 2) to[2] = c;
  }
}

}  // namespace platform::db
