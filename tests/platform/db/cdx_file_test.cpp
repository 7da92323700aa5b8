// The index file as other programs and processes see it: the bytes of the layout, the tag
// directory and its creation order, the single-tag layout, damaged files, an independent
// reader, and sharing between processes through the lock byte and the change counter.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/db/cdx.h"
#include "platform/db/error.h"
#include "platform/db/keys.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace platform::db;

namespace {

using Entry = std::pair<std::string, uint32_t>;

// Builds a TagInfo whose key expression depends on type alone: 'N' gets IMPORTE and any other type
// UPPER(NOMBRE). The filter defaults to !DELETED(), and the key length is narrowed to 16 bits.
TagInfo tagOf(const std::string& name, char type, int keyLen, bool unique = false, bool descending = false,
              const std::string& forExpr = "!DELETED()") {
  TagInfo t;
  t.name = name;
  t.keyExpr = type == 'N' ? "IMPORTE" : "UPPER(NOMBRE)";
  t.forExpr = forExpr;
  t.keyType = type;
  t.keyLength = static_cast<uint16_t>(keyLen);
  t.unique = unique;
  t.descending = descending;
  return t;
}

// Pads with spaces, or cuts, to exactly len characters, the fixed width of character keys.
std::string textKey(const std::string& s, size_t len) {
  std::string k = s;
  k.resize(len, ' ');
  return k;
}

// Numeric keys use the library's encoding from keys::appendNumber, which keys::decodeNumber
// reverses.
std::string numKey(double v) {
  std::string k;
  keys::appendNumber(v, k);
  return k;
}

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// le32 and le16 read little-endian values; putBe32 writes the most significant byte first, as the
// child-pointer damage cases below need inside the root node.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
void putLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void putBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

// Collects every key and record number of a tag in index order, from first() through next() until
// it returns false.
std::vector<Entry> scan(Cdx& c, int tag) {
  std::vector<Entry> got;
  IndexPos p;
  for (bool ok = c.first(tag, p); ok; ok = c.next(p)) got.emplace_back(p.key, p.recno);
  return got;
}

// ---- layout ----------------------------------------------------------------------------------

TEST(CdxLayout, HeadersDirectoryAndPackedLeafHaveTheCompactLayout) {
  testsupport::TempDir dir;
  const std::string path = dir.file("L.CDX");
  {
    // Removing and reinserting AC means the checked leaf is one rewritten by insert, not only the
    // bulk-built one.
    auto c = Cdx::create(path, OpenMode::Exclusive);
    c->addTag(tagOf("NOMBRE", 'C', 4, true, true), {{"AB  ", 1}, {"AC  ", 3}});
    EXPECT_TRUE(c->remove(0, "AC  ", 3));
    EXPECT_TRUE(c->insert(0, "AC  ", 3));
    c->close();
  }
  const auto b = readAll(path);
  // bag header: compact + compound + structural, 10-byte tag names, directory as one root leaf
  EXPECT_EQ(b[14], 0xE0);
  EXPECT_EQ(le16(b, 12), 10);
  const uint32_t dirRoot = le32(b, 0);
  EXPECT_EQ(le16(b, dirRoot), 3);
  EXPECT_EQ(le16(b, dirRoot + 2), 1);
  // Directory keys are packed back from the page end, so the only tag name fills the page's last
  // six bytes.
  EXPECT_EQ(std::string(b.begin() + dirRoot + 512 - 6, b.begin() + dirRoot + 512), "NOMBRE");

  const uint32_t tag = 1536;  // first tag header right after the bag header and the directory page
  EXPECT_EQ(b[tag + 14], 0x20 | 0x40 | 0x08 | 0x01);
  EXPECT_EQ(le16(b, tag + 12), 4);
  EXPECT_EQ(le16(b, tag + 502), 1);  // descending
  EXPECT_EQ(std::string(b.begin() + tag + 480, b.begin() + tag + 487), "SPANISH");
  EXPECT_EQ(b[tag + 488], 'C');
  // The expression pool starts at tag+512: the key expression and its NUL take 14 bytes, so the
  // filter begins at offset 14.
  EXPECT_EQ(le16(b, tag + 510), 14);  // "UPPER(NOMBRE)" + NUL
  EXPECT_EQ(le16(b, tag + 506), 11);  // "!DELETED()" + NUL
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[tag + 512])), "UPPER(NOMBRE)");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[tag + 512 + 14])), "!DELETED()");

  // One root leaf holding AB(1) and AC(3): 3-byte entries of 18 record bits, 3 duplicate bits
  // and 3 trailing bits; fragments "AB" and "C" packed back from the page end.
  const uint32_t leaf = le32(b, tag);
  const std::vector<uint8_t> head(b.begin() + leaf, b.begin() + leaf + 30);
  // clang-format off
  const std::vector<uint8_t> want = {
      3, 0,   2, 0,   0xFF, 0xFF, 0xFF, 0xFF,   0xFF, 0xFF, 0xFF, 0xFF,  // root leaf, 2 keys, no siblings
      0xDF, 0x01,   0xFF, 0xFF, 0x03, 0x00,   7, 7,   18, 3, 3,   3,   // 479 free, masks, bits, entry bytes
      0x01, 0x00, 0x40,                                               // rec 1, dup 0, trail 2
      0x03, 0x00, 0x44};                                              // rec 3, dup 1, trail 2
  // clang-format on
  EXPECT_EQ(head, want);
  EXPECT_EQ(b[leaf + 509], 'C');
  EXPECT_EQ(b[leaf + 510], 'A');
  EXPECT_EQ(b[leaf + 511], 'B');
}

