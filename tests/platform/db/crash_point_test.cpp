// Saves cut at every write: a child process saves and ends itself in the middle of its n-th
// write (half of the bytes in place), for n = 1, 2, ... until the save gets through whole. The
// next open with the table to itself must find the table as it was before the save or as the
// whole save left it, never part of it: no half row, no part of a save of several rows. A mark
// of use kept beside the table tells a copy that never closed it from a clean end.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "index_testing.h"
#include "platform/db/cursor.h"
#include "platform/db/error.h"
#include "platform/db/file.h"
#include "platform/db/journal.h"
#include "platform/db/table.h"
#include "platform/db/use_mark.h"
#include "power_cut.h"
#include "power_cut_table.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace platform::db;
using platform::expr::Value;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRows = 12;

void makeTable(const std::string& path) {
  auto t = Table::create(path, {{"NUM", 'N', 6, 0}, {"NOMBRE", 'C', 30, 0}, {"NOTA", 'C', 40, 0}});
  {
    Cursor c(t, "T");
    for (uint32_t i = 1; i <= kRows; ++i)
      c.append({{"NUM", Value::ofNum(i)},
                {"NOMBRE", Value::ofChar("FILA " + std::to_string(i))},
                {"NOTA", Value::ofChar("ANTES " + std::to_string(i))}});
  }
  t->createIndex({{"NOMBRE", "UPPER(NOMBRE)"}, {"NUM", "NUM"}});
  t->close();
}

using powercut::record;

// Every record the table counts, in order, read with the table to itself (which undoes a save
// that never finished).
std::vector<std::string> records(const std::string& path) {
  auto dbf = Dbf::open(path, OpenMode::Exclusive);
  std::vector<std::string> out;
  std::string rec;
  for (uint32_t r = 1; r <= dbf->recordCount(); ++r) {
    dbf->readRecord(r, rec);
    out.push_back(rec);
  }
  dbf->close();
  return out;
}

}  // namespace

// The save, cut at write `n` (0: not cut). args: dbf, mode (S/E), kind, n, and optionally the
// sync (counted from the save's start) that fails as a failing disk would: the save's failure
// is then reported (ends 3; 5 when the save was through and the table's close failed) and the
// copy goes on to close the table.
//  change: one record rewritten in place; changes: three records rewritten as one save (an
//  exclusive open writes them back together); many: three records appended as one save
//  (appendMany); append: one record appended.
AGRO_CHILD(cut_save) {
  const bool failing = args.size() > 4 && args.at(4) != "0";
  bool saved = false;
  try {
    const std::string path = args.at(0);
    const OpenMode mode = args.at(1) == "S" ? OpenMode::Shared : OpenMode::Exclusive;
    const std::string kind = args.at(2);
    const uint64_t n = std::stoull(args.at(3));
    auto t = Table::open(path, mode);
    if (failing) File::failAtSync(std::stoull(args.at(4)));
    File::endProcessAtWrite(n);
    if (kind == "change" || kind == "changes") {
      const std::vector<uint32_t> which = kind == "change" ? std::vector<uint32_t>{3} : std::vector<uint32_t>{3, 7, 11};
      for (uint32_t r : which) {
        if (!t->lock(r)) return 2;
        t->write(r, record(*t, r, "NUEVA " + std::to_string(r), "DESPUES " + std::to_string(r)));
        t->unlock(r);
      }
    } else if (kind == "many") {
      std::string recs;
      for (uint32_t k = 1; k <= 3; ++k) recs += record(*t, 100 + k, "LOTE " + std::to_string(k), "NUEVO");
      t->appendMany(recs, 3);
    } else {
      t->append(record(*t, 100, "SUELTA", "NUEVA"));
    }
    saved = true;
    t->flush();
    File::endProcessAtWrite(0);
    t->close();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return !failing ? 1 : saved ? 5 : 3;
  }
}

