// Power cuts: copies of the program save, append and close (or die) with their file operations
// recorded; every disk state a cut could leave behind them is rebuilt (power_cut.h) and started
// the way the program starts with the folder to itself. In every state the start refuses
// nothing, every row a copy was told was saved is there, no row is half written or of a save
// that never happened, and the index agrees with the table; one the mark of use vouches for
// agrees before anything mends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>

#include "index_testing.h"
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

using powercut::kTags;
using powercut::loneStart;
using powercut::Start;
using powercut::record;
constexpr uint32_t kRows = 8;
void makeTable(const std::string& path) { powercut::makeTable(path, kRows); }

// What each copy's work writes, row by row: the rows changed in place (number, new name) and the
// rows appended (name), so that the check knows every whole image a row may have.
struct Work {
  std::vector<std::pair<uint32_t, std::string>> changes;
  std::vector<std::string> appends;      // one save each
  std::vector<std::string> appendedMany;  // one save for all of them
};
Work workOf(const std::string& who) {
  if (who == "A") return {{{3, "NUEVA 3"}, {7, "NUEVA 7"}}, {"A 1"}, {"A 2", "A 3"}};
  if (who == "B") return {{{5, "NUEVA 5"}}, {"B 1", "B 2"}, {}};
  return {{}, {who + " 1"}, {}};
}
uint32_t numberOf(const std::string& name) {
  uint32_t n = 0;
  for (char c : name) n = n * 31 + static_cast<unsigned char>(c);
  return 100 + n % 900000;
}

}  // namespace

