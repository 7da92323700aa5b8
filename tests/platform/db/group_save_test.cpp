// One save of two tables: a copy ended half-way through any write of it, then either a start
// with the folder to itself or a second copy's next write to one of the tables: both tables hold
// the action whole or not at all. A failing disk at any sync of it leaves both as they were in
// the copy that saves. Copies saving groups on the same tables at once never wait for each other
// and lose nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "index_testing.h"
#include "platform/db/error.h"
#include "platform/db/file.h"
#include "platform/db/group_save.h"
#include "platform/db/journal.h"
#include "platform/db/table.h"
#include "platform/db/use_mark.h"
#include "power_cut_table.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace platform::db;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRows = 6;

using powercut::record;
void makeTable(const std::string& path) { powercut::makeTable(path, kRows); }

void change(Table& t, uint32_t recno, const std::string& note) {
  if (!t.lock(recno)) throw DbError(DbError::Kind::Locked, "lock");
  t.write(recno, record(t, recno, "FILA " + std::to_string(recno), note));
  t.unlock(recno);
}

// The action: a row of A changed; a row of B changed and one appended. B is named first: the
// group takes its tables in its own order whatever the caller's.
void action(Table& a, Table& b) {
  change(a, 3, "DESPUES");
  b.append(record(b, 100, "NUEVA", "DESPUES"));
  change(b, 2, "DESPUES");
}

// Every live record of a shared table as it stands for a copy that has it open.
std::vector<std::string> live(Table& t) {
  std::vector<std::string> out;
  std::string rec;
  for (uint32_t r = 1; r <= t.recordCount(); ++r) {
    t.read(r, rec);
    out.push_back(rec);
  }
  return out;
}

// Every record, read with the table to itself (which undoes a save that never finished).
std::vector<std::string> alone(const std::string& path) {
  auto t = Table::open(path, OpenMode::Exclusive, false);
  std::vector<std::string> out = live(*t);
  t->close();
  return out;
}

bool anyFile(const fs::path& dir, const std::string& ext) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ext) return true;
  return false;
}

struct Pair {
  testsupport::TempDir dir;
  testsupport::TempDir pristine;
  std::string a = dir.file("A.DBF"), b = dir.file("B.DBF");
  std::vector<std::string> beforeA, beforeB, afterA, afterB;

  Pair() {
    makeTable(pristine.file("A.DBF"));
    makeTable(pristine.file("B.DBF"));
    reset();
    beforeA = alone(a);
    beforeB = alone(b);
  }
  void reset() {
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(pristine.path())) fs::copy_file(e.path(), dir.path() / e.path().filename());
  }
};

}  // namespace