namespace {

struct Case {
  const char* mode;
  const char* kind;
};

class CrashPoints : public ::testing::TestWithParam<Case> {};

TEST_P(CrashPoints, TheNextOpenFindsTheSaveWholeOrNotAtAll) {
  const Case c = GetParam();
  testsupport::TempDir dir;
  const std::string pristine = dir.file("PRISTINE.DBF");
  makeTable(pristine);
  const std::string path = dir.file("T.DBF");
  auto reset = [&] {
    for (const char* ext : {".DBF", ".CDX"})
      fs::copy_file(dir.file(std::string("PRISTINE") + ext), dir.file(std::string("T") + ext), fs::copy_options::overwrite_existing);
    fs::remove(Journal::pathFor(path));
    fs::remove(UseMark::pathFor(path));
  };
  reset();
  const std::vector<std::string> before = records(path);
  ASSERT_EQ(testsupport::runChildren("cut_save", {{path, c.mode, c.kind, "0"}}), std::vector<int>{0});
  const std::vector<std::string> after = records(path);
  ASSERT_NE(before, after);

  int cut = 0, undone = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    ASSERT_LT(n, 80) << "the save never got through";
    reset();
    const std::vector<int> rc = testsupport::runChildren("cut_save", {{path, c.mode, c.kind, std::to_string(n)}});
    ASSERT_NE(rc, std::vector<int>{1});
    ASSERT_NE(rc, std::vector<int>{2});
    const bool journalLeft = fs::exists(Journal::pathFor(path));
    const std::vector<std::string> now = records(path);
    EXPECT_TRUE(now == before || now == after) << "part of the save is live: " << now.size() << " records";
    EXPECT_FALSE(fs::exists(Journal::pathFor(path))) << "the open leaves the journal";
    if (rc == std::vector<int>{0}) {
      EXPECT_EQ(now, after);
      break;
    }
    ++cut;
    if (journalLeft && now == before) ++undone;
    // The index is the start's to mend; the table itself opens and reads at every point.
    auto t = Table::open(path, OpenMode::Exclusive, false);
    EXPECT_EQ(t->recordCount(), now.size());
    t->close();
  }
  EXPECT_GT(cut, 2);
  if (std::string(c.kind) != "append") {
    EXPECT_GT(undone, 0) << "no crash point left a journal to undo";
  }
}

INSTANTIATE_TEST_SUITE_P(Saves, CrashPoints,
                         ::testing::Values(Case{"S", "change"}, Case{"S", "many"}, Case{"S", "append"},
                                           Case{"E", "changes"}, Case{"E", "many"}),
                         [](const auto& info) { return std::string(info.param.mode) == "S" ? std::string("Shared_") + info.param.kind
                                                                                            : std::string("Exclusive_") + info.param.kind; });

// A save of the journal's own kind that the table never saw (its journal was cut before its
// sync ended) and a journal left by another file of the same name are removed unused.
TEST(Journal, AJournalThatProtectsNothingIsDroppedUnused) {
  testsupport::TempDir dir;
  const std::string path = dir.file("T.DBF");
  makeTable(path);
  const std::vector<std::string> before = records(path);
  uint32_t headerLength = 0, recordLength = 0;
  {
    auto dbf = Dbf::open(path, OpenMode::Exclusive);
    headerLength = static_cast<uint32_t>(dbf->headerLength());
    recordLength = static_cast<uint32_t>(dbf->recordLength());
    dbf->close();
  }
  const uint32_t id = Journal::tieOf(path, File::open(path), headerLength);
  // Both would cut the table to 2 records of 10 bytes if they were applied.
  auto leave = [&](uint32_t tie) {
    Journal j(path);
    j.begin(2, 10, tie, headerLength, recordLength);
    j.keep(headerLength, std::string(recordLength, 'X'));
    j.write();
    j.abandon();
  };
  leave(id + 1);  // another file's, of the same name and layout
  EXPECT_EQ(records(path), before);
  EXPECT_FALSE(fs::exists(Journal::pathFor(path)));
  leave(id);
  // Cut short: its sync never ended, so the table never saw the save.
  const std::string bytes = indextest::readFile(Journal::pathFor(path));
  indextest::writeFile(Journal::pathFor(path), bytes.substr(0, bytes.size() / 2));
  EXPECT_EQ(records(path), before);
  EXPECT_FALSE(fs::exists(Journal::pathFor(path)));
}

