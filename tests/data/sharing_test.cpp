// Two stations on one data folder, each a process of its own: a save keeps what the other
// station changed meanwhile, a computed update counts every change, and an index another
// station left half-written stays refused until a start that has it to itself rebuilds it.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "data/delete_rules.h"
#include "data/tables.h"
#include "platform/db/index_testing.h"
#include "platform/db/table.h"
#include "store_testing.h"

namespace {

using namespace storetest;
using platform::db::DbError;
using platform::db::RowValues;
using platform::db::Table;
using platform::db::Workspace;
using E = tables::EXPLOTA;
using L = tables::ADQUISI;

// What another station does, on one table of the folder, through the program's own save.
int stationChange(const std::string& folder, const std::string& what) {
  testsupport::FakeServices fakes;
  Workspace ws(folder);
  if (what == "rename") {
    Cursor& h = ws.open("EXPLOTA", "EXPLOTA");
    h.go(1);
    return data::saveChange(fakes.services(), h, RowValues().set(E::Nombre, "RENOMBRADA EN OTRO PUESTO")) ? 0 : 2;
  }
  if (what == "decrement") {
    // A treatment takes 5.00 from the lot: read and written under one lock.
    Cursor& lot = ws.open("ADQUISI", "ADQUISI");
    lot.go(1);
    return data::saveChange(fakes.services(), lot, [](Cursor& c) {
             c.replace(RowValues().set(L::Utiliza, c.get(L::Utiliza) + 5).set(L::Queda, c.get(L::Queda) - 5));
           })
               ? 0
               : 2;
  }
  return 9;
}

}  // namespace

