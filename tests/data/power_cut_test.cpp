// A station cut off in the middle of a save (its process ended half-way through one write, at
// every write of the save in turn), then a start with the folder to itself: the table holds the
// save whole or not at all, its index agrees with it, and the start says what it undid. And the
// start after an unclean end checks every index through, so damage that a clean start would
// trust is caught.
#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include "data/reorganise.h"
#include "data/tables.h"
#include "platform/db/file.h"
#include "platform/db/index_testing.h"
#include "platform/db/journal.h"
#include "platform/db/power_cut.h"
#include "platform/db/table.h"
#include "platform/db/use_mark.h"
#include "store_testing.h"

namespace {

using namespace storetest;
using platform::db::File;
using platform::db::RowValues;
using platform::db::Table;
using platform::db::Workspace;
using G = tables::GASTOS;

RowValues expense(const char* text, double amount) {
  return RowValues().set(G::NExplota, "   1").set(G::NParcela, "  1").set(G::CAMPANA, "2022").set(G::Concepto, text).set(
      G::Importe, amount);
}

// Copies every file of `from` over `to`, and removes from `to` what `from` lacks.
void mirror(const fs::path& from, const fs::path& to) {
  for (const auto& e : fs::directory_iterator(to))
    if (e.is_regular_file() && !fs::exists(from / e.path().filename())) fs::remove(e.path());
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file()) fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
}

QString shown(const testsupport::FakeServices& fakes) {
  QString all;
  for (const auto& s : fakes.prompter.shown) all += s.text + QStringLiteral("\n");
  return all;
}

}  // namespace