// A work table made again for every job: its changes and appends all reach the files, but
// without a journal beside it or a sync, and only a table this copy has to itself can be one.
TEST(Journal, AScratchTableIsWrittenWholeWithoutJournalOrSync) {
  testsupport::TempDir dir;
  const std::string path = dir.file("T.DBF");
  makeTable(path);
  {
    auto shared = Table::open(path, OpenMode::Shared);
    EXPECT_THROW(shared->setScratch(), DbError);
    shared->close();
  }
  auto t = Table::open(path, OpenMode::Exclusive);
  Cursor c(t, "T");
  c.go(3);
  c.put("NOTA", QStringLiteral("ANTES DE PROVISIONAL"));  // still in the cache when it becomes one
  t->setScratch();
  c.go(5);
  c.put("NOMBRE", QStringLiteral("CAMBIADA"));
  c.append({{"NUM", Value::ofNum(kRows + 1)}, {"NOMBRE", Value::ofChar("NUEVA")}, {"NOTA", Value::ofChar("DESPUES")}});
  const uint64_t syncs = File::syncCount();
  t->flush();
  EXPECT_FALSE(fs::exists(Journal::pathFor(path)));
  t->close();
  EXPECT_EQ(File::syncCount(), syncs);
  EXPECT_FALSE(fs::exists(Journal::pathFor(path)));

  const std::vector<std::string> after = records(path);
  ASSERT_EQ(after.size(), kRows + 1);
  auto check = Table::open(path, OpenMode::Exclusive);
  EXPECT_EQ(check->dbf().getField(after[2], 2).str.substr(0, 20), "ANTES DE PROVISIONAL");
  EXPECT_EQ(check->dbf().getField(after[4], 1).str.substr(0, 8), "CAMBIADA");
  EXPECT_EQ(check->dbf().getField(after[kRows], 1).str.substr(0, 5), "NUEVA");
  EXPECT_TRUE(indextest::tagsMatchTable(*check));
  check->close();
}

// The mark of use with several copies: the table's end is clean only when every copy that had it
// open closed it cleanly; a copy killed while another went on and closed leaves it in doubt.
// args: dbf, "die" or "close".
AGRO_CHILD(copy_with_table) {
  auto t = Table::open(args.at(0), OpenMode::Shared);
  if (!t->lock(1)) return 2;
  t->write(1, record(*t, 1, "OTRA COPIA", args.at(1)));
  t->unlock(1);
  if (args.at(1) == "die") std::raise(SIGKILL);
  t->close();
  return 0;
}

TEST(UseMark, OnlyEveryCopyClosingCleanlyMakesACleanEnd) {
  testsupport::TempDir dir;
  const std::string path = dir.file("T.DBF");
  makeTable(path);
  const std::string cdx = dir.file("T.CDX");
  auto stand = [&] { return UseMark::standOf(path, cdx); };
  EXPECT_FALSE(UseMark::cleanEnd(path, stand())) << "never opened by a copy of the program";

  for (const char* other : {"close", "die"}) {
    SCOPED_TRACE(other);
    auto mine = Table::open(path, OpenMode::Shared);
    std::vector<int> rc = testsupport::runChildren("copy_with_table", {{path, other}});
    ASSERT_EQ(rc.size(), 1u);
    EXPECT_EQ(rc[0] == 0, std::string(other) == "close");
    mine->close();  // the last copy open, closing cleanly
    EXPECT_EQ(UseMark::cleanEnd(path, stand()), std::string(other) == "close");
    UseMark::markClean(path, stand());  // as the next start does once it has checked the table
  }

  // A clean end, then an index file copied in from elsewhere: not as the last close left it.
  ASSERT_TRUE(UseMark::cleanEnd(path, stand()));
  {
    auto t = Table::open(path, OpenMode::Exclusive);
    t->reindex();
    t->close();
  }
  EXPECT_FALSE(UseMark::cleanEnd(path, stand()));
}

// The check after an unclean end: every entry against its record, and every entry found by a
// search from the root (damage in the pages above the leaves hides rows from a seek while a walk
// along the leaves still finds them).
TEST(DeepCheck, EveryChangedByteOfTheKeysOrTheTreeIsCaught) {
  testsupport::TempDir dir;
  const std::string path = dir.file("T.DBF");
  {
    auto t = Table::create(path, {{"NUM", 'N', 6, 0}, {"NOMBRE", 'C', 30, 0}});
    Cursor c(t, "T");
    for (uint32_t i = 1; i <= 3000; ++i)
      c.append({{"NUM", Value::ofNum(i)}, {"NOMBRE", Value::ofChar("NOMBRE " + std::to_string(i * 7919 % 3001))}});
    t->createIndex({{"NOMBRE", "UPPER(NOMBRE)"}, {"NUM", "NUM", "!DELETED()", false, true}});
    EXPECT_EQ(t->checkIndexDeeply(), "");
    t->close();
  }
  const std::string good = indextest::readFile(dir.file("T.CDX"));
  // Flipped bytes in every kind of page: root and branch pages, leaves, key bytes and numbers.
  int caught = 0, harmless = 0;
  for (size_t at = 1024; at < good.size(); at += 509) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x5A);
    indextest::writeFile(dir.file("T.CDX"), bad);
    std::string problem;
    auto t = Table::openChecked(path, OpenMode::Exclusive, problem);
    const std::string said = problem.empty() ? t->checkIndexDeeply() : problem;
    bool seeksRight = problem.empty();
    if (seeksRight) {
      try {
        for (int tag = 0; tag < 2 && seeksRight; ++tag) {
          for (uint32_t r = 1; r <= 3000 && seeksRight; ++r) {
            std::string rec, key;
            t->read(r, rec);
            t->keyOf(tag, rec, r, key);
            IndexPos p;
            seeksRight = t->index()->find(tag, key, r, p);
          }
        }
        seeksRight = seeksRight && indextest::tagsMatchTable(*t);
      } catch (const DbError&) {
        seeksRight = false;
      }
    }
    t->close();
    if (said.empty()) {
      EXPECT_TRUE(seeksRight) << "byte " << at << " changed unseen";
      ++harmless;
    } else {
      EXPECT_NE(said.find("T.CDX"), std::string::npos) << said;
      ++caught;
    }
  }
  EXPECT_GT(caught, 0);
  (void)harmless;
}

}  // namespace

