// The reorganisation: what it keeps and drops, layouts brought up to date, and that no failure
// or crash at any step loses a row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "data/reorganise.h"
#include "platform/db/file.h"
#include "platform/db/group_save.h"
#include "platform/db/journal.h"
#include "platform/db/table.h"
#include "store_testing.h"

namespace {

using namespace storetest;
using data::ReorgStep;
using data::Row;
using platform::db::DbError;
using platform::db::Table;
using platform::text::Date;

// Every reorganisation step in the order the loops below walk them; `stepNamed` searches only this
// list, so a step left out could not be handed to the crashing child by name, and neither the
// failure loop nor the crash loop would reach it.
const std::vector<ReorgStep> kSteps = {ReorgStep::Check,     ReorgStep::Copy,      ReorgStep::Index, ReorgStep::Journal,
                                       ReorgStep::SwapTable, ReorgStep::SwapIndex, ReorgStep::Finish};

// Turns a step's name back into its step by comparing against `reorgStepName` of each entry; an
// unknown name throws `std::invalid_argument`, which ends the child before any reorganisation
// starts.
ReorgStep stepNamed(const std::string& name) {
  for (ReorgStep s : kSteps)
    if (name == data::reorgStepName(s)) return s;
  throw std::invalid_argument(name);
}

// Live records of every main table, keyed by table name: the before and after pictures the tests
// compare. FRECU2 is taken too, but `expectNothingLost` skips it because its remembered record
// numbers are meant to change.
std::map<std::string, std::vector<std::string>> snapshot(const std::string& folder) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& t : data::mainTables()) out[t.name] = liveRecords(folder, t.name);
  return out;
}

// Reads a number from FRECU2's first record straight from the file through its own shared open,
// not through the store's cursor, so it sees what the last commit or reorganisation put on disk;
// the file is closed again before returning.
double frecu2(Folder& f, const char* field) {
  auto dbf = Dbf::open(f.file("FRECU2.DBF"), OpenMode::Shared);
  std::string rec;
  dbf->readRecord(1, rec);
  const double v = dbf->getField(rec, dbf->fieldIndex(field)).num;
  dbf->close();
  return v;
}

// A folder with rows to lose: deleted rows before live ones, FRECU2 pointing past them.
void populate(Folder& f) {
  // Holdings "   2", "   3" and "   4" follow the folder's first row, so they are records 2 to 4;
  // erasing record 3 drops "   3", and a reorganisation must move "   4" from record 4 to 3.
  for (const char* n : {"   2", "   3", "   4"}) f.add("EXPLOTA", Row().set("NExplota", n).set("Nombre", n));
  f.erase("EXPLOTA", 3);
  // Thirty sheet rows whose identifiers and dates repeat (i % 7, i % 12, i % 28), so keys collide
  // and index order differs from file order; with records 2, 5 and 29 erased, 30 − 3 = 27 keys
  // must remain.
  for (int i = 1; i <= 30; ++i)
    f.add("CUADER1", Row()
                         .set("CAMPANA", "2026")
                         .set("NExplota", "   1")
                         .set("Identifi", std::to_string(i % 7).c_str())
                         .set("Fecha", Date::fromYmd(2026, 1 + i % 12, 1 + i % 28)));
  for (uint32_t r : {2u, 5u, 29u}) f.erase("CUADER1", r);
  // Operator "101" is record 1 and is erased below; FRECU2 is made to point at it, so after
  // reorganising its pointer must fall to 0.
  f.add("OPERADOR", Row().set("Codigo", "101").set("Nif", "B1"));
  f.add("OPERADOR", Row().set("Codigo", "201").set("Nif", "A1"));
  f.erase("OPERADOR", 1);
  f.add("PATRON", Row().set("Nombre", "PLANTILLA DOS"));
  // AGENDA loses its second record; the first test expects two records left in the file
  // afterwards.
  f.erase("AGENDA", 2);
  // FRECU2 remembers EXPLOTA record 4 (holding "   4"), OPERADOR record 1 (deleted) and PATRON
  // record 2; the commit puts these on disk where `frecu2` reads them.
  f.c("FRECU2").replace({{"NRegiExpl", Value::ofNum(4)}, {"NRegiOper", Value::ofNum(1)}, {"NRegiPatr", Value::ofNum(2)}});
  f.c("FRECU2").commit();
}

