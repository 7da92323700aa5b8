// The index as an ordered set of (key, record) entries: every build path and update is
// checked against a std::set model, forwards, backwards, by partial key and by ordinal,
// before and after the file is closed and opened again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/db/cdx.h"
#include "platform/db/error.h"
#include "platform/db/keys.h"
#include "support/tempdir.h"

using namespace platform::db;

namespace {

using Entry = std::pair<std::string, uint32_t>;

struct Case {
  char type;
  int keyLen;
  bool unique;
  int size;
};

// Small alphabets on purpose: many equal keys, long shared prefixes and trailing blanks or
// zero bytes, which is what the leaf compression has to get right.
std::string randomKey(std::mt19937& rng, char type, int keyLen) {
  std::string k;
  if (type == 'L') return rng() % 2 ? "T" : "F";
  if (type == 'N') {
    keys::appendNumber(static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 4.0, k);
    return k;
  }
  static const char alphabet[] = {'A', 'B', ' ', 'C', '\xD1', 'a'};
  const int len = static_cast<int>(rng() % static_cast<unsigned>(keyLen + 1));
  for (int i = 0; i < len; ++i) k.push_back(alphabet[rng() % sizeof alphabet]);
  k.resize(static_cast<size_t>(keyLen), ' ');
  return k;
}

TagInfo tagOf(const std::string& name, char type, int keyLen, bool unique) {
  TagInfo t;
  t.name = name;
  t.keyExpr = type == 'N' ? "IMPORTE" : "UPPER(NOMBRE)";
  t.forExpr = "!DELETED()";
  t.keyType = type;
  t.keyLength = static_cast<uint16_t>(keyLen);
  t.unique = unique;
  return t;
}

bool hasKey(const std::set<Entry>& m, const std::string& key) {
  auto it = m.lower_bound({key, 0});
  return it != m.end() && it->first == key;
}

std::vector<Entry> scanForward(Cdx& c, int tag) {
  std::vector<Entry> got;
  IndexPos p;
  for (bool ok = c.first(tag, p); ok; ok = c.next(p)) got.emplace_back(p.key, p.recno);
  return got;
}

std::vector<Entry> scanBackward(Cdx& c, int tag) {
  std::vector<Entry> got;
  IndexPos p;
  for (bool ok = c.last(tag, p); ok; ok = c.prev(p)) got.emplace_back(p.key, p.recno);
  std::reverse(got.begin(), got.end());
  return got;
}

::testing::AssertionResult sameEntries(const std::vector<Entry>& got, const std::vector<Entry>& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " entries, expected " << want.size();
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return ::testing::AssertionFailure()
             << "entry " << i << " is recno " << got[i].second << ", expected " << want[i].second;
  return ::testing::AssertionSuccess();
}

// Model answer for seek/seekAfter: the first entry whose key cut to the prefix length is
// >= (or >) the prefix.
size_t modelSeek(const std::vector<Entry>& want, const std::string& prefix, bool after) {
  auto it = std::partition_point(want.begin(), want.end(), [&](const Entry& e) {
    int c = e.first.compare(0, prefix.size(), prefix);
    return after ? c <= 0 : c < 0;
  });
  return static_cast<size_t>(it - want.begin());
}

void checkTag(Cdx& c, int tag, const std::set<Entry>& model, std::mt19937& rng) {
  const std::vector<Entry> want(model.begin(), model.end());
  ASSERT_TRUE(sameEntries(scanForward(c, tag), want));
  ASSERT_TRUE(sameEntries(scanBackward(c, tag), want));
  ASSERT_EQ(c.count(tag), want.size());

  IndexPos p, start;
  std::vector<std::pair<size_t, IndexPos>> marks;  // every seventh entry, for distances
  size_t i = 0;
  for (bool ok = c.first(tag, p); ok; ok = c.next(p), ++i) {
    if (i == 0) start = p;
    if (i % 7 == 0 || i + 1 == want.size()) {
      ASSERT_EQ(c.ordinal(p), i + 1) << "at entry " << i;
      marks.emplace_back(i, p);
    }
  }
  // Distances between entries far and near, both ways, and to the end of the tag.
  for (size_t m = 0; m < marks.size(); ++m) {
    const auto& [at, pos] = marks[m];
    ASSERT_EQ(c.distance(start, pos), at) << "from the first entry to entry " << at;
    ASSERT_EQ(c.distance(pos, IndexPos{}), want.size() - at) << "from entry " << at << " to the end";
    const auto& [other, otherPos] = marks[(m * 5 + 3) % marks.size()];
    ASSERT_EQ(c.distance(pos, otherPos), other > at ? other - at : 0u) << "from entry " << at << " to " << other;
  }

  const int keyLen = c.tag(tag).keyLength;
  for (int n = 0; n < 150; ++n) {
    std::string prefix =
        want.empty() || n % 3 == 0 ? randomKey(rng, c.tag(tag).keyType, keyLen) : want[rng() % want.size()].first;
    prefix.resize(1 + rng() % static_cast<unsigned>(keyLen));
    for (bool after : {false, true}) {
      const size_t at = modelSeek(want, prefix, after);
      IndexPos s;
      const bool found = after ? c.seekAfter(tag, prefix, s) : c.seek(tag, prefix, s);
      ASSERT_EQ(found, at < want.size()) << (after ? "seekAfter" : "seek");
      if (found) {
        ASSERT_EQ(Entry(s.key, s.recno), want[at]);
        ASSERT_EQ(c.ordinal(s), at + 1);
      }
    }
    // The keys under the prefix, counted between the ends of that scope.
    IndexPos lo, hi;
    if (c.seek(tag, prefix, lo)) {
      c.seekAfter(tag, prefix, hi);
      ASSERT_EQ(c.distance(lo, hi), modelSeek(want, prefix, true) - modelSeek(want, prefix, false)) << "scope count";
    }
  }
}

class CdxModel : public ::testing::TestWithParam<Case> {};

TEST_P(CdxModel, BuildThenRandomUpdatesMatchTheModel) {
  const Case k = GetParam();
  std::mt19937 rng(static_cast<unsigned>(k.keyLen * 131 + k.size + (k.unique ? 7 : 0)));
  testsupport::TempDir dir;
  const std::string path = dir.file("T.CDX");

  std::set<Entry> model;
  std::vector<Entry> added;
  uint32_t nextRec = 1;
  for (int i = 0; i < k.size; ++i) {
    std::string key = randomKey(rng, k.type, k.keyLen);
    if (!k.unique || !hasKey(model, key)) model.insert({key, nextRec});
    added.emplace_back(key, nextRec);
    ++nextRec;
  }
  {
    // The bulk build gathers the keys in any order and sorts them itself; a unique tag keeps
    // the first record of each key.
    std::shuffle(added.begin(), added.end(), rng);
    SortedKeys gathered(k.keyLen);
    for (const Entry& e : added) gathered.add(e.first, e.second);
    gathered.sort(k.unique);
    auto c = Cdx::create(path, OpenMode::Exclusive);
    c->addTag(tagOf("T", k.type, k.keyLen, k.unique), gathered);
    checkTag(*c, 0, model, rng);
    if (HasFatalFailure()) return;

    const int ops = k.size >= 1000 ? 3 * k.size : 300;
    for (int i = 0; i < ops; ++i) {
      const bool grow = model.empty() || rng() % 5 < 3;
      if (grow) {
        std::string key = randomKey(rng, k.type, k.keyLen);
        const bool expected = !k.unique || !hasKey(model, key);
        ASSERT_EQ(c->insert(0, key, nextRec), expected);
        if (expected) model.insert({key, nextRec});
        ++nextRec;
      } else {
        auto it = model.lower_bound({randomKey(rng, k.type, k.keyLen), 0});
        if (it == model.end()) it = model.begin();
        ASSERT_TRUE(c->remove(0, it->first, it->second));
        ASSERT_FALSE(c->remove(0, it->first, it->second));
        model.erase(it);
      }
    }
    checkTag(*c, 0, model, rng);
    if (HasFatalFailure()) return;
    c->close();
  }
  auto c = Cdx::open(path, OpenMode::Exclusive);
  checkTag(*c, 0, model, rng);
}

std::vector<Case> cases() {
  std::vector<Case> r;
  for (auto [type, len] : {std::pair{'C', 4}, {'C', 12}, {'C', 20}, {'C', 80}, {'N', 8}, {'L', 1}})
    for (bool unique : {false, true})
      for (int size : {0, 1, 10000}) r.push_back({type, len, unique, size});
  return r;
}

INSTANTIATE_TEST_SUITE_P(Keys, CdxModel, ::testing::ValuesIn(cases()), [](const auto& info) {
  const Case& k = info.param;
  return std::string(1, k.type) + std::to_string(k.keyLen) + (k.unique ? "_unique_" : "_") + std::to_string(k.size);
});

// Removing every entry one by one (emptying leaves, collapsing levels) and filling the tag
// again, in key order and in reverse, leaves a working tree each time; pages freed before a
// reopen are found again through the file's free list instead of growing the file.
TEST(CdxTree, DrainsAndRefillsReusingFreedPages) {
  testsupport::TempDir dir;
  const std::string path = dir.file("D.CDX");
  std::mt19937 rng(3);
  std::set<Entry> model;
  for (uint32_t r = 1; r <= 3000; ++r) model.insert({randomKey(rng, 'C', 20), r});
  {
    auto c = Cdx::create(path, OpenMode::Exclusive);
    c->addTag(tagOf("D", 'C', 20, false), std::vector<Entry>(model.begin(), model.end()));
    c->close();
  }
  const uintmax_t built = std::filesystem::file_size(path);
  std::vector<uintmax_t> sizes;
  for (bool fromFront : {true, false, true}) {
    std::vector<Entry> order(model.begin(), model.end());
    if (!fromFront) std::reverse(order.begin(), order.end());
    {
      auto c = Cdx::open(path, OpenMode::Exclusive);
      for (const Entry& e : order) ASSERT_TRUE(c->remove(0, e.first, e.second));
      IndexPos p;
      EXPECT_FALSE(c->first(0, p));
      EXPECT_FALSE(c->last(0, p));
      EXPECT_FALSE(c->seek(0, "A", p));
      EXPECT_EQ(c->count(0), 0u);
      c->close();
    }
    auto c = Cdx::open(path, OpenMode::Exclusive);
    for (const Entry& e : order) ASSERT_TRUE(c->insert(0, e.first, e.second));
    checkTag(*c, 0, model, rng);
    c->close();
    sizes.push_back(std::filesystem::file_size(path));
  }
  // Ascending refills pack pages as full as the bulk build; the reverse one needs more pages,
  // and the ascending refill after it must find them all on the free list.
  EXPECT_EQ(sizes[0], built);
  EXPECT_GT(sizes[1], sizes[0]);
  EXPECT_EQ(sizes[2], sizes[1]);
}

// A position taken before the tree changed finds its way back by (key, recno); when its entry
// is gone it stands just before the next greater entry.
TEST(CdxTree, PositionsSurviveChangesAndRemovalOfTheirEntry) {
  testsupport::TempDir dir;
  auto c = Cdx::create(dir.file("P.CDX"), OpenMode::Exclusive);
  std::vector<Entry> want;
  for (uint32_t r = 1; r <= 2000; ++r) want.push_back({std::string(4, ' ') + std::to_string(100000 + r * 2), r});
  for (auto& e : want) e.first.resize(12, ' ');
  c->addTag(tagOf("P", 'C', 12, false), want);

  IndexPos at, back;
  ASSERT_TRUE(c->find(0, want[1000].first, want[1000].second, at));
  back = at;
  const uint64_t gen = c->generation();
  ASSERT_TRUE(c->remove(0, want[1000].first, want[1000].second));
  EXPECT_NE(c->generation(), gen);
  // Many inserts around it split its leaf and its parents.
  for (uint32_t r = 3000; r < 6000; ++r) {
    std::string k = std::string(4, ' ') + std::to_string(100000 + 2 * 1001 + 1);
    k.resize(12, ' ');
    ASSERT_TRUE(c->insert(0, k, r));
  }
  ASSERT_TRUE(c->next(at));
  EXPECT_EQ(at.recno, 3000u);  // the first of the inserted run, right after the removed key
  ASSERT_TRUE(c->prev(back));
  EXPECT_EQ(Entry(back.key, back.recno), want[999]);

  IndexPos s;
  ASSERT_TRUE(c->seekEntry(0, want[1000].first, want[1000].second, s));
  EXPECT_EQ(s.recno, 3000u);
  EXPECT_FALSE(c->find(0, want[1000].first, want[1000].second, s));
  EXPECT_FALSE(s.valid);
  ASSERT_TRUE(c->seekEntry(0, want[1001].first, 0, s));
  EXPECT_EQ(s.recno, want[1001].second);
  EXPECT_EQ(c->ordinal(s), 1000u + 3000u + 1u);  // 1000 before, the removed one gone, 3000 inserted

  // Past the last entry: next fails, prev from a position beyond the end gives the last entry.
  IndexPos end;
  ASSERT_TRUE(c->last(0, end));
  IndexPos after = end;
  EXPECT_FALSE(c->next(after));
  ASSERT_TRUE(c->remove(0, end.key, end.recno));
  ASSERT_TRUE(c->prev(end));
  EXPECT_EQ(Entry(end.key, end.recno), want[1998]);
}

TEST(CdxTree, UniqueTagKeepsTheFirstRecordOfAKey) {
  testsupport::TempDir dir;
  auto c = Cdx::create(dir.file("U.CDX"), OpenMode::Exclusive);
  c->addTag(tagOf("U", 'C', 4, true), {{"AAAA", 5}, {"BBBB", 2}});
  EXPECT_FALSE(c->insert(0, "AAAA", 1));
  EXPECT_FALSE(c->insert(0, "BBBB", 9));
  EXPECT_TRUE(c->insert(0, "AAAB", 1));
  EXPECT_FALSE(c->remove(0, "AAAA", 1));
  IndexPos p;
  ASSERT_TRUE(c->seek(0, "AAAA", p));
  EXPECT_EQ(p.recno, 5u);
  EXPECT_EQ(c->count(0), 3u);
}

TEST(CdxTree, RefusesMisuseWithoutTouchingTheTree) {
  testsupport::TempDir dir;
  auto c = Cdx::create(dir.file("M.CDX"), OpenMode::Exclusive);
  c->addTag(tagOf("M", 'C', 4, false), {{"AAAA", 1}});
  auto usage = [](auto fn) {
    try {
      fn();
    } catch (const DbError& e) {
      EXPECT_EQ(e.kind(), DbError::Kind::Usage) << e.what();
      EXPECT_NE(std::string(e.what()).find("M.CDX"), std::string::npos) << e.what();
      return;
    }
    ADD_FAILURE() << "no error";
  };
  usage([&] { c->insert(0, "AAA", 2); });                     // key of the wrong length
  usage([&] { c->insert(3, "AAAA", 2); });                    // no such tag
  usage([&] { c->addTag(tagOf("M", 'C', 4, false), {}); });   // name taken
  usage([&] { c->addTag(tagOf("1X", 'C', 4, false), {}); });  // bad name
  usage([&] { c->addTag(tagOf("LARGO", 'C', 241, false), {}); });
  usage([&] { c->addTag(tagOf("DESORDEN", 'C', 4, false), {{"BBBB", 1}, {"AAAA", 2}}); });
  usage([&] { c->addTag(tagOf("REPE", 'C', 4, true), {{"AAAA", 1}, {"AAAA", 2}}); });
  EXPECT_EQ(c->tagCount(), 1);
  EXPECT_TRUE(sameEntries(scanForward(*c, 0), {{"AAAA", 1}}));
  c->close();
  usage([&] { c->count(0); });
}

}  // namespace