// ---- several copies and one journal ------------------------------------------------------------
// A copy that dies in a save leaves its journal "hot" (its lock free). Whichever copy writes the
// table next undoes it first, under the table's locks; nothing any copy writes afterwards is ever
// undone by it, and nothing is written over it.

// args: dbf, prefix, count, how ("index": opened with its index; "checked": as the start-up
// opens it, without an index found damaged). Appends `count` rows one by one (each one
// acknowledged when append returns); ends 4 when one is refused.
AGRO_CHILD(add_rows) {
  try {
    const std::string path = args.at(0);
    std::string problem;
    auto t = args.at(3) == "checked" ? Table::openChecked(path, OpenMode::Shared, problem) : Table::open(path, OpenMode::Shared);
    for (int k = 1; k <= std::stoi(args.at(2)); ++k)
      t->append(record(*t, 200 + static_cast<uint32_t>(k), args.at(1) + " " + std::to_string(k), "AÑADIDA"));
    t->close();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 4;
  }
}

namespace {

std::string nameOf(const std::string& rec) { return rec.substr(7, 30); }

// The files of a table as they lie, to put back between cases.
using powercut::Files;
using powercut::filesOf;
using powercut::putFiles;

// The files as a copy killed inside its write of a changed row leaves them (the journal whole,
// the row torn), and the kill point that did it. `torn` stays empty when no early one did.
void tearAChangedRow(const std::string& path, const Files& pristine, Files& torn, int* at = nullptr) {
  const std::string folder = fs::path(path).parent_path().string();
  for (int n = 1; n < 20 && torn.empty(); ++n) {
    putFiles(folder, pristine);
    ASSERT_NE(testsupport::runChildren("cut_save", {{path, "S", "change", std::to_string(n)}}), std::vector<int>{0});
    if (fs::exists(Journal::pathFor(path)) && indextest::readFile(path) != pristine.at("T.DBF")) {
      torn = filesOf(folder);
      if (at) *at = n;
    }
  }
}

// `now` is the save's table before or after it, whole, followed by the rows named `added`.
::testing::AssertionResult wholeThenAdded(const std::vector<std::string>& now, const std::vector<std::string>& before,
                                          const std::vector<std::string>& after, const std::vector<std::string>& added) {
  if (now.size() < added.size()) return ::testing::AssertionFailure() << "only " << now.size() << " records";
  const std::vector<std::string> head(now.begin(), now.end() - static_cast<std::ptrdiff_t>(added.size()));
  if (head != before && head != after) return ::testing::AssertionFailure() << "part of the dead copy's save is live";
  for (size_t i = 0; i < added.size(); ++i) {
    const std::string got = nameOf(now[head.size() + i]);
    if (got.substr(0, added[i].size()) != added[i])
      return ::testing::AssertionFailure() << "acknowledged row " << added[i] << " lost (found " << got << ")";
  }
  return ::testing::AssertionSuccess();
}

struct HotCase {
  const char* kind;      // the dead copy's save (see cut_save)
  bool openBefore;       // a copy had the table and its index open before the death, and writes first
};

class HotJournal : public ::testing::TestWithParam<HotCase> {};

// Copy A dies at every write of its save in turn (inside its journal's write, after the journal's
// sync as the index is marked, inside the table's write, before the journal's removal); copy B,
// whose index was open before, appends two rows; copy C, a third process started afterwards the
// way the start-up opens tables, appends one; then a lone start. A's save is whole or absent, and
// every acknowledged row of B and C is there.
TEST_P(HotJournal, IsUndoneByTheNextWriterAndNothingWrittenAfterItIsLost) {
  const HotCase c = GetParam();
  testsupport::TempDir dir;
  const std::string path = dir.file("T.DBF");
  makeTable(path);
  const Files pristine = filesOf(dir.path().string());
  const std::vector<std::string> before = records(path);
  ASSERT_EQ(testsupport::runChildren("cut_save", {{path, "S", c.kind, "0"}}), std::vector<int>{0});
  const std::vector<std::string> after = records(path);
  int hot = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("A dies at write " + std::to_string(n));
    ASSERT_LT(n, 40) << "the save never got through";
    putFiles(dir.path().string(), pristine);
    std::shared_ptr<Table> b, reader;
    if (c.openBefore) {
      b = Table::open(path, OpenMode::Shared);
      reader = Table::open(path, OpenMode::Shared);
      ASSERT_TRUE(indextest::tagsMatchTable(*reader));  // its pages cached from before the death
    }
    const std::vector<int> rc = testsupport::runChildren("cut_save", {{path, "S", c.kind, std::to_string(n)}});
    if (rc == std::vector<int>{0}) break;
    ASSERT_NE(rc, std::vector<int>{1});
    if (fs::exists(Journal::pathFor(path))) ++hot;
    std::vector<std::string> added;
    if (b) {
      for (uint32_t k = 1; k <= 2; ++k) {
        ASSERT_NO_THROW(b->append(record(*b, 300 + k, "B " + std::to_string(k), "AÑADIDA")));
        added.push_back("B " + std::to_string(k));
      }
    }
    ASSERT_EQ(testsupport::runChildren("add_rows", {{path, "C", "1", "checked"}}), std::vector<int>{0});
    added.push_back("C 1");
    EXPECT_FALSE(fs::exists(Journal::pathFor(path))) << "a journal outlived the copies' writes";
    if (reader) {
      // A copy that only read meanwhile finds the mended index and every row, without reopening.
      EXPECT_TRUE(indextest::tagsMatchTable(*reader));
      EXPECT_EQ(reader->recordCount(), b->recordCount());
      reader->close();
    }
    if (b) b->close();
    EXPECT_TRUE(wholeThenAdded(records(path), before, after, added));
    if (b) {
      // B mended the index A left half written, and C wrote through it.
      auto check = Table::open(path, OpenMode::Exclusive);
      EXPECT_TRUE(indextest::tagsMatchTable(*check));
      EXPECT_EQ(check->checkIndexDeeply(), "");
      check->close();
    }
  }
  EXPECT_GT(hot, 1) << "no crash point left a journal to undo";
}