// Every table holds the same live rows in the same order as before, readable through its index,
// and FRECU2 still names holding "   4".
void expectNothingLost(Folder& f, const std::map<std::string, std::vector<std::string>>& before) {
  // Beyond the rows themselves, it checks that the work folder is gone, every cursor is open
  // again, each indexed table has as many tags as its definition and as many keys as live rows (so
  // no deleted row is indexed), and that FRECU2 still lands on holding "   4".
  const auto after = snapshot(f.path());
  for (const auto& [table, rows] : before)
    if (table != "FRECU2") {
      EXPECT_EQ(after.at(table), rows) << table;
    }
  EXPECT_FALSE(fs::exists(data::reorganisationWorkFolder(f.path())));
  for (const auto& c : data::cursorOrder()) EXPECT_TRUE(f.s().workspace().isOpen(c.alias)) << c.alias;
  for (const auto& def : data::mainTables()) {
    if (!def.hasIndex) continue;
    Cursor& c = f.c(def.name.c_str());
    EXPECT_EQ(c.table().tagCount(), static_cast<int>(def.tags.size())) << def.name;
    EXPECT_EQ(c.keyCount(), before.at(def.name).size()) << def.name;
  }
  Cursor& e = f.c("EXPLOTA");
  e.go(static_cast<uint32_t>(frecu2(f, "NRegiExpl")));
  EXPECT_EQ(e.text("NExplota"), "   4");
}

// The hooks record every status text and meter step in one list, so the tests can check which text
// came right before or after a meter step.
TEST(Reorganise, DropsDeletedRowsKeepsOrderAndFollowsRememberedRecords) {
  Folder f;
  f.start();
  populate(f);
  for (int r = 1; r <= 4; ++r) f.erase("CODIGOS", static_cast<uint32_t>(r));  // seeds stay gone
  f.erase("CONCEPTO", 1);                                                      // CONCEPTO gets its row back
  const auto before = snapshot(f.path());

  std::vector<QString> statuses;
  std::vector<int> meter;
  data::ReorgHooks hooks;
  hooks.status = [&](const QString& s) { statuses.push_back(s); };
  hooks.meter = [&](int p) {
    meter.push_back(p);
    statuses.push_back(QStringLiteral("meter"));
  };
  ASSERT_TRUE(data::INDEXAYA(f.s(), hooks));
  EXPECT_TRUE(f.fakes.prompter.shown.empty());

  // FRECU2's numbers change and CONCEPTO gets a row back, so those two are checked apart; for the
  // rest the file must hold only its live rows.
  for (const auto& [table, rows] : before) {
    if (table == "FRECU2" || table == "CONCEPTO") continue;
    EXPECT_EQ(liveRecords(f.path(), table), rows) << table;
    EXPECT_EQ(fileRecords(f.path(), table), rows.size()) << table << ": deleted rows stay in the file";
  }
  // All four CODIGOS rows were erased, so an empty file is expected, not reseeded rows.
  EXPECT_EQ(fileRecords(f.path(), "CODIGOS"), 0u);
  EXPECT_EQ(fileRecords(f.path(), "AGENDA"), 2u);
  EXPECT_EQ(liveRecords(f.path(), "CONCEPTO").size(), 1u);
  EXPECT_EQ(f.c("EXPLOTA").text("NExplota"), "   1");
  EXPECT_EQ(frecu2(f, "NRegiExpl"), 3);  // holding "   4" moved from record 4 to 3
  EXPECT_EQ(frecu2(f, "NRegiOper"), 0);  // its operator was deleted
  EXPECT_EQ(frecu2(f, "NRegiPatr"), 2);
  EXPECT_EQ(f.c("CUADER1").keyCount(), 27u);
  EXPECT_EQ(f.c("USUARIOS").table().tag(0).name, "USUARIOS");
  EXPECT_EQ(f.s().workspace().selected(), "EXPLOTA");

  // the window's lines: one meter step per table, three texts only after their table's step
  ASSERT_EQ(meter.size(), 37u);
  EXPECT_EQ(meter.front(), 2);
  EXPECT_EQ(meter.back(), 100);
  EXPECT_EQ(statuses.front(), "Reorganizando EXPLOTACIONES");
  EXPECT_EQ(statuses.back(), "PROCESO FINALIZADO");
  const auto frecu = std::find(statuses.begin(), statuses.end(), QStringLiteral("Reorganizando Datos más frecuentes"));
  ASSERT_NE(frecu, statuses.end());
  EXPECT_EQ(*(frecu - 1), "meter");
  const auto alerts = std::find(statuses.begin(), statuses.end(), QStringLiteral("Reorganizando Alertas"));
  ASSERT_NE(alerts, statuses.end());
  EXPECT_EQ(*(alerts + 1), "meter");

  // a second run changes nothing
  const auto once = snapshot(f.path());
  // A second run without hooks must leave every table as the first run left it.
  ASSERT_TRUE(data::INDEXAYA(f.s()));
  EXPECT_EQ(snapshot(f.path()), once);
}