// args: folder, what ("rename", "decrement").
AGRO_CHILD(station_change) {
  try {
    return stationChange(args.at(0), args.at(1));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

namespace {

TEST(SharedSave, AChangeKeepsWhatAnotherStationChangedMeanwhile) {
  // This station shows the holding; the other renames it; then this one saves its change.
  struct Case {
    const char* what;
    std::function<RowValues(Cursor&)> row;
  };
  const std::vector<Case> cases = {
      {"the surface of the holding", [](Cursor&) { return RowValues().set(E::Superficie, 12.5).set(E::Plantas, 300.0); }},
      {"a dialog of the whole row, the surface changed", [](Cursor& h) {
         RowValues row;
         E::forEachField([&](const auto& field) { row.set(field, h.get(field)); });
         return row.set(E::Superficie, 12.5).set(E::Plantas, 300.0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    f.start();
    Cursor& h = f.c("EXPLOTA");
    h.go(1);
    const RowValues row = c.row(h);  // built from what the station shows, before the rename
    ASSERT_EQ(testsupport::runChildren("station_change", {{f.path(), "rename"}}), std::vector<int>{0});
    ASSERT_TRUE(data::saveChange(f.s().services(), h, row));
    EXPECT_EQ(h.trimmed(E::Nombre), "RENOMBRADA EN OTRO PUESTO") << "the cursor shows the row as saved";
    f.s().closeAll();

    auto t = Table::open(f.file("EXPLOTA.DBF"), OpenMode::Exclusive);
    Cursor check(t, "EXPLOTA");
    check.go(1);
    EXPECT_EQ(check.trimmed(E::Nombre), "RENOMBRADA EN OTRO PUESTO");
    EXPECT_EQ(check.get(E::Superficie), 12.5);
    EXPECT_EQ(check.get(E::Plantas), 300.0);
  }
}

TEST(SharedSave, ASupplyGivenBackAndAnotherStationsDecrementBothCount) {
  Folder f;
  f.start();
  f.add("ADQUISI", data::Row()
                       .set("NRegistro", "ES-00001")
                       .set("Lote", "L1")
                       .set("Concepto", "FUNGICIDA")
                       .set("Cantidad", 100.0)
                       .set("Utiliza", 10.0)
                       .set("Queda", 90.0));
  f.add("SUMINIS", data::Row().set("NRegistro", "ES-00001").set("Lote", "L1").set("Concepto", "FUNGICIDA").set("Cantidad", 4.0));
  Cursor& lot = f.c("ADQUISI");
  Cursor& supply = f.c("SUMINIS");
  lot.go(1);
  ASSERT_EQ(lot.get(L::Utiliza), 10.0);
  // Another station uses 5.00 of the lot while this one has it on screen.
  ASSERT_EQ(testsupport::runChildren("station_change", {{f.path(), "decrement"}}), std::vector<int>{0});
  ASSERT_EQ(data::REPONCANTIDADPRODUCTO(f.s().services(), lot, supply), data::Restock::Given);
  f.s().closeAll();

  auto t = Table::open(f.file("ADQUISI.DBF"), OpenMode::Exclusive);
  Cursor check(t, "ADQUISI");
  check.go(1);
  EXPECT_EQ(check.get(L::Utiliza), 11.0);  // 10 + 5 used elsewhere - 4 given back
  EXPECT_EQ(check.get(L::Queda), 89.0);
}

}  // namespace

// ---- An index left half-written by a station that died ---------------------------------

// A station killed in the middle of a save: its row is in the table, its index file counts one
// more change and carries the mark of an update in progress, and none of its pages went out.
// args: folder.
AGRO_CHILD(killed_mid_save) {
  try {
    const std::string folder = args.at(0);
    Workspace ws(folder);
    Cursor& g = ws.open("GASTOS", "GASTOS");  // open as a running copy has it
    auto dbf = Dbf::open(platform::findFile(folder, "GASTOS.DBF"), OpenMode::Shared);
    std::string rec = dbf->blankRecord();
    dbf->putField(rec, dbf->fieldIndex("NExplota"), Value::ofChar("   1"));
    dbf->putField(rec, dbf->fieldIndex("Concepto"), Value::ofChar("DEL PUESTO CAIDO"));
    dbf->appendRecord(rec);
    std::fstream cdx(platform::findFile(folder, "GASTOS.CDX"), std::ios::in | std::ios::out | std::ios::binary);
    unsigned char counter[4];
    cdx.seekg(8);
    cdx.read(reinterpret_cast<char*>(counter), 4);
    for (int i = 3; i >= 0 && ++counter[i] == 0; --i) {
    }
    cdx.seekp(8);
    cdx.write(reinterpret_cast<const char*>(counter), 4);
    cdx.seekp(490);
    cdx.put(static_cast<char>(0xA5));
    cdx.flush();
    (void)g;
    std::raise(SIGKILL);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

// args: folder. Exit 0 saved, 4 refused as damaged, 1 anything else.
AGRO_CHILD(station_add_expense) {
  try {
    testsupport::FakeServices fakes;
    Workspace ws(args.at(0));
    Cursor& g = ws.open("GASTOS", "GASTOS");
    data::saveNew(fakes.services(), g,
                  RowValues().set(tables::GASTOS::NExplota, "   1").set(tables::GASTOS::Concepto, "OTRO PUESTO"));
    return 0;
  } catch (const DbError& e) {
    return e.kind() == DbError::Kind::Damaged ? 4 : 1;
  }
}

namespace {

bool marked(const std::string& cdx) {
  const std::string bytes = indextest::readFile(cdx);
  return bytes.size() > 490 && static_cast<unsigned char>(bytes[490]) == 0xA5;
}

TEST(SharedIndex, AHalfWrittenIndexStaysRefusedUntilAStartRebuildsIt) {
  Folder f;
  f.start();
  Cursor& g = f.c("GASTOS");
  const RowValues mine = RowValues().set(tables::GASTOS::NExplota, "   1").set(tables::GASTOS::Concepto, "ESTE PUESTO");
  ASSERT_TRUE(data::saveNew(f.s().services(), g, mine));
  const std::vector<int> killed = testsupport::runChildren("killed_mid_save", {{f.path()}});
  ASSERT_NE(killed, std::vector<int>{0});
  ASSERT_NE(killed, std::vector<int>{1});
  ASSERT_TRUE(marked(f.file("GASTOS.CDX")));

  // Every save of the surviving stations is refused, again and again, and leaves the mark.
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    try {
      data::saveNew(f.s().services(), g, mine);
      ADD_FAILURE() << "a save into a half-written index";
    } catch (const DbError& e) {
      EXPECT_EQ(e.kind(), DbError::Kind::Damaged);
      EXPECT_NE(std::string(e.what()).find("GASTOS.CDX"), std::string::npos) << e.what();
    }
    EXPECT_EQ(testsupport::runChildren("station_add_expense", {{f.path()}}), std::vector<int>{4});
    EXPECT_TRUE(marked(f.file("GASTOS.CDX")));
  }
  EXPECT_EQ(fileRecords(f.path(), "GASTOS"), 2u);

  // The next start with the table to itself rebuilds it from the table, saying so.
  f.s().closeAll();
  f.fakes.prompter.shown.clear();
  f.s().startUp();
  EXPECT_FALSE(marked(f.file("GASTOS.CDX")));
  ASSERT_FALSE(f.fakes.prompter.shown.empty());
  EXPECT_NE(f.fakes.prompter.shown[0].text.indexOf(QStringLiteral("GASTOS.CDX")), -1);
  Cursor& rebuilt = f.c("GASTOS");
  EXPECT_EQ(rebuilt.keyCount(), 2u);
  EXPECT_TRUE(indextest::tagsMatchTable(rebuilt.table()));
}

}  // namespace
