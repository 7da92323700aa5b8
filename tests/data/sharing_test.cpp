// Two stations on one data folder, each a process of its own: a save keeps what the other
// station changed meanwhile, a computed update counts every change, and an index another
// station left half-written stays refused until a start that has it to itself rebuilds it.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "data/delete_rules.h"
#include "data/own_cursor.h"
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

// Every field of the current holding as a dialog of the whole row shows it.
RowValues dialogRow(Cursor& h) {
  RowValues row;
  E::forEachField([&](const auto& field) { row.set(field, h.get(field)); });
  return row;
}

// What another station does, on one table of the folder, through the program's own save.
int stationChange(const std::string& folder, const std::string& what) {
  testsupport::FakeServices fakes;
  Workspace ws(folder);
  if (what == "rename") {
    Cursor& h = ws.open("EXPLOTA", "EXPLOTA");
    h.go(1);
    return data::saveFields(fakes.services(), h, RowValues().set(E::Nombre, "RENOMBRADA EN OTRO PUESTO")) ? 0 : 2;
  }
  if (what == "address") {
    // The other station's holding dialog: the address of holding 1 typed, the rest as shown.
    Cursor& h = ws.open("EXPLOTA", "EXPLOTA");
    h.go(1);
    const data::ShownRow shown(h);
    return data::saveChange(fakes.services(), h, shown, dialogRow(h).set(E::DomiEx, "CALLE NUEVA 3")) ? 0 : 2;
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

// args: folder, what ("rename", "address", "decrement").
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
    bool dialog;  // a dialog's whole row over the row it showed, or values the program sets
  };
  for (const Case& c : {Case{"the surface of the holding, computed", false},
                        Case{"a dialog of the whole row, the surface changed", true}}) {
    SCOPED_TRACE(c.what);
    Folder f;
    f.start();
    Cursor& h = f.c("EXPLOTA");
    h.go(1);
    const data::ShownRow shown(h);  // what the station shows, before the rename
    const RowValues row = dialogRow(h).set(E::Superficie, 12.5).set(E::Plantas, 300.0);
    ASSERT_EQ(testsupport::runChildren("station_change", {{f.path(), "rename"}}), std::vector<int>{0});
    ASSERT_TRUE(c.dialog ? data::saveChange(f.s().services(), h, shown, row)
                         : data::saveFields(f.s().services(), h, RowValues().set(E::Superficie, 12.5).set(E::Plantas, 300.0)));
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

// The dialog compares with the row it was filled from, even when this station's cursor has read
// the row again since (here because this station wrote another holding meanwhile): the other
// station's address is not blanked by the old value the dialog still shows.
TEST(SharedSave, ADialogsUntouchedFieldsKeepAnotherStationsChangeAfterThisStationWroteAnotherRow) {
  Folder f;
  f.start();
  f.add("EXPLOTA", data::Row().set("NExplota", "   2").set("Nombre", "LA OTRA"));
  Cursor& h = f.c("EXPLOTA");
  h.go(1);
  ASSERT_EQ(h.trimmed(E::DomiEx), "");
  const data::ShownRow shown(h);
  const RowValues typed = dialogRow(h).set(E::Nombre, "NOMBRE NUEVO");
  ASSERT_EQ(testsupport::runChildren("station_change", {{f.path(), "address"}}), std::vector<int>{0});
  {
    data::OwnCursor other(f.s().workspace(), "EXPLOTA");
    other->go(2);
    ASSERT_TRUE(data::saveFields(f.s().services(), *other, RowValues().set(E::Superficie, 3.0)));
  }
  ASSERT_EQ(h.trimmed(E::DomiEx), "CALLE NUEVA 3") << "this station's cursor has read the row again";
  ASSERT_TRUE(data::saveChange(f.s().services(), h, shown, typed));
  f.s().closeAll();

  auto t = Table::open(f.file("EXPLOTA.DBF"), OpenMode::Exclusive);
  Cursor check(t, "EXPLOTA");
  check.go(1);
  EXPECT_EQ(check.trimmed(E::DomiEx), "CALLE NUEVA 3");
  EXPECT_EQ(check.trimmed(E::Nombre), "NOMBRE NUEVO");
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
  lot.go(1);
  f.c("SUMINIS").go(1);
  ASSERT_EQ(lot.get(L::Utiliza), 10.0);
  // Another station uses 5.00 of the lot while this one has it on screen.
  ASSERT_EQ(testsupport::runChildren("station_change", {{f.path(), "decrement"}}), std::vector<int>{0});
  f.fakes.prompter.answers = {true};
  ASSERT_EQ(data::BORRAREGISTRO(f.s(), "SUMINIS", QStringLiteral("Suministro")), data::DeleteOutcome::Deleted);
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

// One station's death must not stop the others: the next station that writes (or reads) the
// table rebuilds the index where it lies, under the index's write lock while the others wait,
// and every station goes on at once, the ones that had it open reading the new one.
TEST(SharedIndex, AHalfWrittenIndexIsRebuiltByTheNextStationAndEveryStationGoesOn) {
  Folder f;
  f.start();
  Cursor& g = f.c("GASTOS");
  const RowValues mine = RowValues().set(tables::GASTOS::NExplota, "   1").set(tables::GASTOS::Concepto, "ESTE PUESTO");
  ASSERT_TRUE(data::saveNew(f.s().services(), g, mine));
  const std::vector<int> killed = testsupport::runChildren("killed_mid_save", {{f.path()}});
  ASSERT_NE(killed, std::vector<int>{0});
  ASSERT_NE(killed, std::vector<int>{1});
  ASSERT_TRUE(marked(f.file("GASTOS.CDX")));

  ASSERT_TRUE(data::saveNew(f.s().services(), g, mine));
  EXPECT_FALSE(marked(f.file("GASTOS.CDX")));
  EXPECT_EQ(testsupport::runChildren("station_add_expense", {{f.path()}}), std::vector<int>{0});
  EXPECT_EQ(testsupport::runChildren("station_add_expense", {{f.path()}}), std::vector<int>{0});
  EXPECT_EQ(fileRecords(f.path(), "GASTOS"), 5u);
  EXPECT_EQ(g.keyCount(), 5u);
  EXPECT_TRUE(indextest::tagsMatchTable(g.table()));

  // A start afterwards finds nothing to rebuild.
  f.s().closeAll();
  f.fakes.prompter.shown.clear();
  f.s().startUp();
  for (const auto& shown : f.fakes.prompter.shown)
    EXPECT_EQ(shown.text.indexOf(QStringLiteral("GASTOS.CDX")), -1) << shown.text.toStdString();
  Cursor& again = f.c("GASTOS");
  EXPECT_EQ(again.keyCount(), 5u);
}

}  // namespace