// args: folder, n (the write the copy ends in; 0: none).
AGRO_CHILD(group_cut) {
  try {
    const fs::path dir(args.at(0));
    auto a = Table::open((dir / "A.DBF").string(), OpenMode::Shared);
    auto b = Table::open((dir / "B.DBF").string(), OpenMode::Shared);
    File::endProcessAtWrite(std::stoull(args.at(1)));
    {
      GroupSave g({b, a});
      if (!g.tryBegin()) return 2;
      action(*a, *b);
      g.commit();
    }
    File::endProcessAtWrite(0);
    a->close();
    b->close();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

namespace {

// The copy ended in every write in turn; then (`second`) another copy writes one row of one of
// the two tables (A for odd cuts, B for even ones) and reads both, or the lone start reads them.
void cutEverywhere(bool second) {
  Pair p;
  ASSERT_EQ(testsupport::runChildren("group_cut", {{p.dir.path().string(), "0"}}), std::vector<int>{0});
  p.afterA = alone(p.a);
  p.afterB = alone(p.b);
  ASSERT_NE(p.afterA, p.beforeA);
  ASSERT_NE(p.afterB, p.beforeB);
  int undone = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    ASSERT_LT(n, 120) << "the action never got through";
    p.reset();
    const std::vector<int> rc = testsupport::runChildren("group_cut", {{p.dir.path().string(), std::to_string(n)}});
    ASSERT_NE(rc, std::vector<int>{1});
    ASSERT_NE(rc, std::vector<int>{2});
    const bool hot = anyFile(p.dir.path(), ".GRP");
    std::vector<std::string> nowA, nowB;
    if (second) {
      auto a = Table::open(p.a, OpenMode::Shared);
      auto b = Table::open(p.b, OpenMode::Shared);
      Table& first = n % 2 ? *a : *b;
      ASSERT_NO_THROW(change(first, 5, "OTRO PUESTO"));
      nowA = live(*a);
      nowB = live(*b);
      // The second copy's own row aside, the action is whole or absent in both.
      (n % 2 ? nowA : nowB)[4] = (n % 2 ? p.beforeA : p.beforeB)[4];
      EXPECT_TRUE(indextest::tagsMatchTable(*a));
      EXPECT_TRUE(indextest::tagsMatchTable(*b));
      a->close();
      b->close();
      // A journal left of a saved group (its record gone) undoes nothing when found later.
      std::vector<std::string> laterA = alone(p.a), laterB = alone(p.b);
      (n % 2 ? laterA : laterB)[4] = (n % 2 ? p.beforeA : p.beforeB)[4];
      EXPECT_EQ(laterA, nowA);
      EXPECT_EQ(laterB, nowB);
    } else {
      nowA = alone(p.a);
      nowB = alone(p.b);
    }
    const bool before = nowA == p.beforeA && nowB == p.beforeB;
    const bool after = nowA == p.afterA && nowB == p.afterB;
    EXPECT_TRUE(before || after) << "half the action is live: A " << (nowA == p.afterA ? "after" : nowA == p.beforeA ? "before" : "neither")
                                 << ", B " << (nowB == p.afterB ? "after" : nowB == p.beforeB ? "before" : "neither");
    EXPECT_FALSE(anyFile(p.dir.path(), ".GRP")) << "the group's record outlives its undoing";
    EXPECT_FALSE(fs::exists(Journal::pathFor(p.a)) || fs::exists(Journal::pathFor(p.b)));
    if (hot && before) ++undone;
    if (rc == std::vector<int>{0}) {
      EXPECT_TRUE(after);
      break;
    }
  }
  EXPECT_GT(undone, 3) << "few cuts left a group to undo";
}

TEST(GroupSave, CutAtAnyWriteTheLoneStartHasTheActionWholeOrAbsent) { cutEverywhere(false); }

TEST(GroupSave, CutAtAnyWriteTheNextWriterOfEitherTableUndoesBoth) { cutEverywhere(true); }

// A failing disk at each sync of the action in turn: the save is refused and both tables are as
// they were, their indexes with them, for this copy and the next; the journals and the record go.
TEST(GroupSave, AFailedSyncTakesTheWholeActionBack) {
  Pair p;
  int failed = 0;
  for (uint64_t k = 1;; ++k) {
    SCOPED_TRACE("sync " + std::to_string(k));
    ASSERT_LT(k, 40u);
    p.reset();
    auto a = Table::open(p.a, OpenMode::Shared);
    auto b = Table::open(p.b, OpenMode::Shared);
    a->append(record(*a, 50, "MARCA", ""));  // the mark of use's sync out of the count
    b->append(record(*b, 50, "MARCA", ""));
    const std::vector<std::string> wasA = live(*a), wasB = live(*b);
    File::failAtSync(k);
    bool threw = false;
    try {
      GroupSave g({a, b});
      ASSERT_TRUE(g.tryBegin());
      action(*a, *b);
      g.commit();
    } catch (const DbError&) {
      threw = true;
    }
    File::failAtSync(0);
    if (threw) {
      ++failed;
      EXPECT_EQ(live(*a), wasA);
      EXPECT_EQ(live(*b), wasB);
      EXPECT_TRUE(indextest::tagsMatchTable(*a));
      EXPECT_TRUE(indextest::tagsMatchTable(*b));
      EXPECT_FALSE(anyFile(p.dir.path(), ".GRP"));
      EXPECT_FALSE(fs::exists(Journal::pathFor(p.a)) || fs::exists(Journal::pathFor(p.b)));
      // The tables take the next save as before.
      EXPECT_NO_THROW(change(*a, 1, "LUEGO"));
    }
    a->close();
    b->close();
    if (!threw) {
      EXPECT_NE(alone(p.a), wasA);
      break;
    }
  }
  EXPECT_GE(failed, 5);
}

// The syncs of a two-table action with one row changed in each: each journal made (2), the
// group's record (1), each table (2); the folder after the journals are
// made, after the record is, and after it goes (the commit). The journals go unsynced. A row
// locked before the group began has its image in its journal's first write; one locked inside
// it costs a sync of its image before it is written (2 more).
TEST(GroupSave, ATwoTableActionSyncsItsJournalsRecordAndTablesAndItsFolderThrice) {
  Pair p;
  auto a = Table::open(p.a, OpenMode::Shared);
  auto b = Table::open(p.b, OpenMode::Shared);
  change(*a, 1, "MARCA");
  change(*b, 1, "MARCA");
  for (const bool lockedFirst : {true, false}) {
    SCOPED_TRACE(lockedFirst ? "rows locked first" : "rows locked inside the group");
    const uint64_t syncs = File::syncCount(), folders = File::folderSyncCount();
    if (lockedFirst) {
      ASSERT_TRUE(a->lock(2) && b->lock(2));
    }
    {
      GroupSave g({a, b});
      ASSERT_TRUE(g.tryBegin());
      change(*a, 2, "GRUPO");
      change(*b, 2, "GRUPO");
      g.commit();
    }
    EXPECT_EQ(File::syncCount() - syncs, lockedFirst ? 5u : 7u);
    EXPECT_EQ(File::folderSyncCount() - folders, 3u);
    EXPECT_FALSE(a->isLocked(2) || b->isLocked(2));
  }
  a->close();
  b->close();
}

// A standing group whose journal of B is gone: A is undone, and B, whose half of the action can
// no longer be taken back, refuses every write naming itself until the reorganisation.
TEST(GroupSave, AMissingJournalOfAStandingGroupStopsItsTable) {
  Pair p;
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 120) << "no cut left the group standing with B written";
    p.reset();
    ASSERT_NE(testsupport::runChildren("group_cut", {{p.dir.path().string(), std::to_string(n)}}), std::vector<int>{0});
    // B's row written whole, the record standing.
    if (!anyFile(p.dir.path(), ".GRP") || !fs::exists(Journal::pathFor(p.b))) continue;
    {
      auto raw = Dbf::open(p.b, OpenMode::Shared);
      std::string rec;
      raw->readRecord(2, rec);
      if (rec.find("DESPUES") == std::string::npos) continue;
    }
    break;
  }
  fs::remove(Journal::pathFor(p.b));
  auto a = Table::open(p.a, OpenMode::Shared);
  auto b = Table::open(p.b, OpenMode::Shared);
  ASSERT_NO_THROW(change(*a, 5, "OTRO PUESTO"));
  std::vector<std::string> nowA = live(*a);
  nowA[4] = p.beforeA[4];
  EXPECT_EQ(nowA, p.beforeA);
  try {
    change(*b, 4, "NO");
    ADD_FAILURE() << "B took a write";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("B.DBF"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("reorganicen"), std::string::npos) << e.what();
  }
  a->close();
  b->close();
}

