// Power cuts over saves of two tables at once: a copy saving actions that change a row of A,
// append a row to B and change a row of B, beside a copy saving to A and B one table at a time
// (or killed in the middle of an action, then a lone start and another action), with every
// file operation recorded. In every disk state a cut could leave behind them, the lone start
// (or the next writer of one table) finds each action whole or absent in both tables, every
// save a copy was told was saved, refuses nothing, keeps each index in step with its table and
// leaves no group's record behind.
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <unistd.h>

#include "index_testing.h"
#include "platform/db/error.h"
#include "platform/db/file.h"
#include "platform/db/group_save.h"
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

using powercut::kTags;
using powercut::record;
constexpr uint32_t kRows = 6;
void makeTable(const std::string& path) { powercut::makeTable(path, kRows); }

// Action k: A's row k+1 becomes "GA k", "GB k" is appended to B and B's row k becomes "GC k".
// The single saves: A's row 6 becomes "SA", "SB" is appended to B, B's row 6 becomes "SC".
uint32_t rowOfA(int k) { return static_cast<uint32_t>(k) + 1; }
uint32_t rowOfB(int k) { return static_cast<uint32_t>(k); }
constexpr uint32_t kAppendedNum = 500;

void change(Table& t, uint32_t recno, const std::string& name) {
  while (!t.lock(recno)) usleep(200);
  t.write(recno, record(t.dbf(), recno, name, "DESPUES"));
  t.unlock(recno);
}

void action(const std::shared_ptr<Table>& a, const std::shared_ptr<Table>& b, int k) {
  const std::string n = std::to_string(k);
  GroupSave g({b, a});
  for (int tries = 0; !g.tryBegin(); ++tries) {
    if (tries > 50000) throw DbError(DbError::Kind::Locked, "the group never began");
    usleep(200);
  }
  change(*a, rowOfA(k), "GA " + n);
  b->append(record(b->dbf(), kAppendedNum + static_cast<uint32_t>(k), "GB " + n, "NUEVA"));
  change(*b, rowOfB(k), "GC " + n);
  g.commit();
}

// As the program starts with the folder to itself, one table after the other: empty when the
// start went through and any index the mark vouched for agreed with its table.
std::string loneStart(const std::string& path) {
  const powercut::Start s = powercut::loneStart(path);
  if (!s.refusal.empty()) return s.refusal;
  if (!s.trustedWrong.empty()) return "the mark vouched for an index that disagrees: " + s.trustedWrong;
  return "";
}

// The names of a table's records, each checked to be a whole image of a row it may hold.
std::vector<std::string> namesIn(Table& t, const std::map<std::string, std::string>& images) {
  std::vector<std::string> out;
  std::string rec;
  for (uint32_t r = 1; r <= t.recordCount(); ++r) {
    t.read(r, rec);
    const std::string name = t.dbf().getField(rec, 1).str;
    const std::string trimmed = name.substr(0, name.find_last_not_of(' ') + 1);
    auto image = images.find(trimmed);
    if (image == images.end() || image->second.substr(1) != rec.substr(1))
      ADD_FAILURE() << t.path() << " record " << r << " is no whole row: " << rec;
    out.push_back(trimmed);
  }
  return out;
}

}  // namespace