// A station's save through the program's own save pattern, cut at write `n` (0: not cut).
// args: folder, kind (change: one row changed; rows: three new rows as one save), n.
AGRO_CHILD(station_cut_save) {
  try {
    testsupport::FakeServices fakes;
    Workspace ws(args.at(0));
    Cursor& g = ws.open("GASTOS", "GASTOS");
    File::endProcessAtWrite(std::stoull(args.at(2)));
    bool saved = false;
    if (args.at(1) == "change") {
      g.go(2);
      saved = data::saveChange(fakes.services(), g, data::ShownRow(g), expense("CAMBIADO EN EL CORTE", 99.5));
    } else {
      saved = data::saveNewRows(fakes.services(), g,
                                {expense("LOTE 1", 1), expense("LOTE 2", 2), expense("LOTE 3", 3)});
    }
    File::endProcessAtWrite(0);
    ws.closeAll();
    return saved ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

namespace {

class StationCut : public ::testing::TestWithParam<const char*> {};

TEST_P(StationCut, TheNextStartHasTheSaveWholeOrNotAtAll) {
  const std::string kind = GetParam();
  Folder f;
  f.start();
  for (int i = 1; i <= 5; ++i) f.add("GASTOS", data::Row().set("NExplota", "   1").set("Concepto", QStringLiteral("GASTO %1").arg(i)));
  f.s().closeAll();
  testsupport::TempDir pristine;
  mirror(f.dir.path(), pristine.path());
  const std::vector<std::string> before = liveRecords(f.path(), "GASTOS");
  ASSERT_EQ(testsupport::runChildren("station_cut_save", {{f.path(), kind, "0"}}), std::vector<int>{0});
  const std::vector<std::string> after = liveRecords(f.path(), "GASTOS");
  ASSERT_NE(before, after);

  int undone = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    ASSERT_LT(n, 80) << "the save never got through";
    mirror(pristine.path(), f.dir.path());
    const std::vector<int> rc = testsupport::runChildren("station_cut_save", {{f.path(), kind, std::to_string(n)}});
    ASSERT_NE(rc, std::vector<int>{1});
    ASSERT_NE(rc, std::vector<int>{2});
    f.fakes.prompter.shown.clear();
    f.s().startUp();
    const std::vector<std::string> now = liveRecords(f.path(), "GASTOS");
    EXPECT_TRUE(now == before || now == after) << "part of the save is live: " << now.size() << " rows";
    Cursor& g = f.c("GASTOS");
    EXPECT_TRUE(indextest::tagsMatchTable(g.table()));
    // A row cut in half is put back, and the start says so naming the table.
    if (shown(f.fakes).contains(QStringLiteral("GASTOS.DBF: un guardado que no terminó se ha deshecho; 1 registros"))) {
      EXPECT_EQ(now, before);
      ++undone;
    }
    f.s().closeAll();
    if (rc == std::vector<int>{0}) {
      EXPECT_EQ(now, after);
      break;
    }
  }
  if (kind == "change") {
    EXPECT_GT(undone, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Saves, StationCut, ::testing::Values("change", "rows"));

}  // namespace

// A station that has GASTOS open and dies, while this one goes on. args: folder.
AGRO_CHILD(station_dies_with_expenses) {
  testsupport::FakeServices fakes;
  Workspace ws(args.at(0));
  Cursor& g = ws.open("GASTOS", "GASTOS");
  g.go(1);
  if (!data::saveChange(fakes.services(), g, data::ShownRow(g), expense("ANTES DE CAER", 1))) return 2;
  std::raise(SIGKILL);
  return 1;
}

namespace {

// Eight bytes changed in the expenses' index of a folder left after an unclean end (a station
// killed while another went on and closed cleanly), thirty times over: every start finds each
// live row again by a search for its own key in every tag.
TEST(UncleanEnd, ChangedIndexBytesAreCaughtByTheStartAfterIt) {
  Folder f;
  f.start();
  for (int i = 1; i <= 400; ++i)
    f.add("GASTOS", data::Row()
                        .set("NExplota", QStringLiteral("%1").arg(1 + i % 7, 4))
                        .set("NParcela", QStringLiteral("%1").arg(i % 13, 3))
                        .set("CAMPANA", QStringLiteral("%1").arg(2018 + i % 5))
                        .set("Concepto", QStringLiteral("GASTO %1").arg(i * 37 % 401)));
  const std::vector<int> rc = testsupport::runChildren("station_dies_with_expenses", {{f.path()}});
  ASSERT_NE(rc, std::vector<int>{0});
  ASSERT_NE(rc, std::vector<int>{2});
  f.s().closeAll();  // this station closes cleanly: the other one's mark stays
  EXPECT_FALSE(platform::db::UseMark::cleanEnd(f.file("GASTOS.DBF"),
                                               platform::db::UseMark::standOf(f.file("GASTOS.DBF"), f.file("GASTOS.CDX"))));
  testsupport::TempDir left;
  mirror(f.dir.path(), left.path());
  const std::string good = indextest::readFile(f.file("GASTOS.CDX"));

  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    mirror(left.path(), f.dir.path());
    std::mt19937 rng(seed);
    std::string bad = good;
    for (int k = 0; k < 8; ++k) bad[rng() % bad.size()] ^= static_cast<char>(1 + rng() % 255);
    indextest::writeFile(f.file("GASTOS.CDX"), bad);
    f.s().startUp();
    Table& t = f.c("GASTOS").table();
    ASSERT_TRUE(t.index());
    std::string rec, key;
    int lost = 0;
    for (uint32_t r = 1; r <= t.recordCount(); ++r) {
      t.read(r, rec);
      for (int tag = 0; tag < t.tagCount(); ++tag) {
        platform::db::IndexPos p;
        if (t.keyOf(tag, rec, r, key) && !t.index()->find(tag, key, r, p)) ++lost;
      }
    }
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(indextest::tagsMatchTable(t));
    f.s().closeAll();
  }
}

// A power cut inside an append can keep its count and lose its record (two writes, one sync
// after both). The start after it takes the count back and says so, naming the table and how
// many; its index agrees with the rows. The same short file after every station closed
// cleanly is damage, not a cut: the start still refuses it.
TEST(UncleanEnd, ACountWhoseRecordNeverReachedTheDiskIsTakenBackAndTold) {
  for (const bool died : {true, false}) {
    SCOPED_TRACE(died ? "after a station died" : "after a clean end");
    Folder f;
    f.start();
    for (int i = 1; i <= 5; ++i) f.add("GASTOS", data::Row().set("NExplota", "   1").set("Concepto", QStringLiteral("GASTO %1").arg(i)));
    if (died) {
      const std::vector<int> rc = testsupport::runChildren("station_dies_with_expenses", {{f.path()}});
      ASSERT_NE(rc, std::vector<int>{0});
    }
    f.s().closeAll();
    const std::vector<std::string> before = liveRecords(f.path(), "GASTOS");
    std::string dbf = indextest::readFile(f.file("GASTOS.DBF"));
    for (int extra = 0; extra < 2; ++extra)
      for (int i = 4; i < 8; ++i)  // the count of two appends, little-endian
        if (++reinterpret_cast<unsigned char&>(dbf[static_cast<size_t>(i)]) != 0) break;
    indextest::writeFile(f.file("GASTOS.DBF"), dbf);
    f.fakes.prompter.shown.clear();
    if (!died) {
      try {
        f.s().startUp();
        ADD_FAILURE() << "a short table after a clean end was taken as it is";
      } catch (const platform::db::DbError& e) {
        EXPECT_NE(std::string(e.what()).find("GASTOS.DBF está dañado: tiene menos datos"), std::string::npos) << e.what();
      }
      continue;
    }
    ASSERT_NO_THROW(f.s().startUp());
    EXPECT_TRUE(shown(f.fakes).contains(QStringLiteral("GASTOS.DBF: 2 registros añadidos que su cabecera contaba no "
                                                       "llegaron al disco")))
        << shown(f.fakes).toStdString();
    EXPECT_EQ(liveRecords(f.path(), "GASTOS"), before);
    EXPECT_TRUE(indextest::tagsMatchTable(f.c("GASTOS").table()));
    f.add("GASTOS", data::Row().set("NExplota", "   1").set("Concepto", QStringLiteral("DESPUES DEL CORTE")));
    EXPECT_EQ(liveRecords(f.path(), "GASTOS").size(), before.size() + 1);
    f.s().closeAll();
  }
}

// After a clean end the start trusts the index (and stays cheap); after it checked the table
// through once, the next clean start does not check it again.
TEST(UncleanEnd, AStartAfterACleanEndLeavesTheMarkClean) {
  Folder f;
  f.start();
  f.s().closeAll();
  f.s().startUp();
  f.s().closeAll();
  for (const char* table : {"GASTOS", "EXPLOTA", "CONCEPTO"})
    EXPECT_TRUE(platform::db::UseMark::cleanEnd(
        f.file(std::string(table) + ".DBF"),
        platform::db::UseMark::standOf(f.file(std::string(table) + ".DBF"), f.file(std::string(table) + ".CDX"))))
        << table;
}

}  // namespace

namespace {

// Damage the clean start trusts (bytes changed while the table lay closed, sizes and counters
// as the last clean close noted them) is found by the check on demand, which rebuilds the index.
TEST(UncleanEnd, TheCheckOnDemandFindsWhatACleanStartTrusts) {
  Folder f;
  f.start();
  storetest::damageIndexAfterCleanClose(f);
  f.s().startUp();
  const bool trusted = f.fakes.prompter.shown.empty();
  const std::vector<std::string> rebuilt = data::checkIndexesThrough(f.s());
  EXPECT_TRUE(indextest::tagsMatchTable(f.c("GASTOS").table()));
  if (trusted) EXPECT_EQ(rebuilt, std::vector<std::string>{"GASTOS"});
  EXPECT_TRUE(f.s().workspace().isOpen("GASTOS"));
}

}  // namespace

// A station saving expenses through the program's save pattern, then killed; each save noted in
// the record once acknowledged. args: folder, record.
AGRO_CHILD(station_saves_then_dies) {
  testsupport::FakeServices fakes;
  File::recordTo(args.at(1));
  Workspace ws(args.at(0));
  Cursor& g = ws.open("GASTOS", "GASTOS");
  g.go(2);
  if (!data::saveChange(fakes.services(), g, data::ShownRow(g), expense("CAMBIADO", 2))) return 2;
  File::noteInRecord("CAMBIADO");
  if (!data::saveNew(fakes.services(), g, expense("NUEVO 1", 3))) return 2;
  File::noteInRecord("NUEVO 1");
  std::raise(SIGKILL);
  return 1;
}

// The start of a station with the folder to itself, then a new expense, then a clean close.
// args: folder, record.
AGRO_CHILD(lone_start_then_saves) {
  try {
    File::recordTo(args.at(1));
    testsupport::FakeServices fakes;
    data::Store store(args.at(0), fakes.services(), installation());
    store.startUp();
    if (!data::saveNew(fakes.services(), store.cursor("GASTOS"), expense("NUEVO 2", 4))) return 2;
    File::noteInRecord("NUEVO 2");
    store.closeAll();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

namespace {

// The real store: a station killed after its saves, then the start of another with the folder
// to itself and a new expense; every state of the expenses' files a power cut could leave along
// the way. The next start never stops, keeps every acknowledged expense whole, and its index
// agrees with the table (the start's mark never vouches for an index the disk does not hold).
TEST(PowerCut, AKilledStationThenALoneStartLeaveNoStateTheNextStartTrustsWrongly) {
  Folder f;
  f.start();
  for (int i = 1; i <= 5; ++i) {
    Cursor& g = f.c("GASTOS");
    g.append(expense(("GASTO " + std::to_string(i)).c_str(), i));
  }
  f.s().closeAll();
  const powercut::Files base = powercut::filesOf(f.dir.path());
  testsupport::TempDir logDir;
  const std::string log = logDir.file("record");
  ASSERT_NE(testsupport::runChildren("station_saves_then_dies", {{f.path(), log}}), std::vector<int>{0});
  ASSERT_EQ(testsupport::runChildren("lone_start_then_saves", {{f.path(), log}}), std::vector<int>{0});

  const powercut::Disk disk(base, log, [](const std::string& name) { return name.rfind("GASTOS.", 0) == 0; });
  const std::set<QString> known = {QStringLiteral("GASTO 1"), QStringLiteral("GASTO 2"), QStringLiteral("GASTO 3"),
                                   QStringLiteral("GASTO 4"), QStringLiteral("GASTO 5"), QStringLiteral("CAMBIADO"),
                                   QStringLiteral("NUEVO 1"), QStringLiteral("NUEVO 2")};
  const size_t states = disk.forEachState([&](const powercut::Disk::State& s) {
    SCOPED_TRACE("cut after " + std::to_string(s.cut) + " of " + std::to_string(disk.ops().size()) + ", " + s.chosen);
    powercut::putFiles(f.dir.path(), s.files);
    try {
      f.s().startUp();
    } catch (const platform::db::DbError& e) {
      FAIL() << "the start stopped: " << e.what();
    }
    Cursor& g = f.c("GASTOS");
    EXPECT_TRUE(indextest::tagsMatchTable(g.table()));
    std::set<QString> live;
    for (g.goTop(); !g.eof(); g.skip()) {
      const QString text = g.trimmed(G::Concepto);
      EXPECT_TRUE(known.count(text)) << "a row no save wrote: " << text.toStdString();
      live.insert(text);
    }
    for (const std::string& note : s.notes) EXPECT_TRUE(live.count(QString::fromStdString(note))) << note << " lost";
    f.s().closeAll();
  }, 1, 1, true);
  EXPECT_GT(states, disk.ops().size());
  RecordProperty("states", static_cast<int>(states));
}

}  // namespace
