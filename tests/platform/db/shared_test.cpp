// Several programs writing one shared table at once: afterwards every record is there once
// and every tag holds exactly the live records, in order; no program's change of a record is
// undone by another's write of it; a unique tag stays true to the records.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "index_testing.h"
#include "platform/core/strings.h"
#include "platform/db/cursor.h"
#include "platform/db/error.h"
#include "platform/db/file.h"
#include "platform/db/workspace.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace platform::db;
using platform::expr::Value;
using platform::text::Date;

namespace {

constexpr int kWriters = 4;
constexpr int kRowsEach = 150;

std::string codeOf(int writer, int i) { return "W" + std::to_string(writer) + "-" + std::to_string(i); }
bool deletedRow(int i) { return i % 5 == 4; }
bool changedRow(int i) { return i % 3 == 0; }

}  // namespace

AGRO_CHILD(shared_writer) {
  const std::string folder = args.at(0);
  const int writer = std::stoi(args.at(1));
  try {
    Workspace ws(folder);
    Cursor& c = ws.open("CLIENTES", "CLIENTES");
    c.setOrder("CODIGO");
    for (int i = 0; i < kRowsEach; ++i) {
      c.append({{"CODIGO", Value::ofChar(codeOf(writer, i))},
                {"NOMBRE", Value::ofChar("Nombre " + std::to_string((i * 7919) % 1000))},
                {"FECHA", Value::ofDate(Date::fromYmd(2020 + i % 5, 1 + i % 12, 1 + i % 28))},
                {"IMPORTE", Value::ofNum(i)}});
      if (changedRow(i) || deletedRow(i)) {
        // Find the row again through the index, as another window would.
        if (!c.seek(QString::fromStdString(codeOf(writer, i)))) return 2;
        while (!c.lock()) std::this_thread::yield();
        if (changedRow(i)) c.put("IMPORTE", 1000.0 + i);
        if (deletedRow(i)) c.markDeleted();
        c.unlock();
      }
    }
    ws.closeAll();
  } catch (const DbError& e) {
    std::fprintf(stderr, "writer %d: %s\n", writer, e.what());
    return 3;
  }
  return 0;
}

TEST(SharedTable, ConcurrentWritersLeaveEveryRecordAndTagComplete) {
  testsupport::TempDir dir;
  {
    auto t = Table::create(dir.file("CLIENTES.DBF"), {{"CODIGO", 'C', 10, 0}, {"NOMBRE", 'C', 40, 0},
                                                      {"FECHA", 'D', 8, 0}, {"IMPORTE", 'N', 12, 2},
                                                      {"ACTIVO", 'L', 1, 0}});
    t->createIndex({{"NOMBRE", "UPPER(NOMBRE)"},
                    {"FECHA", "DTOS(FECHA)+CODIGO"},
                    {"CODIGO", "CODIGO", "!DELETED()", true, true}});
    t->close();
  }
  std::vector<std::vector<std::string>> argLists;
  for (int w = 0; w < kWriters; ++w) argLists.push_back({dir.path().string(), std::to_string(w)});
  for (int rc : testsupport::runChildren("shared_writer", argLists)) ASSERT_EQ(rc, 0);

  std::map<std::string, double> expected;
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kRowsEach; ++i)
      if (!deletedRow(i)) expected[codeOf(w, i)] = changedRow(i) ? 1000.0 + i : i;

  auto t = Table::open(dir.file("CLIENTES.DBF"), OpenMode::Exclusive);
  EXPECT_EQ(t->recordCount(), static_cast<uint32_t>(kWriters * kRowsEach));
  Cursor c(t, "CLIENTES");
  for (int order = 0; order <= 3; ++order) {
    SCOPED_TRACE(order);
    c.setOrder(order);
    std::map<std::string, double> seen;
    std::string previousKey;
    for (c.goTop(); !c.eof(); c.skip()) {
      const std::string code = c.trimmed("CODIGO").toStdString();
      EXPECT_TRUE(seen.emplace(code, c.num("IMPORTE")).second) << "twice: " << code;
      if (order > 0) {
        std::string key;
        ASSERT_TRUE(t->keyOf(order - 1, c.record(), c.recno(), key));
        if (!previousKey.empty()) {
          if (c.descending())
            EXPECT_LE(key, previousKey);
          else
            EXPECT_LE(previousKey, key);
        }
        previousKey = key;
      }
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(c.keyCount(), expected.size());
  }
}

// ---- A lock reads the record again; a write stores only what it changes -------------------