INSTANTIATE_TEST_SUITE_P(Copies, HotJournal,
                         ::testing::Values(HotCase{"change", true}, HotCase{"many", true}, HotCase{"change", false},
                                           HotCase{"many", false}),
                         [](const auto& info) {
                           return std::string(info.param.kind) + (info.param.openBefore ? "_ThenAnOpenCopy" : "_ThenANewCopy");
                         });

// A save that fails at any one of its syncs (a network share's input/output error) is reported
// and leaves its journal to the next writer; the copies that go on lose nothing of what they
// append after it, and the failed save is never live.
TEST(HotJournal, ASaveFailedAtAnySyncIsUndoneBeforeTheNextWrite) {
  testsupport::TempDir dir;
  const std::string path = dir.file("T.DBF");
  makeTable(path);
  const Files pristine = filesOf(dir.path().string());
  const std::vector<std::string> before = records(path);
  ASSERT_EQ(testsupport::runChildren("cut_save", {{path, "S", "change", "0"}}), std::vector<int>{0});
  const std::vector<std::string> after = records(path);
  int failed = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("sync " + std::to_string(k) + " fails");
    ASSERT_LT(k, 20);
    putFiles(dir.path().string(), pristine);
    auto b = Table::open(path, OpenMode::Shared);
    const std::vector<int> rc = testsupport::runChildren("cut_save", {{path, "S", "change", "0", std::to_string(k)}});
    if (rc == std::vector<int>{0}) break;
    ASSERT_TRUE(rc == std::vector<int>{3} || rc == std::vector<int>{5});
    const bool acknowledged = rc == std::vector<int>{5};
    failed += acknowledged ? 0 : 1;
    ASSERT_NO_THROW(b->append(record(*b, 301, "B 1", "AÑADIDA")));
    ASSERT_EQ(testsupport::runChildren("add_rows", {{path, "C", "2", "index"}}), std::vector<int>{0});
    b->close();
    const std::vector<std::string>& saved = acknowledged ? after : before;
    EXPECT_TRUE(wholeThenAdded(records(path), saved, saved, {"B 1", "C 1", "C 2"}));
  }
  // The mark of use, the journal and the folder after it, the table, the folder after the removal.
  EXPECT_GE(failed, 5);
}

