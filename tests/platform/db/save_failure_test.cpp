// A save that fails half-way (a full disk, a file-size limit, a share gone) is reported as a
// DbError and the program goes on; afterwards the table and its index agree: either the save
// left no trace, or the index is marked so that it is rebuilt when next opened. The failure is
// made real: a child process lowers its file-size limit (RLIMIT_FSIZE) just above the files'
// sizes and saves until a write is refused.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "index_testing.h"
#include "platform/db/cursor.h"
#include "platform/db/error.h"
#include "platform/db/table.h"
#include "support/child.h"
#include "support/tempdir.h"

using namespace platform::db;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBaseRows = 300;

// Which file reaches the limit first: the index (long, badly compressible keys in three tags
// over short records) or the table (long records, one short key).
enum class Heavy { Index, Table };

std::vector<FieldSpec> layout(Heavy h) {
  if (h == Heavy::Index) return {{"NOMBRE", 'C', 100, 0}, {"NUM", 'N', 6, 0}};
  return {{"NUM", 'N', 6, 0}, {"A", 'C', 250, 0}, {"B", 'C', 250, 0}, {"C", 'C', 250, 0}, {"NOMBRE", 'C', 20, 0}};
}

std::vector<TagSpec> tags(Heavy h) {
  if (h == Heavy::Index)
    return {{"NOMBRE", "UPPER(NOMBRE)"}, {"MEZCLA", "LEFT(NOMBRE,50)+STR(NUM,6)", "!DELETED()", true}, {"NUM", "NUM"}};
  return {{"NUM", "NUM"}};
}

std::string randomName(std::mt19937& rng, size_t len) {
  std::string s;
  for (size_t i = 0; i < len; ++i) s.push_back(static_cast<char>('A' + rng() % 26));
  return s;
}

std::vector<std::pair<std::string, platform::expr::Value>> row(Heavy h, std::mt19937& rng, int num) {
  using platform::expr::Value;
  if (h == Heavy::Index) return {{"NOMBRE", Value::ofChar(randomName(rng, 100))}, {"NUM", Value::ofNum(num)}};
  return {{"NUM", Value::ofNum(num)},
          {"A", Value::ofChar(std::string(250, 'a'))},
          {"B", Value::ofChar(std::string(250, 'b'))},
          {"C", Value::ofChar(std::string(250, 'c'))},
          {"NOMBRE", Value::ofChar(randomName(rng, 20))}};
}

void makeTable(const std::string& path, Heavy h) {
  auto t = Table::create(path, layout(h));
  std::mt19937 rng(11);
  {
    Cursor c(t, "T");
    for (uint32_t i = 0; i < kBaseRows; ++i) c.append(row(h, rng, 0));
  }
  t->createIndex(tags(h));
  t->close();
}

uint64_t sizeOf(const std::string& path) { return fs::file_size(path); }