namespace {

constexpr int kBumpers = 8;
constexpr int kBumpsEach = 60;

std::string makeSmallTable(const testsupport::TempDir& dir, const std::vector<std::vector<std::string>>& rows) {
  const std::string path = dir.file("FICHAS.DBF");
  auto t = Table::create(path, {{"CODIGO", 'C', 6, 0}, {"NOMBRE", 'C', 20, 0}, {"GRUPO", 'C', 4, 0}, {"N", 'N', 8, 0}});
  t->createIndex({{"CODIGO", "CODIGO"}, {"GRUPO", "GRUPO", "!DELETED()", false, true}});
  Cursor c(t, "FICHAS");
  for (const auto& r : rows)
    c.append({{"CODIGO", Value::ofChar(r.at(0))}, {"NOMBRE", Value::ofChar(r.at(1))}, {"GRUPO", Value::ofChar(r.at(2))}});
  t->close();
  return path;
}

}  // namespace

// args: table, record number. Adds one to N of that record kBumpsEach times, each time read,
// changed and written under one record lock.
AGRO_CHILD(counter_bumper) {
  try {
    auto t = Table::open(args.at(0), OpenMode::Shared);
    Cursor c(t, "FICHAS");
    c.go(static_cast<uint32_t>(std::stoul(args.at(1))));
    for (int i = 0; i < kBumpsEach; ++i) {
      while (!c.lock()) std::this_thread::yield();
      c.put("N", c.num("N") + 1);
      c.unlock();
    }
    t->close();
    return 0;
  } catch (const DbError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  }
}

TEST(SharedTable, AValueReadAndWrittenUnderOneLockLosesNoProcessesChange) {
  testsupport::TempDir dir;
  const std::string path = makeSmallTable(dir, {{"C1", "CONTADOR", "A"}});
  std::vector<std::vector<std::string>> argLists(kBumpers, {path, "1"});
  for (int rc : testsupport::runChildren("counter_bumper", argLists)) ASSERT_EQ(rc, 0);
  auto t = Table::open(path, OpenMode::Exclusive);
  Cursor c(t, "FICHAS");
  c.go(1);
  EXPECT_EQ(c.num("N"), kBumpers * kBumpsEach);
}

// args: table, record number, field, value. Another station writing one field of a record.
AGRO_CHILD(field_writer) {
  try {
    auto t = Table::open(args.at(0), OpenMode::Shared);
    Cursor c(t, "FICHAS");
    c.go(static_cast<uint32_t>(std::stoul(args.at(1))));
    c.put(args.at(2), QString::fromStdString(args.at(3)));
    t->close();
    return 0;
  } catch (const DbError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  }
}

TEST(SharedTable, AWriteKeepsTheFieldsAnotherProcessChangedSinceTheRecordWasRead) {
  // This program read the record; another one renamed it; then this one writes.
  const std::vector<std::pair<const char*, std::function<void(Cursor&)>>> writes = {
      {"put of another field", [](Cursor& c) { c.put("GRUPO", QStringLiteral("B")); }},
      {"replace of another field", [](Cursor& c) { c.replace({{"GRUPO", Value::ofChar("B")}, {"CODIGO", Value::ofChar("C1")}}); }},
      {"deletion", [](Cursor& c) { c.markDeleted(); }},
      {"locked, then written", [](Cursor& c) {
         ASSERT_TRUE(c.lock());
         EXPECT_EQ(c.trimmed("NOMBRE"), "RENOMBRADA") << "the lock reads the record again";
         c.put("GRUPO", QStringLiteral("B"));
         c.unlock();
       }},
  };
  for (const auto& [what, write] : writes) {
    SCOPED_TRACE(what);
    testsupport::TempDir dir;
    const std::string path = makeSmallTable(dir, {{"C1", "ORIGINAL", "A"}});
    auto t = Table::open(path, OpenMode::Shared);
    Cursor c(t, "FICHAS");
    c.go(1);
    ASSERT_EQ(c.trimmed("NOMBRE"), "ORIGINAL");
    ASSERT_EQ(testsupport::runChildren("field_writer", {{path, "1", "NOMBRE", "RENOMBRADA"}}), std::vector<int>{0});
    write(c);
    t->close();

    auto check = Table::open(path, OpenMode::Exclusive);
    std::string rec;
    check->read(1, rec);
    EXPECT_EQ(platform::core::rtrim(check->dbf().getField(rec, 1).str), "RENOMBRADA");
    if (std::string(what) == "deletion")
      EXPECT_TRUE(Dbf::isDeleted(rec));
    else
      EXPECT_EQ(platform::core::rtrim(check->dbf().getField(rec, 2).str), "B");
    EXPECT_TRUE(indextest::tagsMatchTable(*check));
  }
}

// ---- What one read session kept is not shown after another process's write ------------------