TEST(CdxLayout, TagsKeepCreationOrderAcrossADirectoryOfSeveralPages) {
  testsupport::TempDir dir;
  const std::string path = dir.file("MUCHAS.CDX");
  std::vector<std::string> names;
  // Names are a letter stepping by 7 modulo 26 plus a falling number, so creation order differs
  // from name order; i = 0 gives "A59".
  for (int i = 0; i < 60; ++i)
    names.push_back(std::string(1, static_cast<char>('A' + (i * 7) % 26)) + std::to_string(59 - i));
  {
    auto c = Cdx::create(path, OpenMode::Exclusive);
    for (size_t i = 0; i < names.size(); ++i)
      c->addTag(tagOf(names[i], 'N', 8), {{numKey(static_cast<double>(i)), static_cast<uint32_t>(i + 1)}});
    c->close();
  }
  auto c = Cdx::open(path, OpenMode::Exclusive);
  ASSERT_EQ(c->tagCount(), 60);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(c->tag(i).name, names[static_cast<size_t>(i)]);
    EXPECT_EQ(c->tagIndex(names[static_cast<size_t>(i)]), i);
    EXPECT_EQ(scan(*c, i), (std::vector<Entry>{{numKey(i), static_cast<uint32_t>(i + 1)}}));
  }
  // Name lookup ignores case: "a59" finds tag 0, named "A59".
  EXPECT_EQ(c->tagIndex("a59"), 0);
  EXPECT_EQ(c->tagIndex("NADA"), -1);
  EXPECT_FALSE(c->single());
}

TEST(CdxLayout, SingleTagFileHasItsHeaderFirstAndReopens) {
  testsupport::TempDir dir;
  const std::string path = dir.file("trabajo.idx");
  std::vector<Entry> entries;
  // 5000 numeric keys r * 0.5 for records 1 to 5000, already in key order.
  for (uint32_t r = 1; r <= 5000; ++r) entries.push_back({numKey(r * 0.5), r});
  {
    auto c = Cdx::createSingle(path, tagOf("", 'N', 8, false, false, ""), entries);
    EXPECT_TRUE(c->single());
    EXPECT_TRUE(c->insert(0, numKey(-1), 9000));
    c->close();
  }
  const auto b = readAll(path);
  // These are the same offsets the compound file has at tag+14, tag+12 and tag+488, so here the
  // tag header sits at offset 0.
  EXPECT_EQ(b[14], 0x20);
  EXPECT_EQ(le16(b, 12), 8);
  EXPECT_EQ(b[488], 'N');

  auto c = Cdx::open(path, OpenMode::Exclusive);
  EXPECT_TRUE(c->single());
  ASSERT_EQ(c->tagCount(), 1);
  // With no name given, the tag takes the file name, uppercased and without its extension.
  EXPECT_EQ(c->tag(0).name, "TRABAJO");
  EXPECT_EQ(c->tag(0).keyType, 'N');
  EXPECT_EQ(c->tag(0).forExpr, "");
  EXPECT_FALSE(c->tag(0).foreign);
  entries.insert(entries.begin(), {numKey(-1), 9000});
  EXPECT_EQ(scan(*c, 0), entries);
  // A single-tag file refuses a second tag with a DbError.
  EXPECT_THROW(c->addTag(tagOf("OTRA", 'N', 8), {}), DbError);
}