TEST(Reorganise, OlderLayoutsTakeTheCurrentOne) {
  Folder f;
  f.start();
  f.s().closeAll();
  // an older EXPLOTA: a narrower name, a narrower number, a column since dropped, no FechaCon
  fs::remove(f.file("EXPLOTA.DBF"));
  fs::remove(f.file("EXPLOTA.CDX"));
  {
    auto old = Dbf::create(f.path() + "/explota.dbf",
                           {{"NExplota", 'C', 4}, {"Nombre", 'C', 40}, {"VIEJO", 'C', 5}, {"Superficie", 'N', 6, 2}});
    std::string rec = old->blankRecord();
    old->putField(rec, 0, Value::ofChar("   1"));
    old->putField(rec, 1, Value::ofChar("HUERTA VIEJA"));
    old->putField(rec, 2, Value::ofChar("XX"));
    old->putField(rec, 3, Value::ofNum(12.5));
    old->appendRecord(rec);
    old->close();
  }
  // an older FRECU2 with one DiasDifA only: the blank second one of today must not win
  fs::remove(f.file("FRECU2.DBF"));
  {
    auto old = Dbf::create(f.path() + "/FRECU2.DBF", {{"LTitu", 'C', 40}, {"DiasDifA", 'N', 3}, {"ProveOrd", 'N', 1}});
    std::string rec = old->blankRecord();
    old->putField(rec, 1, Value::ofNum(7));
    old->putField(rec, 2, Value::ofNum(1));
    old->appendRecord(rec);
    old->close();
  }

  // Each column of the rebuilt EXPLOTA must match the current definition in both length and type,
  // whatever the old file held.
  ASSERT_TRUE(data::INDEXAYA(f.s()));
  auto explota = Dbf::open(f.file("EXPLOTA.DBF"), OpenMode::Shared);
  const auto* def = data::findTable("EXPLOTA");
  ASSERT_EQ(explota->fields().size(), def->fields.size());
  for (size_t i = 0; i < def->fields.size(); ++i) {
    EXPECT_EQ(explota->fields()[i].length, def->fields[i].length) << def->fields[i].name;
    EXPECT_EQ(explota->fields()[i].type, def->fields[i].type) << def->fields[i].name;
  }
  explota->close();
  Cursor& e = f.c("EXPLOTA");
  // Old values carried over by column name, the dropped VIEJO gone, and FechaCon, absent from the
  // old file, left empty.
  EXPECT_EQ(e.table().tagCount(), 4);
  EXPECT_EQ(e.trimmed("Nombre"), "HUERTA VIEJA");
  EXPECT_EQ(e.num("Superficie"), 12.5);
  EXPECT_TRUE(e.date("FechaCon").isEmpty());

  Cursor& fr = f.c("FRECU2");
  EXPECT_EQ(fr.table().dbf().fields().size(), data::findTable("FRECU2")->fields.size());
  // The old single DiasDifA value goes to the first column of that name; the second one (found
  // with occurrence 1) stays at 0.
  EXPECT_EQ(fr.num("DiasDifA"), 7);
  EXPECT_EQ(fr.get(fr.table().dbf().fieldIndex("DiasDifA", 1)).num, 0);
  EXPECT_EQ(fr.num("ProveOrd"), 1);
}