// args: folder, rounds, which table the copy names first. Each round: one group that raises A's
// row 1 by one and appends a row to B, and a read of both tables in one session, B first.
AGRO_CHILD(group_rounds) {
  try {
    const fs::path dir(args.at(0));
    auto a = Table::open((dir / "A.DBF").string(), OpenMode::Shared);
    auto b = Table::open((dir / "B.DBF").string(), OpenMode::Shared);
    const int rounds = std::stoi(args.at(1));
    for (int i = 0; i < rounds; ++i) {
      {
        GroupSave g(args.at(2) == "A" ? std::vector<std::shared_ptr<Table>>{a, b} : std::vector<std::shared_ptr<Table>>{b, a});
        while (!g.tryBegin()) usleep(200);
        while (!a->lock(1)) usleep(200);
        std::string rec;
        a->read(1, rec);
        const double n = a->dbf().getField(rec, 0).num;
        a->write(1, record(*a, static_cast<uint32_t>(n + 1), "FILA 1", "CONTADOR"));
        a->unlock(1);
        b->append(record(*b, static_cast<uint32_t>(n + 1), "RONDA", args.at(2)));
        g.commit();
      }
      ReadSession both(std::vector<std::shared_ptr<Table>>{b, a});
      std::string rec;
      b->read(b->recordCount(), rec);
      a->read(1, rec);
    }
    a->close();
    b->close();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

// Three copies saving groups over the same two tables, named in either order, with reads of both
// in between: none waits for another for good, and every action is there whole: A's counter is
// the number of rows B gained, and each value once.
TEST(GroupSave, CopiesSavingGroupsOnTheSameTablesNeverDeadlockNorLose) {
  Pair p;
  constexpr int kRounds = 25;
  const std::string dir = p.dir.path().string();
  const std::vector<int> rc = testsupport::runChildren(
      "group_rounds", {{dir, std::to_string(kRounds), "A"}, {dir, std::to_string(kRounds), "B"}, {dir, std::to_string(kRounds), "A"}});
  ASSERT_EQ(rc, (std::vector<int>{0, 0, 0}));
  auto a = Table::open(p.a, OpenMode::Shared);
  auto b = Table::open(p.b, OpenMode::Shared);
  std::string rec;
  a->read(1, rec);
  EXPECT_EQ(a->dbf().getField(rec, 0).num, 1 + 3 * kRounds);
  ASSERT_EQ(b->recordCount(), kRows + 3 * kRounds);
  std::vector<bool> seen(3 * kRounds + 2, false);
  for (uint32_t r = kRows + 1; r <= b->recordCount(); ++r) {
    b->read(r, rec);
    const int v = static_cast<int>(b->dbf().getField(rec, 0).num);
    ASSERT_TRUE(v >= 2 && v <= 1 + 3 * kRounds && !seen[v]) << v;
    seen[v] = true;
  }
  EXPECT_TRUE(indextest::tagsMatchTable(*a));
  EXPECT_TRUE(indextest::tagsMatchTable(*b));
  a->close();
  b->close();
}

}  // namespace

// A reorganisation makes every table anew and drops the journals their old files left; the
// group's record that named them then names nothing to undo and goes, once no journal it names
// is left. While one is, the record stays: it still decides whether that journal undoes.
TEST(GroupSave, ARecordWhoseJournalsAreAllDiscardedGoesWithTheFolderToItself) {
  Pair p;
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 120) << "no cut left the group's record whole beside both journals";
    p.reset();
    ASSERT_NE(testsupport::runChildren("group_cut", {{p.dir.path().string(), std::to_string(n)}}), std::vector<int>{0});
    if (!fs::exists(Journal::pathFor(p.a)) || !fs::exists(Journal::pathFor(p.b))) continue;
    // The record whole: its writer went on to the tables.
    bool whole = false;
    for (const auto& e : fs::directory_iterator(p.dir.path()))
      whole = whole || (e.path().extension() == ".GRP" && fs::file_size(e.path()) == 12 + 2 * 33 + 4);
    if (whole) break;
  }
  const testsupport::TempDir left;
  for (const auto& e : fs::directory_iterator(p.dir.path())) fs::copy_file(e.path(), left.path() / e.path().filename());
  struct Case {
    std::vector<std::string> discarded;
    bool recordGoes;
  };
  for (const Case& c : {Case{{"A.DBF"}, false}, Case{{"A.DBF", "B.DBF"}, true}}) {
    SCOPED_TRACE(std::to_string(c.discarded.size()) + " journals discarded");
    for (const auto& e : fs::directory_iterator(p.dir.path())) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(left.path())) fs::copy_file(e.path(), p.dir.path() / e.path().filename());
    for (const std::string& table : c.discarded) Journal::discard((p.dir.path() / table).string());
    EXPECT_EQ(removeSpentGroupRecords(p.dir.path().string()), c.recordGoes ? 1u : 0u);
    EXPECT_EQ(anyFile(p.dir.path(), ".GRP"), !c.recordGoes);
    if (!c.recordGoes) continue;
    // Neither table is stopped for a journal the record no longer says must be there.
    for (const std::string& path : {p.a, p.b}) {
      auto t = Table::open(path, OpenMode::Shared);
      EXPECT_NO_THROW(change(*t, 5, "LUEGO"));
      t->close();
    }
  }
  // One never written whole is left before any table is touched: it goes too.
  p.reset();
  { std::ofstream(p.dir.file("0000ABCD.GRP"), std::ios::binary) << "AGG1"; }
  std::ofstream(p.dir.file("A.JNL"), std::ios::binary).put('\0');
  EXPECT_EQ(removeSpentGroupRecords(p.dir.path().string()), 1u);
  EXPECT_FALSE(anyFile(p.dir.path(), ".GRP"));
}