// ---- damaged files -----------------------------------------------------------------------------

// A three-level tag: bulk building puts the header at 1536, leaves from 2560 on, the root last.
struct Fixture {
  std::string path;
  std::vector<Entry> entries;
};

Fixture makeFixture(const testsupport::TempDir& dir) {
  Fixture f{dir.file("ROTO.CDX"), {}};
  // Keys run from "K100001" to "K103000", padded to 20 characters, in record order.
  for (uint32_t r = 1; r <= 3000; ++r) f.entries.push_back({textKey("K" + std::to_string(100000 + r), 20), r});
  auto c = Cdx::create(f.path, OpenMode::Exclusive);
  c->addTag(tagOf("ROTO", 'C', 20), f.entries);
  c->close();
  return f;
}

// Touches every page: a forward scan, a backward scan, a count, and a seek on the prefix "K1015".
void readEverything(const std::string& path) {
  auto c = Cdx::open(path, OpenMode::Exclusive);
  for (int t = 0; t < c->tagCount(); ++t) {
    IndexPos p;
    for (bool ok = c->first(t, p); ok; ok = c->next(p)) {
    }
    for (bool ok = c->last(t, p); ok; ok = c->prev(p)) {
    }
    c->count(t);
    c->seek(t, "K1015", p);
  }
}

struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> apply;
};

// kLeaf1 is the page right after the first leaf: 2560 + 512 = 3072.
constexpr uint32_t kTag = 1536, kLeaf0 = 2560, kLeaf1 = 3072;

TEST(CdxDamage, EveryKindOfDamageIsReportedAsDamagedNamingTheFile) {
  const std::vector<Damage> damages = {
      {"shorter than a header", [](auto& b) { b.resize(700); }},
      {"cut inside the tag header", [](auto& b) { b.resize(kTag + 600); }},
      {"last pages missing", [](auto& b) { b.resize(b.size() - 3 * 512); }},
      {"leaves zeroed",
       [](auto& b) {
         // Zeroes three whole pages starting at the second leaf.
         for (uint32_t i = 0; i < 3 * 512; ++i) b[kLeaf1 + i] = 0;
       }},
      {"garbage leaf",
       [](auto& b) {
         std::mt19937 rng(11);
         // Seeding the generator keeps the garbage the same on every run.
         for (uint32_t i = 0; i < 512; ++i) b[kLeaf1 + i] = static_cast<uint8_t>(rng());
       }},
      {"leaf key count too large",
       [](auto& b) {
         // The count becomes 0x0190, which is 400 read little-endian.
         b[kLeaf1 + 2] = 0x90;
         b[kLeaf1 + 3] = 0x01;
       }},
      {"leaf bit widths", [](auto& b) { b[kLeaf1 + 20] = 40; }},
      {"leaf entry width zero", [](auto& b) { b[kLeaf1 + 23] = 0; }},
      {"leaf node attribute", [](auto& b) { b[kLeaf1] = 9; }},
      {"right sibling to itself", [](auto& b) { putLe32(b, kLeaf1 + 8, kLeaf1); }},
      {"right sibling back to the first leaf", [](auto& b) { putLe32(b, kLeaf1 + 8, kLeaf0); }},
      {"left sibling to itself", [](auto& b) { putLe32(b, kLeaf1 + 4, kLeaf1); }},
      {"sibling off the page grid", [](auto& b) { putLe32(b, kLeaf0 + 8, kLeaf1 + 7); }},
      {"child pointing at the root",
       [](auto& b) {
         const uint32_t root = le32(b, kTag);
         // Overwrites a child pointer in the root node with the root's own offset, forming a
         // cycle.
         putBe32(b, root + 12 + 20 + 4, root);
       }},
      {"child beyond the file",
       [](auto& b) {
         const uint32_t root = le32(b, kTag);
         putBe32(b, root + 12 + 20 + 4, 0x10000000);
       }},
      {"child inside a header",
       [](auto& b) {
         const uint32_t root = le32(b, kTag);
         putBe32(b, root + 12 + 20 + 4, kTag + 512);
       }},
      {"interior count zero", [](auto& b) { b[le32(b, kTag) + 2] = 0; }},
      {"tag root beyond the file", [](auto& b) { putLe32(b, kTag, 0x7FFF0000); }},
      {"key length zero", [](auto& b) { b[kTag + 12] = 0; }},
      {"key length 300",
       [](auto& b) {
         // Key length 0x012C, which is 300.
         b[kTag + 12] = 0x2C;
         b[kTag + 13] = 1;
       }},
      {"expressions longer than the pool",
       [](auto& b) {
         // The key expression length becomes 400 and the filter length rises by 256, together more
         // than the pool holds.
         b[kTag + 510] = 0x90;
         b[kTag + 511] = 1;
         b[kTag + 507] = 1;
       }},
      {"tag options", [](auto& b) { b[kTag + 14] = 0x01; }},
      {"bag root inside the header", [](auto& b) { putLe32(b, 0, 512); }},
      {"unreadable tag name", [](auto& b) { b[1024 + 511] = 0x07; }},
      {"tag header off the page grid", [](auto& b) { b[1024 + 24] = 0x07; }},
  };
  testsupport::TempDir dir;
  const Fixture f = makeFixture(dir);
  // Each damage is applied to a fresh copy of the intact bytes and written over the same file.
  const auto good = readAll(f.path);
  // The intact file must read cleanly, so any later error comes from the damage.
  ASSERT_NO_THROW(readEverything(f.path));
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    auto bytes = good;
    d.apply(bytes);
    writeAll(f.path, bytes);
    try {
      readEverything(f.path);
      ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
      EXPECT_EQ(e.kind(), DbError::Kind::Damaged) << e.what();
      // The message must name the file and contain "dañado".
      EXPECT_NE(std::string(e.what()).find("ROTO.CDX"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("dañado"), std::string::npos) << e.what();
    }
  }
}