// A copy's work, each save noted in the record once it returned (acknowledged). args: table,
// record, who (A, B, or any name: one append), end ("close", "die" after the work, or "cutN":
// killed in the middle of its N-th write).
AGRO_CHILD(power_cut_work) {
  try {
    File::recordTo(args.at(1));
    const Work w = workOf(args.at(2));
    auto t = Table::open(args.at(0), OpenMode::Shared);
    if (args.at(3).rfind("cut", 0) == 0) File::endProcessAtWrite(std::stoull(args.at(3).substr(3)));
    for (const auto& [recno, name] : w.changes) {
      if (!t->lock(recno)) return 2;
      t->write(recno, record(t->dbf(), recno, name, "DESPUES"));
      t->unlock(recno);
      t->flush();
      File::noteInRecord(name);
    }
    for (const std::string& name : w.appends) {
      t->append(record(t->dbf(), numberOf(name), name, "NUEVA"));
      t->flush();
      File::noteInRecord(name);
    }
    if (!w.appendedMany.empty()) {
      std::string recs;
      for (const std::string& name : w.appendedMany) recs += record(t->dbf(), numberOf(name), name, "NUEVA");
      t->appendMany(recs, static_cast<uint32_t>(w.appendedMany.size()));
      t->flush();
      for (const std::string& name : w.appendedMany) File::noteInRecord(name);
    }
    if (args.at(3) == "die") std::raise(SIGKILL);
    t->close();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

// The lone start after the others ended, then more work. args: table, record.
AGRO_CHILD(power_cut_start_then_work) {
  try {
    File::recordTo(args.at(1));
    const Start s = loneStart(args.at(0));
    if (!s.refusal.empty() || !s.trustedWrong.empty()) return 3;
    auto t = Table::open(args.at(0), OpenMode::Shared);
    t->append(record(t->dbf(), numberOf("C 1"), "C 1", "NUEVA"));
    t->flush();
    File::noteInRecord("C 1");
    t->close();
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
  bool startAfter;                               // then a lone start and more work, recorded too
};

class PowerCut : public ::testing::TestWithParam<Scenario> {};

TEST_P(PowerCut, EveryStateStartsWithTheAcknowledgedWorkWholeAndTheIndexInStep) {
  const Scenario& sc = GetParam();
  testsupport::TempDir dir, logDir, state;
  const std::string path = dir.file("T.DBF");
  makeTable(path);
  const powercut::Files base = powercut::filesOf(dir.path());
  const std::string log = logDir.file("record");

  std::vector<std::vector<std::string>> runs;
  for (const auto& c : sc.copies) runs.push_back({path, log, c.at(0), c.at(1)});
  const std::vector<int> rc = testsupport::runChildren("power_cut_work", runs);
  for (size_t i = 0; i < rc.size(); ++i) {
    ASSERT_NE(rc[i], 1) << "copy " << i;
    ASSERT_EQ(rc[i] == 0, sc.copies[i].at(1) == "close") << "copy " << i;
  }
  if (sc.startAfter) {
    ASSERT_EQ(testsupport::runChildren("power_cut_start_then_work", {{path, log}}), std::vector<int>{0});
  }

  // Every whole image a row may have: as made, as changed, as appended.
  std::map<std::string, std::string> images;  // name -> record without its delete flag
  {
    auto t = Table::open(path, OpenMode::Exclusive, false);
    for (uint32_t i = 1; i <= kRows; ++i) images["FILA " + std::to_string(i)] = record(t->dbf(), i, "FILA " + std::to_string(i), "ANTES");
    for (const std::string who : {"A", "B", "S", "C"}) {
      const Work w = workOf(who);
      for (const auto& [recno, name] : w.changes) images[name] = record(t->dbf(), recno, name, "DESPUES");
      for (const auto& list : {w.appends, w.appendedMany})
        for (const std::string& name : list) images[name] = record(t->dbf(), numberOf(name), name, "NUEVA");
    }
    t->close();
  }

  const powercut::Disk disk(base, log);
  ASSERT_GT(disk.count(File::Event::Sync), 0u);
  const std::string cut = state.file("T.DBF");
  size_t trusted = 0;
  const size_t states = disk.forEachState([&](const powercut::Disk::State& s) {
    SCOPED_TRACE("cut after " + std::to_string(s.cut) + " of " + std::to_string(disk.ops().size()) + ", " + s.chosen);
    powercut::putFiles(state.path(), s.files);
    Start start;
    try {
      start = loneStart(cut);
    } catch (const DbError& e) {
      FAIL() << "the start stopped: " << e.what();
    }
    ASSERT_EQ(start.refusal, "") << "refused without cause";
    EXPECT_EQ(start.trustedWrong, "") << "the mark vouched for an index that disagrees with its table";
    trusted += start.trusted;
    auto t = Table::open(cut, OpenMode::Exclusive);
    EXPECT_TRUE(indextest::tagsMatchTable(*t));
    std::set<std::string> live;
    std::string rec;
    for (uint32_t r = 1; r <= t->recordCount(); ++r) {
      t->read(r, rec);
      const std::string name = t->dbf().getField(rec, 1).str;
      const std::string trimmed = name.substr(0, name.find_last_not_of(' ') + 1);
      auto image = images.find(trimmed);
      if (image == images.end() || image->second.substr(1) != rec.substr(1)) {
        ADD_FAILURE() << "record " << r << " is no whole row: " << rec;
        continue;
      }
      live.insert(trimmed);
    }
    for (const std::string& note : s.notes)
      EXPECT_TRUE(live.count(note)) << "acknowledged row " << note << " lost";
    t->close();
  }, 6, 1, true);
  EXPECT_GT(states, disk.ops().size());
  EXPECT_GT(trusted, 0u) << "no state ended clean";
  RecordProperty("states", static_cast<int>(states));
}

INSTANTIATE_TEST_SUITE_P(
    Copies, PowerCut,
    ::testing::Values(Scenario{"OneAppend", {{"S", "close"}}, false},
                      Scenario{"TwoCopiesSavingAndAppending", {{"A", "close"}, {"B", "close"}}, false},
                      Scenario{"AKilledCopyThenALoneStartAndMoreWork", {{"A", "die"}, {"B", "close"}}, true},
                      // Killed inside its second change (its journal whole, its row torn), and
                      // inside its save of two rows: the other copy undoes it as it writes next.
                      Scenario{"ACopyKilledInAChangeBesideAWorkingOne", {{"A", "cut10"}, {"B", "close"}}, true},
                      Scenario{"ACopyKilledInASaveOfRowsBesideAWorkingOne", {{"A", "cut24"}, {"B", "close"}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A save that meets an input/output error at its k-th write or sync (counted from its start),
// reported to the copy that made it; the copy then closes as best it can. args: table, "write"
// or "sync", k, kind ("change": row 3 changed; "append": row "A 1" added; "many": rows "A 2"
// and "A 3" added as one save). Ends 0 when the save went through, 3 when it was refused.
AGRO_CHILD(io_error_save) {
  bool failed = false;
  try {
    auto t = Table::open(args.at(0), OpenMode::Shared);
    const uint64_t k = std::stoull(args.at(2));
    if (args.at(1) == "write")
      File::failAtWrite(k);
    else
      File::failAtSync(k);
    try {
      if (args.at(3) == "change") {
        if (!t->lock(3)) return 2;
        t->write(3, record(t->dbf(), 3, "NUEVA 3", "DESPUES"));
      } else if (args.at(3) == "append") {
        t->append(record(t->dbf(), numberOf("A 1"), "A 1", "NUEVA"));
      } else {
        t->appendMany(record(t->dbf(), numberOf("A 2"), "A 2", "NUEVA") + record(t->dbf(), numberOf("A 3"), "A 3", "NUEVA"), 2);
      }
      t->flush();
    } catch (const DbError&) {
      failed = true;
    }
    File::failAtWrite(0);
    File::failAtSync(0);
    t->unlockAll();
    try {
      t->close();
    } catch (const DbError&) {
      // what the close could not save stays marked for the next start
    }
    return failed ? 3 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

namespace {

// A failing disk at each write and each sync of a save in turn, while a second copy works:
// after both close and a lone start, the table holds the save only when it was reported saved,
// every row of the other copy is there, and the index agrees with the table (the one a clean
// mark vouches for before anything mends it).
class IoError : public ::testing::TestWithParam<const char*> {};

TEST_P(IoError, AtEachWriteAndSyncOfASaveLeavesTheIndexInStepForTheNextStart) {
  const std::string kind = GetParam();
  const std::vector<std::string> added = kind == "append" ? std::vector<std::string>{"A 1"}
                                         : kind == "many" ? std::vector<std::string>{"A 2", "A 3"}
                                                          : std::vector<std::string>{};
  testsupport::TempDir dir;
  const std::string path = dir.file("T.DBF");
  makeTable(path);
  const powercut::Files pristine = powercut::filesOf(dir.path());
  for (const char* at : {"write", "sync"}) {
    int refused = 0;
    for (int k = 1;; ++k) {
      SCOPED_TRACE(std::string(at) + " " + std::to_string(k) + " fails");
      ASSERT_LT(k, 40) << "the save never got through";
      powercut::putFiles(dir.path(), pristine);
      auto b = Table::open(path, OpenMode::Shared);
      const std::vector<int> rc = testsupport::runChildren("io_error_save", {{path, at, std::to_string(k), kind}});
      ASSERT_TRUE(rc == std::vector<int>{0} || rc == std::vector<int>{3}) << rc.at(0);
      const bool saved = rc[0] == 0;
      for (const char* name : {"B 1", "B 2"}) {
        ASSERT_NO_THROW(b->append(record(b->dbf(), numberOf(name), name, "NUEVA")));
        b->flush();
      }
      b->close();
      const Start start = loneStart(path);
      ASSERT_EQ(start.refusal, "");
      EXPECT_EQ(start.trustedWrong, "") << "the mark vouched for an index that disagrees with its table";
      auto t = Table::open(path, OpenMode::Exclusive);
      EXPECT_TRUE(indextest::tagsMatchTable(*t));
      std::vector<std::string> names;
      std::string rec;
      for (uint32_t r = 1; r <= t->recordCount(); ++r) {
        t->read(r, rec);
        const std::string name = t->dbf().getField(rec, 1).str;
        names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
      }
      t->close();
      // The save whole when it was reported saved; a refused one may still have reached the
      // disk whole (its failure came after), never in part.
      std::vector<std::string> want;
      for (uint32_t i = 1; i <= kRows; ++i) want.push_back(i == 3 && kind == "change" && saved ? "NUEVA 3" : "FILA " + std::to_string(i));
      const bool whole = std::search(names.begin(), names.end(), added.begin(), added.end()) != names.end() ||
                         added.empty();
      const std::vector<std::string> others{"B 1", "B 2"};
      EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + kRows), want);
      EXPECT_NE(std::search(names.begin(), names.end(), others.begin(), others.end()), names.end()) << "the other copy's rows";
      if (saved) {
        EXPECT_TRUE(whole) << "a save reported saved is not there";
      }
      EXPECT_EQ(names.size(), kRows + 2 + (whole ? added.size() : 0)) << "part of a save is live";
      if (saved) break;
      ++refused;
    }
    EXPECT_GE(refused, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Saves, IoError, ::testing::Values("change", "append", "many"));

}  // namespace