// args: table, code, name. Another station adding a record.
AGRO_CHILD(row_appender) {
  try {
    auto t = Table::open(args.at(0), OpenMode::Shared);
    Cursor c(t, "FICHAS");
    c.append({{"CODIGO", Value::ofChar(args.at(1))}, {"NOMBRE", Value::ofChar(args.at(2))}, {"GRUPO", Value::ofChar("Z")}});
    t->close();
    return 0;
  } catch (const DbError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  }
}

namespace {

// The rows in CODIGO order as one read session shows them: code and name.
std::vector<std::string> rowsRead(const std::shared_ptr<Table>& t, Cursor& c) {
  const ReadSession reading(t);
  std::vector<std::string> out;
  for (c.goTop(); !c.eof(); c.skip()) out.push_back(c.trimmed("CODIGO").toStdString() + " " + c.trimmed("NOMBRE").toStdString());
  out.push_back("count " + std::to_string(c.keyCount()) + " of " + std::to_string(t->recordCount()));
  return out;
}

}  // namespace

TEST(SharedTable, AReadSessionShowsWhatAnotherProcessWroteSinceTheLastOne) {
  // A field no tag keys (the index's pages stay as they were), a keyed field, a new record.
  const std::vector<std::tuple<const char*, const char*, std::vector<std::string>, std::vector<std::string>>> cases = {
      {"name changed", "field_writer", {"2", "NOMBRE", "RENOMBRADA"}, {"C1 UNO", "C2 RENOMBRADA", "C3 TRES", "count 3 of 3"}},
      {"code changed", "field_writer", {"1", "CODIGO", "C9"}, {"C2 DOS", "C3 TRES", "C9 UNO", "count 3 of 3"}},
      {"record added", "row_appender", {"C0", "NUEVA"}, {"C0 NUEVA", "C1 UNO", "C2 DOS", "C3 TRES", "count 4 of 4"}},
  };
  for (const auto& [what, child, args, want] : cases) {
    SCOPED_TRACE(what);
    testsupport::TempDir dir;
    const std::string path = makeSmallTable(dir, {{"C1", "UNO", "A"}, {"C2", "DOS", "B"}, {"C3", "TRES", "C"}});
    auto t = Table::open(path, OpenMode::Shared);
    Cursor c(t, "FICHAS");
    c.setOrder("CODIGO");
    ASSERT_EQ(rowsRead(t, c), (std::vector<std::string>{"C1 UNO", "C2 DOS", "C3 TRES", "count 3 of 3"}));
    std::vector<std::string> childArgs{path};
    childArgs.insert(childArgs.end(), args.begin(), args.end());
    ASSERT_EQ(testsupport::runChildren(child, {childArgs}), std::vector<int>{0});
    EXPECT_EQ(rowsRead(t, c), want);
    // And a record read by number, outside any session, as another window would.
    std::string rec;
    t->read(2, rec);
    EXPECT_EQ(platform::core::rtrim(t->dbf().getField(rec, 1).str), std::string(what) == "name changed" ? "RENOMBRADA" : "DOS");
    t->close();
  }
}

TEST(SharedTable, ThisProgramsOwnWritesInsideAReadSessionAreReadBack) {
  testsupport::TempDir dir;
  const std::string path = makeSmallTable(dir, {{"C1", "UNO", "A"}, {"C2", "DOS", "B"}});
  auto t = Table::open(path, OpenMode::Shared);
  Cursor c(t, "FICHAS");
  c.setOrder("CODIGO");
  {
    const ReadSession reading(t);
    ASSERT_EQ(rowsRead(t, c).size(), 3u);
    c.go(2);
    c.put("NOMBRE", QStringLiteral("CAMBIADA"));
    c.append({{"CODIGO", Value::ofChar("C3")}, {"NOMBRE", Value::ofChar("TRES")}, {"GRUPO", Value::ofChar("C")}});
    EXPECT_EQ(rowsRead(t, c), (std::vector<std::string>{"C1 UNO", "C2 CAMBIADA", "C3 TRES", "count 3 of 3"}));
  }
  EXPECT_EQ(rowsRead(t, c), (std::vector<std::string>{"C1 UNO", "C2 CAMBIADA", "C3 TRES", "count 3 of 3"}));
  // Another process sees them too.
  ASSERT_EQ(testsupport::runChildren("field_writer", {{path, "3", "NOMBRE", "OTRA"}}), std::vector<int>{0});
  EXPECT_EQ(rowsRead(t, c), (std::vector<std::string>{"C1 UNO", "C2 CAMBIADA", "C3 OTRA", "count 3 of 3"}));
  t->close();
}

// ---- Checks made under the append lock -----------------------------------------------------

// args: index file. Another program asking for the index's write lock (the xBase index lock
// byte) without waiting: 0 when it is refused (someone is reading the index), 1 when it is free.
AGRO_CHILD(index_write_probe) {
  File f = File::open(args.at(0));
  if (!f.tryLock(0x7FFFFFFE, 1, File::LockType::Exclusive)) return 0;
  f.unlock(0x7FFFFFFE, 1);
  return 1;
}