// Random corruption anywhere: every outcome is either a working index or a DbError, never a
// crash, a hang or another exception.
TEST(CdxDamage, RandomCorruptionNeverEscapesAsAnythingButDbError) {
  testsupport::TempDir dir;
  const Fixture f = makeFixture(dir);
  const auto good = readAll(f.path);
  // The fixed seed makes all 300 rounds repeat exactly.
  std::mt19937 rng(21);
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    auto bytes = good;
    // Overwrites one to six random bytes, and every tenth round also cuts the file to a random
    // length, possibly zero.
    for (unsigned n = 1 + rng() % 6; n > 0; --n) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    if (round % 10 == 0) bytes.resize(rng() % bytes.size());
    writeAll(f.path, bytes);
    try {
      readEverything(f.path);
      // When the file still reads, inserts and removes must also fail only with DbError; each key
      // is added as record 9000 + r and removed again.
      auto c = Cdx::open(f.path, OpenMode::Exclusive);
      for (uint32_t r = 0; r < 40; ++r) {
        const std::string k = textKey("K" + std::to_string(100000 + rng() % 4000), 20);
        c->insert(0, k, 9000 + r);
        c->remove(0, k, 9000 + r);
      }
      c->close();
    } catch (const DbError& e) {
      ++refused;
      EXPECT_EQ(e.kind(), DbError::Kind::Damaged) << e.what();
    }
  }
  // At least one round must be refused, which shows the corruption reaches checked data.
  EXPECT_GT(refused, 0);
}

// ---- an independent reader --------------------------------------------------------------------