// args: folder, record, who ("G": actions 1 and 2; "S": the single saves), end ("close", "die",
// or "cutN": killed in the middle of its N-th write). Each save noted once it returned.
AGRO_CHILD(group_power_cut_work) {
  try {
    File::recordTo(args.at(1));
    const fs::path dir(args.at(0));
    auto a = Table::open((dir / "A.DBF").string(), OpenMode::Shared);
    auto b = Table::open((dir / "B.DBF").string(), OpenMode::Shared);
    if (args.at(3).rfind("cut", 0) == 0) File::endProcessAtWrite(std::stoull(args.at(3).substr(3)));
    if (args.at(2) == "G") {
      for (int k : {1, 2}) {
        action(a, b, k);
        File::noteInRecord("G " + std::to_string(k));
      }
    } else {
      change(*a, kRows, "SA");
      a->flush();
      File::noteInRecord("SA");
      b->append(record(b->dbf(), kAppendedNum, "SB", "NUEVA"));
      b->flush();
      File::noteInRecord("SB");
      change(*b, kRows, "SC");
      b->flush();
      File::noteInRecord("SC");
    }
    if (args.at(3) == "die") std::raise(SIGKILL);
    a->close();
    b->close();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

// The lone start after the others ended, then action 3. args: folder, record.
AGRO_CHILD(group_power_cut_start_then_work) {
  try {
    File::recordTo(args.at(1));
    const fs::path dir(args.at(0));
    for (const char* name : {"A.DBF", "B.DBF"})
      if (!loneStart((dir / name).string()).empty()) return 3;
    auto a = Table::open((dir / "A.DBF").string(), OpenMode::Shared);
    auto b = Table::open((dir / "B.DBF").string(), OpenMode::Shared);
    action(a, b, 3);
    File::noteInRecord("G 3");
    a->close();
    b->close();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

namespace {

struct Scenario {
  const char* name;
  std::vector<std::vector<std::string>> copies;  // who, end: run together
  bool startAfter;                               // then a lone start and action 3, recorded too
  const char* nextWriter;  // "A" or "B": each state first met by a writer of that table alone,
                           // who must take the other back too; "": by the lone start
};

class GroupPowerCut : public ::testing::TestWithParam<Scenario> {};

TEST_P(GroupPowerCut, EveryStateHasEachActionWholeOrAbsentInBothTables) {
  const Scenario& sc = GetParam();
  testsupport::TempDir dir, logDir, state;
  makeTable(dir.file("A.DBF"));
  makeTable(dir.file("B.DBF"));
  const powercut::Files base = powercut::filesOf(dir.path());
  const std::string log = logDir.file("record");

  std::vector<std::vector<std::string>> runs;
  for (const auto& c : sc.copies) runs.push_back({dir.path().string(), log, c.at(0), c.at(1)});
  const std::vector<int> rc = testsupport::runChildren("group_power_cut_work", runs);
  for (size_t i = 0; i < rc.size(); ++i) {
    ASSERT_NE(rc[i], 1) << "copy " << i;
    ASSERT_EQ(rc[i] == 0, sc.copies[i].at(1) == "close") << "copy " << i;
  }
  if (sc.startAfter) {
    ASSERT_EQ(testsupport::runChildren("group_power_cut_start_then_work", {{dir.path().string(), log}}), std::vector<int>{0});
  }

  std::map<std::string, std::string> imagesA, imagesB;
  {
    auto t = Table::open(dir.file("A.DBF"), OpenMode::Exclusive, false);
    const Dbf& d = t->dbf();
    for (uint32_t i = 1; i <= kRows; ++i) {
      imagesA["FILA " + std::to_string(i)] = record(d, i, "FILA " + std::to_string(i), "ANTES");
      imagesB["FILA " + std::to_string(i)] = record(d, i, "FILA " + std::to_string(i), "ANTES");
    }
    for (int k : {1, 2, 3}) {
      const std::string n = std::to_string(k);
      imagesA["GA " + n] = record(d, rowOfA(k), "GA " + n, "DESPUES");
      imagesB["GB " + n] = record(d, kAppendedNum + static_cast<uint32_t>(k), "GB " + n, "NUEVA");
      imagesB["GC " + n] = record(d, rowOfB(k), "GC " + n, "DESPUES");
    }
    imagesA["SA"] = record(d, kRows, "SA", "DESPUES");
    imagesB["SB"] = record(d, kAppendedNum, "SB", "NUEVA");
    imagesB["SC"] = record(d, kRows, "SC", "DESPUES");
    t->close();
  }

  const powercut::Disk disk(base, log);
  ASSERT_GT(disk.count(File::Event::Sync), 0u);
  const std::string pathA = state.file("A.DBF"), pathB = state.file("B.DBF");
  size_t grouped = 0;      // states holding a group's record
  size_t leftOfSaved = 0;  // states holding a journal of a group whose record is gone
  const size_t states = disk.forEachState([&](const powercut::Disk::State& s) {
    SCOPED_TRACE("cut after " + std::to_string(s.cut) + " of " + std::to_string(disk.ops().size()) + ", " + s.chosen);
    powercut::putFiles(state.path(), s.files);
    bool record = false;
    for (const auto& [name, bytes] : s.files) record = record || fs::path(name).extension() == ".GRP";
    grouped += record;
    // A journal of a saved group whose removal the cut took back: it must undo nothing.
    leftOfSaved += !record && (Journal::groupOf(pathA) != 0 || Journal::groupOf(pathB) != 0);
    // Each action as some copy finds it: by the group's three rows.
    auto checkActions = [&](const std::vector<std::string>& a, const std::vector<std::string>& b, const char* who) {
      auto has = [](const std::vector<std::string>& v, const std::string& x) { return std::find(v.begin(), v.end(), x) != v.end(); };
      for (int k : {1, 2, 3}) {
        const std::string n = std::to_string(k);
        const bool ga = has(a, "GA " + n), gb = has(b, "GB " + n), gc = has(b, "GC " + n);
        EXPECT_TRUE(ga == gb && gb == gc) << who << ": action " << k << " is half live: A " << ga << ", B append " << gb
                                          << ", B change " << gc;
      }
      for (const std::string& note : s.notes) {
        if (note.rfind("G ", 0) == 0) {
          EXPECT_TRUE(has(a, "GA " + note.substr(2))) << who << ": acknowledged action " << note << " lost";
        } else {
          EXPECT_TRUE(has(note == "SA" ? a : b, note)) << who << ": acknowledged save " << note << " lost";
        }
      }
    };
    if (*sc.nextWriter) {
      try {
        auto a = Table::open(pathA, OpenMode::Shared);
        auto b = Table::open(pathB, OpenMode::Shared);
        Table& writer = *sc.nextWriter == 'A' ? *a : *b;
        while (!writer.lock(5)) usleep(200);
        writer.write(5, imagesA.at("FILA 5"));
        writer.unlock(5);
        writer.flush();
        // Its records only: index pages a power cut lost are the start's to find (the mark of
        // use of the copy that wrote them was never cleared), not a writer's.
        const std::vector<std::string> nowA = namesIn(*a, imagesA), nowB = namesIn(*b, imagesB);
        checkActions(nowA, nowB, "the next writer");
        a->close();
        b->close();
      } catch (const DbError& e) {
        FAIL() << "the next writer stopped: " << e.what();
      }
    }
    for (const std::string& path : {pathA, pathB}) {
      std::string refusal;
      try {
        refusal = loneStart(path);
      } catch (const DbError& e) {
        FAIL() << "the start stopped: " << e.what();
      }
      ASSERT_EQ(refusal, "") << path;
    }
    auto a = Table::open(pathA, OpenMode::Exclusive);
    auto b = Table::open(pathB, OpenMode::Exclusive);
    EXPECT_TRUE(indextest::tagsMatchTable(*a));
    EXPECT_TRUE(indextest::tagsMatchTable(*b));
    checkActions(namesIn(*a, imagesA), namesIn(*b, imagesB), "the lone start");
    a->close();
    b->close();
    for (const auto& e : fs::directory_iterator(state.path()))
      EXPECT_NE(e.path().extension(), ".GRP") << "a group's record outlives the start: " << e.path().filename();
  }, 6, 1, true);
  EXPECT_GT(states, disk.ops().size());
  EXPECT_GT(grouped, 0u) << "no state held a group in the middle";
  EXPECT_GT(leftOfSaved, 0u) << "no state brought back a journal of a saved group";
  RecordProperty("leftOfSaved", static_cast<int>(leftOfSaved));
  RecordProperty("states", static_cast<int>(states));
}

INSTANTIATE_TEST_SUITE_P(
    Copies, GroupPowerCut,
    ::testing::Values(Scenario{"GroupsBesideSingleSaves", {{"G", "close"}, {"S", "close"}}, false, ""},
                      // Alone: an append of one table cut by a power cut is the start's to mend.
                      Scenario{"GroupsThenTheNextWriterOfA", {{"G", "close"}}, false, "A"},
                      Scenario{"GroupsThenTheNextWriterOfB", {{"G", "close"}}, false, "B"},
                      Scenario{"AKilledGroupThenALoneStartAndAnotherAction", {{"G", "cut6"}, {"S", "close"}}, true, ""},
                      Scenario{"AKilledGroupThenTheNextWriterOfA", {{"G", "cut6"}}, true, "A"},
                      Scenario{"ACopyDyingAfterItsGroups", {{"G", "die"}, {"S", "close"}}, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