// The child: opens the table, lowers its file-size limit, saves until a save is refused, and
// shows that it goes on: the refused save is a DbError, the table still reads, and a further
// save fails the same way. Writes the number of saves that succeeded to `result`.
// Arguments: dbf, cdx, mode (S/E), operation (append/change), heavy (index/table), result.
AGRO_CHILD(failing_saves) {
  const std::string dbf = args[0], cdx = args[1], result = args[5];
  const OpenMode mode = args[2] == "S" ? OpenMode::Shared : OpenMode::Exclusive;
  const bool append = args[3] != "change";
  const bool batch = args[3] == "batch";  // five records as one save (Table::appendMany)
  const Heavy heavy = args[4] == "index" ? Heavy::Index : Heavy::Table;
  std::mt19937 rng(5);
  int saved = 0;
  try {
    auto t = Table::open(dbf, mode);
    Cursor c(t, "T");
    c.setOrder(0);
    // Just above what each file holds now: the first save that grows the heavy file fails.
    const uint64_t limit = heavy == Heavy::Index ? sizeOf(cdx) + (append ? 8 * 512 : 0) : sizeOf(dbf) + 2000;
    // Appends one save's worth; returns how many records it held.
    auto appendOne = [&]() -> int {
      if (!batch) {
        c.append(row(heavy, rng, 1));
        return 1;
      }
      std::string records;
      for (int k = 0; k < 5; ++k) {
        std::string rec = t->dbf().blankRecord();
        for (const auto& [name, value] : row(heavy, rng, 1)) t->dbf().putField(rec, t->dbf().fieldIndex(name), value);
        records += rec;
      }
      t->appendMany(records, 5);
      return 5;
    };
    rlimit lim{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 20;
    std::string error;
    const int tries = append ? (mode == OpenMode::Shared ? 5000 : 200) : static_cast<int>(kBaseRows);
    for (int i = 0; i < tries && error.empty(); ++i) {
      try {
        if (append) {
          saved += appendOne();
        } else {
          c.go(static_cast<uint32_t>(i % kBaseRows) + 1);
          c.replace({{"NOMBRE", platform::expr::Value::ofChar(randomName(rng, heavy == Heavy::Index ? 100 : 20))},
                     {"NUM", platform::expr::Value::ofNum(1)}});
          ++saved;
        }
      } catch (const DbError& e) {
        error = e.what();
      }
    }
    if (mode == OpenMode::Shared) {
      if (error.empty()) return 21;  // the limit was never reached
      if (error.find("tamaño máximo") == std::string::npos) return 22;
      // Still working: the table reads in every order, a further save is refused the same way.
      for (int order = 0; order <= t->tagCount(); ++order) {
        c.setOrder(order);
        uint32_t n = 0;
        for (c.goTop(); !c.eof(); c.skip()) ++n;
        if (n != kBaseRows + (append ? static_cast<uint32_t>(saved) : 0)) return 23;
      }
      // One more save: refused or done, the files must stay in step.
      try {
        c.setOrder(0);
        if (append) {
          saved += appendOne();
        } else {
          c.go(static_cast<uint32_t>(saved) + 2);  // one not changed yet
          c.replace({{"NOMBRE", platform::expr::Value::ofChar(randomName(rng, 100))},
                     {"NUM", platform::expr::Value::ofNum(1)}});
          ++saved;
        }
      } catch (const DbError&) {
      }
      t->close();
    } else {
      // Exclusive saves stay in memory: the refusal comes when the table is written out.
      if (!error.empty()) return 25;
      try {
        t->close();
        return 26;  // the limit was never reached
      } catch (const DbError& e) {
        if (std::string(e.what()).find("tamaño máximo") == std::string::npos) return 27;
      }
    }
  } catch (const std::exception& e) {
    std::ofstream(result + ".error") << e.what();
    return 28;
  }
  std::ofstream(result) << saved;
  return 0;
}

struct Case {
  const char* name;
  OpenMode mode;
  bool append;
  Heavy heavy;
  bool batch = false;
};

void PrintTo(const Case& k, std::ostream* os) { *os << k.name; }

class SaveFailure : public ::testing::TestWithParam<Case> {};

TEST_P(SaveFailure, IsReportedAndLeavesTableAndIndexInStep) {
  const Case k = GetParam();
  testsupport::TempDir dir;
  const std::string dbf = dir.file("T.DBF"), cdx = dir.file("T.CDX"), result = dir.file("result.txt");
  makeTable(dbf, k.heavy);
  const int code = testsupport::runChildren(
      "failing_saves", {{dbf, cdx, k.mode == OpenMode::Shared ? "S" : "E", k.batch ? "batch" : k.append ? "append" : "change",
                         k.heavy == Heavy::Index ? "index" : "table", result}})[0];
  std::string error;
  std::getline(std::ifstream(result + ".error"), error);
  ASSERT_EQ(code, 0) << error;
  int saved = -1;
  std::ifstream(result) >> saved;

  if (k.mode == OpenMode::Shared) {
    // Every save was all or nothing: the index opens and matches the table, and the table holds
    // exactly the saves reported as done.
    auto t = Table::open(dbf, OpenMode::Exclusive);
    EXPECT_TRUE(indextest::tagsMatchTable(*t));
    uint32_t changed = 0;
    std::string rec;
    for (uint32_t r = 1; r <= t->recordCount(); ++r) {
      t->read(r, rec);
      if (t->dbf().getField(rec, t->dbf().fieldIndex("NUM")).num == 1) ++changed;
    }
    EXPECT_EQ(changed, static_cast<uint32_t>(saved));
    if (k.append) {
      EXPECT_EQ(t->recordCount(), kBaseRows + static_cast<uint32_t>(saved));
    }
    t->close();
    return;
  }
  // Exclusive: the records may have reached the disk without their keys, so the index says it
  // must be rebuilt; rebuilt, it matches the table.
  std::string message;
  try {
    Table::open(dbf, OpenMode::Exclusive);
    FAIL() << "the index opens as if nothing had happened";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind(), DbError::Kind::Damaged) << e.what();
    message = e.what();
  }
  EXPECT_NE(message.find("T.CDX"), std::string::npos) << message;
  auto t = Table::open(dbf, OpenMode::Exclusive, false);
  EXPECT_GE(t->recordCount(), kBaseRows);
  t->createIndex(tags(k.heavy));
  EXPECT_TRUE(indextest::tagsMatchTable(*t));
  t->close();
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveFailure,
    ::testing::Values(Case{"SharedAppendIndexFull", OpenMode::Shared, true, Heavy::Index},
                      Case{"SharedAppendTableFull", OpenMode::Shared, true, Heavy::Table},
                      Case{"SharedChangeIndexFull", OpenMode::Shared, false, Heavy::Index},
                      Case{"ExclusiveAppendIndexFull", OpenMode::Exclusive, true, Heavy::Index},
                      Case{"ExclusiveAppendTableFull", OpenMode::Exclusive, true, Heavy::Table},
                      Case{"ExclusiveChangeIndexFull", OpenMode::Exclusive, false, Heavy::Index},
                      Case{"SharedBatchIndexFull", OpenMode::Shared, true, Heavy::Index, true},
                      Case{"SharedBatchTableFull", OpenMode::Shared, true, Heavy::Table, true},
                      Case{"ExclusiveBatchTableFull", OpenMode::Exclusive, true, Heavy::Table, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A writer that stopped in the middle of an update (the mark still set) leaves a file that
// every later open reports as damaged, naming it, so that it is rebuilt.
// An index left marked by an update that never ended: the table alone refuses it (the start
// rebuilds it); a shared open mends it where it lies at its first lock, as the next station to
// use it after another's death does.
TEST(SaveFailure, AnUpdateLeftHalfWrittenIsRefusedAloneAndMendedByTheNextStation) {
  testsupport::TempDir dir;
  const std::string dbf = dir.file("T.DBF"), cdx = dir.file("T.CDX");
  makeTable(dbf, Heavy::Index);
  {
    std::fstream f(cdx, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(490);
    f.put(static_cast<char>(0xA5));
  }
  try {
    Table::open(dbf, OpenMode::Exclusive);
    ADD_FAILURE() << "opened";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind(), DbError::Kind::Damaged);
    EXPECT_NE(std::string(e.what()).find("T.CDX"), std::string::npos) << e.what();
  }
  auto t = Table::open(dbf, OpenMode::Shared);
  EXPECT_TRUE(indextest::tagsMatchTable(*t));
  t->close();
  EXPECT_NE(indextest::readFile(cdx)[490], static_cast<char>(0xA5));
}

}  // namespace