std::string run(const std::string& cmd) {
  // Captures a shell command's standard output; the result is empty when popen fails.
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(CdxInterop, PerlXBaseReadsTagsKeysAndFlags) {
  // Skipped when Perl's XBase module is not installed.
  if (std::system("perl -MXBase::Index -e 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "Perl XBase not installed";
  testsupport::TempDir dir;
  const std::string path = dir.file("CLIENTES.CDX");
  std::mt19937 rng(8);
  std::set<Entry> names, amounts;
  // A std::set keeps pairs sorted by key, then record, as the index orders them, and drops
  // repeated pairs.
  for (uint32_t r = 1; r <= 4000; ++r) {
    names.insert({textKey("CLIENTE " + std::to_string(rng() % 100000), 20), r});
    amounts.insert({numKey(static_cast<double>(rng() % 100000) / 100.0 - 200), r});
  }
  {
    auto c = Cdx::create(path, OpenMode::Exclusive);
    c->addTag(tagOf("NOMBRE", 'C', 20), std::vector<Entry>(names.begin(), names.end()));
    // Built empty, descending and without a filter, then filled one insert at a time, so its pages
    // come from splits.
    c->addTag(tagOf("IMPORTE", 'N', 8, false, true, ""), {});
    for (const Entry& e : amounts) ASSERT_TRUE(c->insert(1, e.first, e.second));  // pages by splitting
    // Each round inserts a new name and removes a random existing one, keeping names in step with
    // the index.
    for (uint32_t r = 4001; r <= 6000; ++r) {                                     // and some churn
      std::string k = textKey("CLIENTE " + std::to_string(rng() % 100000), 20);
      ASSERT_TRUE(c->insert(0, k, r));
      names.insert({k, r});
      auto victim = std::next(names.begin(), static_cast<long>(rng() % names.size()));
      ASSERT_TRUE(c->remove(0, victim->first, victim->second));
      names.erase(victim);
    }
    c->close();
  }
  const std::string script = dir.file("dump.pl");
  {
    std::ofstream out(script);
    // The script prints the tag list, then key|filter|sort order, then the entry count and the
    // first and last key|record fetched.
    out << "use XBase::Index; my ($f, $tag, $type) = @ARGV;\n"
           "my $t = XBase::cdx->new($f, 'tag' => $tag, 'type' => $type) or die XBase::Index->errstr;\n"
           "print join(',', @{$t->{tags}}), \"\\n\";\n"
           "print \"$t->{key_string}|$t->{for_string}|$t->{sort_order}\\n\";\n"
           "$t->prepare_select; my ($n, $first, $last) = (0);\n"
           "while (my ($k, $v) = $t->fetch) { $n++; $first = \"$k|$v\" if $n == 1; $last = \"$k|$v\"; }\n"
           "print \"$n\\n$first\\n$last\\n\";\n";
  }
  auto perl = [&](const std::string& tag, const std::string& type) {
    return run("perl " + script + " " + path + " " + tag + " " + type + " 2>&1");
  };
  auto trim = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  char num[64];
  const Entry& lo = *amounts.begin();
  const Entry& hi = *amounts.rbegin();
  // IMPORTE, created descending with no filter, is expected to report an empty filter and sort
  // order 1, while NOMBRE reports 0.
  std::string numbers = "IMPORTE,NOMBRE\nIMPORTE||1\n" + std::to_string(amounts.size()) + "\n";
  // Numbers are decoded and printed with %.15g to match how the reader prints them.
  std::snprintf(num, sizeof num, "%.15g|%u\n", keys::decodeNumber(lo.first), lo.second);
  numbers += num;
  std::snprintf(num, sizeof num, "%.15g|%u\n", keys::decodeNumber(hi.first), hi.second);
  numbers += num;
  EXPECT_EQ(perl("IMPORTE", "N"), numbers);
  // The reader's keys lack the padding, so trailing spaces are trimmed from the expected names.
  EXPECT_EQ(perl("NOMBRE", "C"), "IMPORTE,NOMBRE\nUPPER(NOMBRE)|!DELETED()|0\n" + std::to_string(names.size()) + "\n" +
                                     trim(names.begin()->first) + "|" + std::to_string(names.begin()->second) + "\n" +
                                     trim(names.rbegin()->first) + "|" + std::to_string(names.rbegin()->second) + "\n");
}

// ---- sharing -----------------------------------------------------------------------------------

TEST(CdxSharing, ExclusiveOpenExcludesEveryOtherOpen) {
  testsupport::TempDir dir;
  const std::string path = dir.file("E.CDX");
  // While the owner holds the file exclusively, both shared and exclusive opens fail as Locked,
  // naming the file.
  auto owner = Cdx::create(path, OpenMode::Exclusive);
  for (OpenMode m : {OpenMode::Shared, OpenMode::Exclusive}) {
    try {
      Cdx::open(path, m);
      ADD_FAILURE() << "opened";
    } catch (const DbError& e) {
      EXPECT_EQ(e.kind(), DbError::Kind::Locked);
      EXPECT_NE(std::string(e.what()).find("E.CDX"), std::string::npos);
    }
  }
  owner->close();
  // After closing, two shared opens coexist, and an exclusive open fails against them.
  auto a = Cdx::open(path, OpenMode::Shared);
  auto b = Cdx::open(path, OpenMode::Shared);
  EXPECT_THROW(Cdx::open(path, OpenMode::Exclusive), DbError);
}

TEST(CdxSharing, AWriteThroughOneOpenIsSeenByAnother) {
  testsupport::TempDir dir;
  const std::string path = dir.file("S.CDX");
  {
    auto c = Cdx::create(path, OpenMode::Exclusive);
    std::vector<Entry> e;
    for (uint32_t r = 1; r <= 2000; ++r) e.push_back({numKey(r), r});
    c->addTag(tagOf("N", 'N', 8), e);
    c->close();
  }
  auto a = Cdx::open(path, OpenMode::Shared);
  auto b = Cdx::open(path, OpenMode::Shared);
  IndexPos pb;
  ASSERT_TRUE(b->find(0, numKey(1000), 1000, pb));
  EXPECT_EQ(b->count(0), 2000u);
  // Byte 11 is read as the change counter; only its low 8 bits are compared, so a wrap from 255 to
  // 0 still passes.
  const uint32_t counterBefore = readAll(path)[11];
  const uint64_t genB = b->generation();

  a->lockWrite();
  a->lockRead();  // nested: still one write lock
  EXPECT_TRUE(a->insert(0, numKey(1000.5), 5000));
  EXPECT_TRUE(a->remove(0, numKey(1001), 1001));
  a->unlock();
  a->unlock();
  EXPECT_EQ(readAll(path)[11], (counterBefore + 1) & 0xFF);  // one raise for the whole update

  // One key was added and one removed, so the count stays 2000. b's saved position at 1000 moves
  // on to the new 1000.5, record 5000, and then to 1002, skipping the removed 1001.
  EXPECT_EQ(b->count(0), 2000u);
  EXPECT_NE(b->generation(), genB);
  ASSERT_TRUE(b->next(pb));
  EXPECT_EQ(pb.recno, 5000u);
  ASSERT_TRUE(b->next(pb));
  EXPECT_EQ(pb.recno, 1002u);
}

// Inserts n keys for records from, from + 2 and so on, so children starting at 1 and 2 write the
// odd and even records without overlap. Exit code 2 means the key already existed or the insert
// failed; 1 means an exception.
AGRO_CHILD(cdx_writer) {
  // args: path, first record number, how many
  try {
    auto c = Cdx::open(args[0], OpenMode::Shared);
    const uint32_t from = static_cast<uint32_t>(std::stoul(args[1]));
    const uint32_t n = static_cast<uint32_t>(std::stoul(args[2]));
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t r = from + 2 * i;
      // find and insert run under one write lock, so the other process cannot slip a change
      // between them.
      c->lockWrite();
      IndexPos p;
      const bool before = c->find(0, textKey("K" + std::to_string(r % 97) + "-" + std::to_string(r), 20), r, p);
      const bool ok = c->insert(0, textKey("K" + std::to_string(r % 97) + "-" + std::to_string(r), 20), r);
      c->unlock();
      if (before || !ok) return 2;
    }
    c->close();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

TEST(CdxSharing, TwoProcessesInsertingIntoOneFileLoseNothing) {
  testsupport::TempDir dir;
  const std::string path = dir.file("P.CDX");
  {
    auto c = Cdx::create(path, OpenMode::Exclusive);
    c->addTag(tagOf("K", 'C', 20), {});
    c->close();
  }
  const uint32_t n = 1500;
  // Two children of 1500 keys each, starting at 1 and 2, together cover records 1 to 3000.
  auto codes = testsupport::runChildren("cdx_writer", {{path, "1", std::to_string(n)}, {path, "2", std::to_string(n)}});
  ASSERT_EQ(codes, (std::vector<int>{0, 0}));
  std::set<Entry> want;
  for (uint32_t r = 1; r <= 2 * n; ++r)
    want.insert({textKey("K" + std::to_string(r % 97) + "-" + std::to_string(r), 20), r});
  auto c = Cdx::open(path, OpenMode::Exclusive);
  // Every key both children wrote must be present in order, with none lost, and the count must be
  // 3000.
  EXPECT_EQ(scan(*c, 0), std::vector<Entry>(want.begin(), want.end()));
  EXPECT_EQ(c->count(0), 2 * n);
}

}  // namespace
