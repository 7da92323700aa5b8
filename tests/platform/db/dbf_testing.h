#pragma once
// Small helpers shared by the DBF tests.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/db/dbf.h"
#include "platform/db/error.h"

namespace dbftest {

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t le32(const std::string& b, size_t at) {
  return uint32_t{static_cast<uint8_t>(b[at])} | (uint32_t{static_cast<uint8_t>(b[at + 1])} << 8) |
         (uint32_t{static_cast<uint8_t>(b[at + 2])} << 16) | (uint32_t{static_cast<uint8_t>(b[at + 3])} << 24);
}
inline uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// Waits for a file another process creates to say it is ready.
inline bool waitForFile(const std::string& path, int seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline void touch(const std::string& path) { std::ofstream(path).put('x'); }

// Kind of the DbError that `f` throws, or nullopt-like -1 when it does not throw one.
template <typename F>
int errorKind(F&& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const platform::db::DbError& e) {
    if (message) *message = e.what();
    return static_cast<int>(e.kind());
  }
  return -1;
}

inline int kindOf(platform::db::DbError::Kind k) { return static_cast<int>(k); }

}  // namespace dbftest