// A save's syncs: the journal and the table (the index is written, not synced: after a power cut
// the start checks it through), and the folder after the journal is made and after it goes.
TEST(HotJournal, ASaveSyncsTheJournalTheTableAndTheFolderTwice) {
  testsupport::TempDir dir;
  const std::string path = dir.file("T.DBF");
  makeTable(path);
  auto t = Table::open(path, OpenMode::Shared);
  t->append(record(*t, 400, "PRIMERA", "MARCA DE USO"));  // the mark of use's one sync
  struct Case {
    const char* kind;
    uint64_t syncs, folderSyncs;
  };
  for (const Case& c : {Case{"change", 2, 2}, Case{"many", 2, 2}}) {
    SCOPED_TRACE(c.kind);
    const uint64_t syncs = File::syncCount(), folders = File::folderSyncCount();
    if (std::string(c.kind) == "change") {
      ASSERT_TRUE(t->lock(2));
      t->write(2, record(*t, 2, "CAMBIADA", "OTRA"));
      t->unlock(2);
    } else {
      t->appendMany(record(*t, 401, "LOTE 1", "") + record(*t, 402, "LOTE 2", ""), 2);
    }
    EXPECT_EQ(File::syncCount() - syncs, c.syncs);
    EXPECT_EQ(File::folderSyncCount() - folders, c.folderSyncs);
  }
  t->close();
}