TEST(Reorganise, AValueThatNoLongerFitsStopsItWithTheTableKept) {
  Folder f;
  f.start();
  f.s().closeAll();
  fs::remove(f.file("PARCELAS.DBF"));
  fs::remove(f.file("PARCELAS.CDX"));
  {
    // A 60-character name in an 80-wide column: the current layout cannot hold it, so the run must
    // stop.
    auto old = Dbf::create(f.path() + "/PARCELAS.DBF", {{"NExplota", 'C', 4}, {"NParcela", 'C', 3}, {"Nombre", 'C', 80}});
    std::string rec = old->blankRecord();
    old->putField(rec, 0, Value::ofChar("   1"));
    old->putField(rec, 2, Value::ofChar(std::string(60, 'N')));
    old->appendRecord(rec);
    old->close();
  }

  // One Stop message naming the file and the column; the old row, with its 60 N's, stays live and
  // readable, and no work folder is left behind.
  EXPECT_FALSE(data::INDEXAYA(f.s()));
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(f.fakes.prompter.shown[0].kind, testsupport::Shown::Stop);
  EXPECT_TRUE(f.fakes.prompter.shown[0].text.contains(QStringLiteral("PARCELAS.DBF"))) << f.fakes.prompter.shown[0].text.toStdString();
  EXPECT_TRUE(f.fakes.prompter.shown[0].text.contains(QStringLiteral("NOMBRE"), Qt::CaseInsensitive));
  const auto rows = liveRecords(f.path(), "PARCELAS");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find(std::string(60, 'N')), std::string::npos);
  EXPECT_FALSE(fs::exists(data::reorganisationWorkFolder(f.path())));
  EXPECT_TRUE(f.s().workspace().isOpen("PARCELAS"));
}

TEST(Reorganise, AnotherCopyAtWorkStopsItBeforeAnyChange) {
  Folder f;
  f.start();
  populate(f);
  const uint32_t explotaRows = fileRecords(f.path(), "EXPLOTA");
  // Another holder keeps CUADER5 open; the run must refuse with a single warning naming it, before
  // EXPLOTA's record count changes.
  Holder other(f.path(), "CUADER5", "open");
  ASSERT_TRUE(other.holding());

  EXPECT_FALSE(data::INDEXAYA(f.s()));
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(f.fakes.prompter.shown[0].title, "¡¡¡ Atención !!!");
  EXPECT_TRUE(f.fakes.prompter.shown[0].text.contains(QStringLiteral("CUADER5")));
  EXPECT_EQ(fileRecords(f.path(), "EXPLOTA"), explotaRows);
  EXPECT_TRUE(f.s().workspace().isOpen("EXPLOTA"));
  // Releasing the holder reports 0, so the refusal did not disturb it.
  EXPECT_EQ(other.release(), 0);
}