// "Is this key free? then add it": the checks run in one read session under the append lock,
// which holds the index's read lock from the first check to the end, its own appends included,
// so that no other program's change lands between two checks and the index is not read again
// at every seek.
TEST(SharedTable, ChecksUnderTheAppendLockHoldTheIndexAndSeeTheirOwnAppends) {
  testsupport::TempDir dir;
  const std::string path = makeSmallTable(dir, {{"C1", "UNO", "A"}, {"C2", "DOS", "B"}});
  auto t = Table::open(path, OpenMode::Shared);
  Cursor c(t, "FICHAS");
  c.setOrder("CODIGO");
  const std::string index = t->index()->path();
  ASSERT_TRUE(t->lockHeader());
  {
    const ReadSession checking(t);
    EXPECT_TRUE(c.seek(QStringLiteral("C2")));
    EXPECT_EQ(testsupport::runChildren("index_write_probe", {{index}}), std::vector<int>{0});
    EXPECT_FALSE(c.seek(QStringLiteral("C3")));
    c.append({{"CODIGO", Value::ofChar("C3")}, {"NOMBRE", Value::ofChar("TRES")}, {"GRUPO", Value::ofChar("C")}});
    EXPECT_EQ(testsupport::runChildren("index_write_probe", {{index}}), std::vector<int>{0});
    EXPECT_TRUE(c.seek(QStringLiteral("C3")));
    EXPECT_EQ(c.recno(), 3u);
    EXPECT_EQ(t->recordCount(), 3u);
  }
  EXPECT_EQ(testsupport::runChildren("index_write_probe", {{index}}), std::vector<int>{1});
  t->unlockHeader();
  // The session over, another program writes again, and this one reads it back.
  ASSERT_EQ(testsupport::runChildren("field_writer", {{path, "3", "NOMBRE", "OTRA"}}), std::vector<int>{0});
  EXPECT_EQ(rowsRead(t, c), (std::vector<std::string>{"C1 UNO", "C2 DOS", "C3 OTRA", "count 3 of 3"}));
  t->close();
}

// ---- A unique tag is the same for every process -------------------------------------------

// Every entry of each unique tag names a live record that holds its key, and every key a live
// record holds has its entry (which record of equal ones is the engine's choice).
::testing::AssertionResult uniqueTagsTrue(Table& t) {
  for (int i = 0; i < t.tagCount(); ++i) {
    if (!t.tag(i).unique) continue;
    std::set<std::string> held, entered;
    std::string rec, key;
    for (uint32_t r = 1; r <= t.recordCount(); ++r) {
      t.read(r, rec);
      if (t.keyOf(i, rec, r, key)) held.insert(key);
    }
    for (const auto& [entry, recno] : indextest::storedEntries(t, i)) {
      t.read(recno, rec);
      if (!t.keyOf(i, rec, recno, key) || key != entry)
        return ::testing::AssertionFailure() << "tag " << t.tag(i).name << ": record " << recno << " does not hold its entry";
      if (!entered.insert(entry).second) return ::testing::AssertionFailure() << "a key entered twice";
    }
    if (held != entered) return ::testing::AssertionFailure() << "tag " << t.tag(i).name << ": " << entered.size()
                                                               << " keys entered, " << held.size() << " held";
  }
  return ::testing::AssertionSuccess();
}

TEST(SharedTable, AUniqueTagStaysTrueToTheRecordsThroughInterleavedChanges) {
  testsupport::TempDir dir;
  // K is held by records 1 and 2 (entered for 1), M by record 3.
  const std::string path = makeSmallTable(dir, {{"C1", "UNO", "K"}, {"C2", "DOS", "K"}, {"C3", "TRES", "M"}});
  auto t = Table::open(path, OpenMode::Shared);
  Cursor c(t, "FICHAS");
  c.go(3);
  c.put("GRUPO", QStringLiteral("N"));  // this program now knows who holds each key
  // Another program moves record 2 from K to N, which record 3 already holds: no entry changes.
  ASSERT_EQ(testsupport::runChildren("field_writer", {{path, "2", "GRUPO", "N"}}), std::vector<int>{0});
  // Record 1 leaves K: no other record holds K any more.
  c.go(1);
  c.markDeleted();
  c.setOrder("GRUPO");
  EXPECT_FALSE(c.seek(QStringLiteral("K"))) << "a key nobody holds";
  EXPECT_TRUE(c.seek(QStringLiteral("N")));
  t->close();
  auto check = Table::open(path, OpenMode::Exclusive);
  EXPECT_TRUE(uniqueTagsTrue(*check));
}