// A power cut inside the first write of a save's journal (before its sync ended) proves that the
// save never touched the table, whatever earlier, acknowledged saves left that a later one would
// also leave: the index's mark of an update (its clearing not yet on disk, as the index is not
// synced on every save) and bytes past the count (another copy's append, never acknowledged).
// The journal goes and the table stays as it is; only a mark under a counter newer than the one
// the journal noted is this save's, and stops the table.
TEST(HotJournal, AJournalCutInItsFirstWriteIsDroppedWhateverEarlierSavesLeft) {
  testsupport::TempDir dir;
  const std::string path = dir.file("T.DBF");
  makeTable(path);
  const std::string cdx = dir.file("T.CDX");
  uint32_t headerLength = 0, recordLength = 0;
  {
    auto dbf = Dbf::open(path, OpenMode::Exclusive);
    headerLength = static_cast<uint32_t>(dbf->headerLength());
    recordLength = static_cast<uint32_t>(dbf->recordLength());
    dbf->close();
  }
  const uint32_t tie = Journal::tieOf(path, File::open(path), headerLength);
  // The journal of a save of record 3, as its first write would put it whole.
  std::string whole;
  {
    Journal j(path);
    j.begin(kRows, fs::file_size(path), tie, headerLength, recordLength);
    j.keep(headerLength + 2 * recordLength, std::string(recordLength, 'V'));
    j.write();
    j.abandon();
    whole = indextest::readFile(Journal::pathFor(path));
    fs::remove(Journal::pathFor(path));
  }
  std::string table = indextest::readFile(path);
  table.pop_back();  // the end mark, then half a record nobody counts
  table += std::string(recordLength / 2, 'X');
  std::string index = indextest::readFile(cdx);
  index[490] = static_cast<char>(0xA5);  // an earlier save's mark, under the counter the journal noted
  std::string newer = index;
  newer[11] = static_cast<char>(newer[11] + 1);  // the same mark, made by this save

  struct Case {
    const char* what;
    std::string journal, index;
    bool refused;
  };
  const Case cases[] = {
      {"nothing of it on disk", "", index, false},
      {"its space but not its bytes", std::string(whole.size(), '\0'), index, false},
      {"its header without the rest", whole.substr(0, 48), index, false},
      {"all but its check sum", whole.substr(0, whole.size() - 1), index, false},
      {"this save's own mark", whole.substr(0, whole.size() - 1), newer, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    indextest::writeFile(path, table);
    indextest::writeFile(cdx, c.index);
    indextest::writeFile(Journal::pathFor(path), c.journal);
    auto dbf = Dbf::open(path, OpenMode::Exclusive);
    EXPECT_EQ(dbf->refusal().empty(), !c.refused) << dbf->refusal();
    EXPECT_EQ(fs::exists(Journal::pathFor(path)), c.refused);
    dbf->close();
    EXPECT_EQ(indextest::readFile(path), table) << "the table was touched";
  }
}

// A folder copied by a tool that changed the case of its names (t.dbf, t.cdx, t.jnl, t.uso)
// after a copy died with a row half written: its journal is found all the same, by the next
// writer as by the lone start, and the row put back; its mark of use still tells of the copy
// that never closed.
TEST(HotJournal, IsFoundWhateverTheCaseOfItsName) {
  testsupport::TempDir dir;
  const std::string path = dir.file("T.DBF");
  makeTable(path);
  const Files pristine = filesOf(dir.path().string());
  const std::vector<std::string> before = records(path);
  Files torn;
  ASSERT_NO_FATAL_FAILURE(tearAChangedRow(path, pristine, torn));
  ASSERT_FALSE(torn.empty()) << "no kill point tore the row";
  ASSERT_TRUE(torn.count("T.USO"));
  Files lower;
  for (const auto& [name, bytes] : torn) {
    std::string l = name;
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    lower[l] = bytes;
  }
  const std::string moved = dir.file("t.dbf");
  for (const char* who : {"a writing copy", "the lone start"}) {
    SCOPED_TRACE(who);
    putFiles(dir.path().string(), lower);
    EXPECT_TRUE(UseMark::endInDoubt(moved));
    if (std::string(who) == "a writing copy") {
      auto t = Table::open(moved, OpenMode::Shared);
      t->append(record(*t, 500, "DESPUES", "DEL CAMBIO DE NOMBRES"));
      t->close();
      std::vector<std::string> now = records(moved);
      ASSERT_EQ(now.size(), before.size() + 1);
      now.pop_back();
      EXPECT_EQ(now, before);
    } else {
      auto dbf = Dbf::open(moved, OpenMode::Exclusive);
      EXPECT_EQ(dbf->rolledBack().restored, 1u);
      dbf->close();
      EXPECT_EQ(records(moved), before);
    }
    for (const auto& e : fs::directory_iterator(dir.path())) {
      std::string name = e.path().filename().string();
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_NE(name, "T.JNL") << "the journal outlived its undoing";
    }
  }
}

// A save cut under the program before journals named their group left the earlier layout (no
// group, a 40-byte header): this program still undoes it rather than take it for damage.
TEST(HotJournal, AJournalOfTheEarlierLayoutIsUndone) {
  testsupport::TempDir dir;
  const std::string path = dir.file("T.DBF");
  makeTable(path);
  const Files pristine = filesOf(dir.path().string());
  const std::vector<std::string> before = records(path);
  Files torn;
  ASSERT_NO_FATAL_FAILURE(tearAChangedRow(path, pristine, torn));
  ASSERT_FALSE(torn.empty()) << "no kill point tore the row";
  std::string j = torn.at("T.JNL");
  ASSERT_EQ(j.substr(0, 4), "AGJ3");
  // The earlier header: the same fields up to the index's counter, then the first write's
  // length and the check sum (FNV-1a) of the 36 bytes before it.
  std::string old = "AGJ2" + j.substr(4, 28) + j.substr(36, 4);
  uint32_t h = 2166136261u;
  for (char c : old) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  for (int i = 0; i < 4; ++i) old.push_back(static_cast<char>((h >> (8 * i)) & 0xFF));
  torn["T.JNL"] = old + j.substr(44);
  putFiles(dir.path().string(), torn);
  auto dbf = Dbf::open(path, OpenMode::Exclusive);
  EXPECT_EQ(dbf->rolledBack().restored, 1u);
  dbf->close();
  EXPECT_EQ(records(path), before);
  EXPECT_FALSE(fs::exists(Journal::pathFor(path)));
}

// A journal that cannot be applied while the index says its save was being written (A died with
// its row half written): cut at any length, bytes changed, another table's journal put in its
// place. Every writer, and the lone start, refuses to write the table, naming it and saying to
// reorganise; the journal stays. The same journal undamaged is the control: the lone start puts
// the row back.
TEST(HotJournal, ADamagedJournalOverAHalfSaveStopsWritesNamingTheTable) {
  testsupport::TempDir dir;
  const std::string path = dir.file("T.DBF");
  makeTable(path);
  const Files pristine = filesOf(dir.path().string());
  const std::vector<std::string> before = records(path);
  // A's kill point inside its write of the row: the journal whole, the row torn.
  Files torn;
  int tornAt = 0;
  ASSERT_NO_FATAL_FAILURE(tearAChangedRow(path, pristine, torn, &tornAt));
  ASSERT_FALSE(torn.empty()) << "no kill point tore the row";
  const std::string journal = torn.at("T.JNL");

  // Another table's journal of the same layout, from the same death.
  testsupport::TempDir other;
  const std::string otherPath = other.file("U.DBF");
  makeTable(otherPath);
  testsupport::runChildren("cut_save", {{otherPath, "S", "change", std::to_string(tornAt)}});
  const std::string otherJournal = indextest::readFile(Journal::pathFor(otherPath));
  ASSERT_FALSE(otherJournal.empty());

  struct Damage {
    std::string what;
    std::string bytes;
  };
  std::vector<Damage> damages;
  // (Cut at 0 is not among them: a journal that holds nothing is one whose first write never
  // reached the disk, see AJournalCutInItsFirstWriteIsDroppedWhateverEarlierSavesLeft.)
  for (size_t cut : {size_t{3}, size_t{20}, size_t{39}, size_t{41}, journal.size() - 1})
    damages.push_back({"cut at " + std::to_string(cut), journal.substr(0, cut)});
  for (size_t at : {size_t{1}, size_t{13}, size_t{17}, size_t{26}, size_t{33}, size_t{45}, journal.size() / 2, journal.size() - 2}) {
    std::string b = journal;
    b[at] = static_cast<char>(b[at] ^ 0x21);
    damages.push_back({"byte " + std::to_string(at) + " changed", b});
  }
  damages.push_back({"another table's", otherJournal});

  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    for (const char* who : {"a writing copy", "the lone start"}) {
      SCOPED_TRACE(who);
      putFiles(dir.path().string(), torn);
      indextest::writeFile(Journal::pathFor(path), d.bytes);
      std::string refusal;
      if (std::string(who) == "a writing copy") {
        std::string problem;
        auto t = Table::openChecked(path, OpenMode::Shared, problem);
        try {
          t->append(record(*t, 500, "NO DEBE", "ENTRAR"));
        } catch (const DbError& e) {
          refusal = e.what();
        }
        try {
          t->close();
        } catch (const DbError&) {
          // its index, left to mend, is left marked
        }
      } else {
        auto t = Table::open(path, OpenMode::Exclusive, false);
        refusal = t->dbf().refusal();
        t->append(record(*t, 500, "NO DEBE", "ENTRAR"));
        EXPECT_THROW(t->flush(), DbError);
        EXPECT_THROW(t->close(), DbError);
      }
      EXPECT_NE(refusal.find("T.DBF"), std::string::npos) << refusal;
      EXPECT_NE(refusal.find("reorganic"), std::string::npos) << refusal;
      EXPECT_TRUE(fs::exists(Journal::pathFor(path))) << "the journal vanished";
      EXPECT_EQ(indextest::readFile(path), torn.at("T.DBF"));
      // Once refused, refused for good: an index rebuilt since (its mark gone) changes nothing.
      std::string index = indextest::readFile(dir.file("T.CDX"));
      index[490] = 0;
      indextest::writeFile(dir.file("T.CDX"), index);
      auto again = Dbf::open(path, OpenMode::Exclusive);
      EXPECT_FALSE(again->refusal().empty());
      again->close();
    }
  }

  // The control: the journal as A left it puts the row back, once.
  putFiles(dir.path().string(), torn);
  {
    auto dbf = Dbf::open(path, OpenMode::Exclusive);
    EXPECT_EQ(dbf->rolledBack().restored, 1u);
    EXPECT_TRUE(dbf->refusal().empty());
    dbf->close();
  }
  EXPECT_EQ(records(path), before);
  EXPECT_FALSE(fs::exists(Journal::pathFor(path)));

  // A folder copied elsewhere after the death (as one moves to a new server) keeps the
  // journal's protection: it names its table by name and layout, not by where it lay on disk.
  putFiles(dir.path().string(), torn);
  testsupport::TempDir moved;
  const std::string copied = (moved.path() / "DATOS").string();
  ASSERT_EQ(std::system(("cp -a '" + dir.path().string() + "' '" + copied + "'").c_str()), 0);
  EXPECT_EQ(records(copied + "/T.DBF"), before);
  EXPECT_FALSE(fs::exists(Journal::pathFor(copied + "/T.DBF")));
}

}  // namespace