// A save of two tables whose journals could not be undone (both stopped) leaves its group's
// record; the reorganisation makes both tables anew, drops the journals and the record with them.
TEST(Reorganise, AGroupRecordLeftBesideStoppedJournalsGoesWithThem) {
  Folder f;
  f.start();
  populate(f);
  const auto before = snapshot(f.path());
  f.s().closeAll();
  std::map<std::string, std::string> record;  // the group's record as its writer left it
  {
    // Beginning a group save over EXPLOTA and OPERADOR writes a .GRP record; its bytes are copied
    // while the group is live and written back after the block, so the record is on disk however
    // the group ended.
    auto explota = Table::open(f.file("EXPLOTA.DBF"), OpenMode::Shared);
    auto operador = Table::open(f.file("OPERADOR.DBF"), OpenMode::Shared);
    platform::db::GroupSave g({explota, operador});
    ASSERT_TRUE(g.tryBegin());
    for (const auto& e : fs::directory_iterator(f.path()))
      if (e.path().extension() == ".GRP") record[e.path().filename().string()] = indextest::readFile(e.path().string());
  }
  ASSERT_EQ(record.size(), 1u);
  for (const auto& [name, bytes] : record) indextest::writeFile((fs::path(f.path()) / name).string(), bytes);
  // Both tables' journals are marked stopped, as if neither could be undone.
  for (const char* table : {"EXPLOTA.DBF", "OPERADOR.DBF"}) platform::db::Journal::stop(f.file(table));

  // The run must remove every .GRP and .JNL file, keep every row, and leave both tables taking
  // appends again.
  ASSERT_TRUE(data::INDEXAYA(f.s()));
  for (const auto& e : fs::directory_iterator(f.path())) {
    EXPECT_NE(e.path().extension(), ".GRP") << e.path().filename();
    EXPECT_NE(e.path().extension(), ".JNL") << e.path().filename();
  }
  expectNothingLost(f, before);
  // Both take writes again.
  f.add("EXPLOTA", Row().set("NExplota", "   9").set("Nombre", "NUEVA"));
  f.add("OPERADOR", Row().set("Codigo", "301").set("Nif", "C1"));
}

// A disk-full error is thrown from the hook at one step of one table; for tables without an index,
// the Index and SwapIndex steps are skipped because they never occur.
TEST(Reorganise, AFailureAtAnyStepLosesNoRow) {
  for (const char* table : {"EXPLOTA", "FRECU2", "AGENDA"}) {
    for (ReorgStep step : kSteps) {
      const bool indexStep = step == ReorgStep::Index || step == ReorgStep::SwapIndex;
      if (indexStep && !data::findTable(table)->hasIndex) continue;
      SCOPED_TRACE(std::string(table) + " " + data::reorgStepName(step));
      Folder f;
      f.start();
      populate(f);
      const auto before = snapshot(f.path());
      data::ReorgHooks hooks;
      hooks.step = [&](const std::string& t, ReorgStep s) {
        if (t == table && s == step) throw DbError(DbError::Kind::Io, "No queda espacio en el disco (prueba).");
      };
      // The run must fail and show exactly one message carrying the error's text, and everything
      // must be as before.
      EXPECT_FALSE(data::INDEXAYA(f.s(), hooks));
      ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
      EXPECT_TRUE(f.fakes.prompter.shown[0].text.contains(QStringLiteral("No queda espacio en el disco")));
      expectNothingLost(f, before);
    }
  }
}

}  // namespace

// args: folder, table, step. Runs the reorganisation and dies at that step of that table.
AGRO_CHILD(store_reorg_crash) {
  // The hook calls `_Exit(9)` at the chosen step, so no destructor or close runs; the parent tells
  // this death apart from a finished run, which returns 0.
  testsupport::FakeServices fakes;
  data::Store store(args.at(0), fakes.services(), installation());
  const std::string table = args.at(1);
  const ReorgStep step = stepNamed(args.at(2));
  data::ReorgHooks hooks;
  hooks.step = [&](const std::string& t, ReorgStep s) {
    if (t == table && s == step) std::_Exit(9);
  };
  data::INDEXAYA(store, hooks);
  return 0;
}

