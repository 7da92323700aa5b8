#pragma once
// Checks a table's index against the table itself: every tag must hold exactly the keys its
// expression gives for the records its condition admits, one per key where it is unique (the
// lowest record number), in (key, record) order.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/cdx.h"
#include "platform/db/table.h"

namespace indextest {

using Entry = std::pair<std::string, uint32_t>;

inline std::vector<Entry> expectedEntries(platform::db::Table& t, int tag) {
  std::vector<Entry> want;
  std::string rec, key;
  for (uint32_t r = 1; r <= t.recordCount(); ++r) {
    t.read(r, rec);
    if (t.keyOf(tag, rec, r, key)) want.emplace_back(key, r);
  }
  std::sort(want.begin(), want.end());
  if (t.tag(tag).unique)
    want.erase(std::unique(want.begin(), want.end(), [](const Entry& a, const Entry& b) { return a.first == b.first; }),
               want.end());
  return want;
}

inline std::vector<Entry> storedEntries(platform::db::Table& t, int tag) {
  std::vector<Entry> got;
  platform::db::IndexPos p;
  for (bool ok = t.index()->first(tag, p); ok; ok = t.index()->next(p)) got.emplace_back(p.key, p.recno);
  return got;
}

// Every tag of the open table against its records.
inline ::testing::AssertionResult tagsMatchTable(platform::db::Table& t) {
  if (!t.index()) return ::testing::AssertionFailure() << t.name() << " has no index";
  for (int i = 0; i < t.tagCount(); ++i) {
    const std::vector<Entry> want = expectedEntries(t, i);
    const std::vector<Entry> got = storedEntries(t, i);
    if (got == want) continue;
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return ::testing::AssertionFailure() << "tag " << t.tag(i).name << ": " << got.size() << " entries, expected "
                                         << want.size() << "; first difference at " << at;
  }
  return ::testing::AssertionSuccess();
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace indextest