namespace {

TEST(Reorganise, ACrashAtAnyStepIsMendedAtTheNextStart) {
  for (const char* table : {"EXPLOTA", "CUADER1"}) {
    for (ReorgStep step : kSteps) {
      SCOPED_TRACE(std::string(table) + " " + data::reorgStepName(step));
      Folder f;
      f.start();
      populate(f);
      const auto before = snapshot(f.path());
      f.s().closeAll();
      EXPECT_EQ(testsupport::runChildren("store_reorg_crash", {{f.path(), table, data::reorgStepName(step)}}),
                std::vector<int>{9});

      // The next start must mend the crash: not treat the folder as a fresh installation, recreate
      // no table, and lose no row.
      const auto report = f.s().startUp();
      EXPECT_FALSE(report.freshInstallation);
      EXPECT_TRUE(report.created.empty()) << "a table file was missing";
      expectNothingLost(f, before);
    }
  }
}

TEST(Reorganise, AStartBesideARunningRebuildLeavesItsFilesAlone) {
  Folder f;
  f.start();
  const fs::path work = data::reorganisationWorkFolder(f.path());
  fs::create_directories(work);
  std::ofstream(work / "EXPLOTA.DBF") << "half-built";
  // An exclusive lock on EN_CURSO.LCK marks a rebuild still running; while it is held, recovery
  // must return false and leave the half-built file alone.
  auto running = platform::db::File::create((work / "EN_CURSO.LCK").string());
  ASSERT_TRUE(running.tryLock(0, 1, platform::db::File::LockType::Exclusive));

  EXPECT_FALSE(data::recoverReorganisation(f.path()));
  EXPECT_TRUE(fs::exists(work / "EXPLOTA.DBF"));
  running.close();  // the run died: its remains go
  // Once the lock is gone, recovery returns true and removes the whole work folder, while EXPLOTA
  // keeps its one live row.
  EXPECT_TRUE(data::recoverReorganisation(f.path()));
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(liveRecords(f.path(), "EXPLOTA").size(), 1u);
}

TEST(Reorganise, AccessLogAroundTheSixthOfJanuary) {
  struct Case {
    Date today;
    std::vector<int> keptYears;
  };
  // Rows dated 2024-12-31, 2025-06-01, empty, 2025-12-31 and 2026-01-01. Up to 5 January the kept
  // years are 2025, 2025 and 2026, while the 2024 row and the empty date go; from 6 January on,
  // only 2026 remains.
  const std::vector<Case> cases = {
      {Date::fromYmd(2026, 1, 1), {2025, 2025, 2026}},
      {Date::fromYmd(2026, 1, 5), {2025, 2025, 2026}},
      {Date::fromYmd(2026, 1, 6), {2026}},
      {Date::fromYmd(2026, 7, 1), {2026}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.today.toText().toStdString());
    Folder f;
    f.start();
    for (Date d : {Date::fromYmd(2024, 12, 31), Date::fromYmd(2025, 6, 1), Date(), Date::fromYmd(2025, 12, 31),
                   Date::fromYmd(2026, 1, 1)})
      f.add("ACCESOS", Row().set("Fecha", d).set("Clave", "PEPE"));
    // The reorganisation takes today from this fake clock, set to 8:00 of the case's day.
    f.fakes.clock.current = QDateTime(QDate(k.today.year(), k.today.month(), k.today.day()), QTime(8, 0));

    ASSERT_TRUE(data::INDEXAYA(f.s()));
    std::vector<int> years;
    Cursor& a = f.c("ACCESOS");
    a.setOrder(0);
    // The years are read in the order of the first tag.
    for (a.goTop(); !a.eof(); a.skip()) years.push_back(a.date("Fecha").year());
    EXPECT_EQ(years, k.keptYears);
  }
}

}  // namespace
