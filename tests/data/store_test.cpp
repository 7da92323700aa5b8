// Creation, index building, opening and the start-up sequence of the data store.
#include <gtest/gtest.h>

#include <set>

#include "data/reorganise.h"
#include "platform/db/table.h"
#include "store_testing.h"

namespace {

using namespace storetest;
using platform::db::Table;

std::set<std::string> filesWith(const std::string& folder, const std::string& ext) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ext) out.insert(e.path().stem().string());
  return out;
}

std::map<std::string, fs::file_time_type> indexTimes(const std::string& folder) {
  std::map<std::string, fs::file_time_type> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".CDX") out[e.path().stem().string()] = fs::last_write_time(e.path());
  return out;
}

TEST(StoreStart, EmptyFolderIsCreatedReorganisedAndNoticed) {
  Folder f;
  const auto report = f.s().startUp();
  EXPECT_TRUE(report.freshInstallation);
  EXPECT_EQ(report.created.size(), 37u);

  // 37 tables, 35 index files, nothing left of the rebuild
  std::set<std::string> tables, indexed;
  for (const auto& t : data::mainTables()) {
    tables.insert(t.name);
    if (t.hasIndex) indexed.insert(t.name);
  }
  EXPECT_EQ(filesWith(f.path(), ".DBF"), tables);
  EXPECT_EQ(filesWith(f.path(), ".CDX"), indexed);
  EXPECT_FALSE(fs::exists(data::reorganisationWorkFolder(f.path())));
  EXPECT_FALSE(fs::exists(f.path() + "/TEMP.DBF"));

  // 109 tags in the catalogue's order, with their keys, flags and the !DELETED() condition
  int tags = 0;
  for (const auto& def : data::mainTables()) {
    if (!def.hasIndex) continue;
    Table& t = f.c(def.name.c_str()).table();
    ASSERT_EQ(t.tagCount(), static_cast<int>(def.tags.size())) << def.name;
    for (int i = 0; i < t.tagCount(); ++i, ++tags) {
      const auto& tag = t.tag(i);
      const std::string name = def.name == "USUARIOS" ? "USUARIOS" : def.tags[static_cast<size_t>(i)].name;
      EXPECT_EQ(tag.name, QString::fromStdString(name).toUpper().toStdString()) << def.name;
      EXPECT_EQ(tag.keyExpr, def.tags[static_cast<size_t>(i)].key) << def.name;
      EXPECT_EQ(tag.forExpr, "!DELETED()") << def.name;
      EXPECT_EQ(tag.descending, def.tags[static_cast<size_t>(i)].descending) << def.name;
      EXPECT_EQ(tag.unique, def.tags[static_cast<size_t>(i)].unique) << def.name;
    }
  }
  EXPECT_EQ(tags, 109);

  // every seed row once, CONCEPTO's first row, CONTROL cleared
  const std::map<std::string, size_t> rows = {
      {"FRECU2", 1},   {"EXPLOTA", 1}, {"PROVEEDO", 1}, {"CODIGOS", 4}, {"AGENDA", 3}, {"CONTROL", 1},
      {"USUARIOS", 1}, {"PATRON", 1},  {"CONCEPTO", 1}, {"PARCELAS", 0}, {"ACCESOS", 0}, {"CUADER1", 0}};
  for (const auto& [table, n] : rows) EXPECT_EQ(liveRecords(f.path(), table).size(), n) << table;
  EXPECT_EQ(f.c("EXPLOTA").text("NExplota"), "   1");
  EXPECT_EQ(f.c("USUARIOS").trimmed("Clave"), "QUINDAR");
  EXPECT_EQ(f.c("USUARIOS").trimmed("Nombre"), "ESTE NOMBRE DEBE MODIFICARSE");
  Cursor& agenda = f.c("AGENDA");
  agenda.setOrder(0);
  agenda.goTop();
  EXPECT_EQ(agenda.trimmed("Texto"), installation().supportLine);
  agenda.skip();
  EXPECT_EQ(agenda.trimmed("Ubicado"), installation().webAddress);
  Cursor& concepto = f.c("CONCEPTO");
  EXPECT_EQ(concepto.text("NCodigo") + concepto.text("NConcepto"), "001  1");
  auto control = Table::open(f.file("CONTROL.DBF"), OpenMode::Shared);
  std::string rec;
  control->read(1, rec);
  EXPECT_FALSE(control->dbf().getField(rec, 0).log);
  control->close();

  // the notice, once, after the rebuild
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  const auto& notice = f.fakes.prompter.shown[0];
  EXPECT_EQ(notice.kind, testsupport::Shown::Info);
  EXPECT_EQ(notice.title, " Información importante del programa");
  EXPECT_EQ(notice.text,
            "   Por favor, una vez entre en el programa :\n\n\n"
            "   Pulse F1 para obtener AYUDA si ha instalado el programa por primera vez.\n\n"
            "   Si ha actualizado el programa desde una versión anterior, consulte la sección de la AYUDA\n"
            "   'Novedades de las nuevas versiones y actualizaciones', para conocer lo nuevo de la versión 6.2  ");

  EXPECT_EQ(f.s().workspace().selected(), "EXPLOTA");
  for (const auto& c : data::cursorOrder()) EXPECT_TRUE(f.s().workspace().isOpen(c.alias)) << c.alias;

  // a second start takes the ordinary path
  f.fakes.prompter.shown.clear();
  const auto again = f.s().startUp();
  EXPECT_FALSE(again.freshInstallation);
  EXPECT_TRUE(again.created.empty());
  EXPECT_TRUE(again.indexed.empty());
  EXPECT_TRUE(f.fakes.prompter.shown.empty());
  EXPECT_EQ(f.s().workspace().selected(), "EXPLOTA");
}

TEST(StoreStart, MissingIndexFileIsRebuiltAloneWithTheStartTagNames) {
  Folder f;
  f.start();
  f.s().closeAll();
  fs::remove(f.file("USUARIOS.CDX"));
  const auto before = indexTimes(f.path());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  const auto report = f.s().startUp();
  EXPECT_EQ(report.indexed, std::vector<std::string>{"USUARIOS"});
  const auto after = indexTimes(f.path());
  ASSERT_EQ(after.size(), 35u);
  for (const auto& [name, time] : before) EXPECT_EQ(after.at(name), time) << name;
  // the index builder names USUARIOS's tag after its key, the rebuild after the table
  EXPECT_EQ(f.c("USUARIOS").table().tag(0).name, "CLAVE");
  EXPECT_EQ(f.c("USUARIOS").order(), 1);
}

TEST(StoreStart, TableFileDeletedByHandIsCreatedAgainWithAFreshIndex) {
  Folder f;
  f.start();
  f.add("EXPLOTA", data::Row().set("NExplota", "   2"));
  f.s().closeAll();
  fs::remove(f.file("EXPLOTA.DBF"));  // its index file stays behind

  const auto report = f.s().startUp();
  EXPECT_EQ(report.created, std::vector<std::string>{"EXPLOTA"});
  EXPECT_EQ(report.indexed, std::vector<std::string>{"EXPLOTA"});
  Cursor& e = f.c("EXPLOTA");
  EXPECT_EQ(e.keyCount(), 1u);  // the seed only: the old index's keys are gone with their rows
  EXPECT_FALSE(e.seek(QStringLiteral("   2")));
  EXPECT_TRUE(e.seek(QStringLiteral("   1")));
}

// CONCEPTO's first row comes with its index file, only into a table without any row.
TEST(StoreStart, ConceptoSeedRowOnlyIntoATableWithoutRows) {
  struct Case {
    const char* name;
    bool keepDeletedRow;
    size_t liveAfter;
  };
  for (const Case& k : {Case{"emptied", false, 1}, Case{"only a deleted row", true, 0}}) {
    SCOPED_TRACE(k.name);
    Folder f;
    f.start();
    f.s().closeAll();
    auto t = Table::open(f.file("CONCEPTO.DBF"), OpenMode::Exclusive);
    if (k.keepDeletedRow) {
      std::string rec;
      t->read(1, rec);
      Dbf::setDeleted(rec, true);
      t->write(1, rec);
    } else {
      t->zap();
    }
    t->close();
    fs::remove(f.file("CONCEPTO.CDX"));

    f.s().startUp();
    EXPECT_EQ(liveRecords(f.path(), "CONCEPTO").size(), k.liveAfter);
    EXPECT_EQ(f.c("CONCEPTO").keyCount(), k.liveAfter);
  }
}

TEST(StoreOpen, CursorsStandWhereTheWindowsExpectThem) {
  Folder f;
  f.start();
  f.add("USUARIOS", data::Row().set("Clave", "ZETA"));
  f.add("USUARIOS", data::Row().set("Clave", "ALFA"));
  using platform::text::Date;
  f.add("ACCESOS", data::Row().set("Fecha", Date::fromYmd(2026, 3, 1)).set("Clave", "VIEJO"));
  f.add("ACCESOS", data::Row().set("Fecha", Date::fromYmd(2026, 12, 1)).set("Clave", "NUEVO"));
  f.add("ACCESOS", data::Row().set("Fecha", Date::fromYmd(2026, 6, 1)).set("Clave", "MEDIO"));
  f.add("GASTOS", data::Row().set("NExplota", "   1").set("Concepto", "A"));
  f.add("GASTOS", data::Row().set("NExplota", "   2").set("Concepto", "B"));

  f.s().startUp();
  EXPECT_EQ(f.c("USUARIOS").trimmed("Clave"), "ALFA");
  EXPECT_EQ(f.c("ACCESOS").trimmed("Clave"), "NUEVO");
  EXPECT_EQ(f.s().workspace().selected(), "EXPLOTA");
  for (const auto& c : data::cursorOrder()) {
    Cursor& cur = f.c(c.alias.c_str());
    EXPECT_EQ(cur.order(), cur.table().tagCount() > 0 ? 1 : 0) << c.alias;
    EXPECT_FALSE(cur.hasScope()) << c.alias;
  }

  // a second cursor on a file keeps its own position and scope
  Cursor& g = f.c("GASTOS");
  Cursor& g2 = f.c("GASTOS2");
  g2.setScope(Value::ofChar("   2"));
  g2.goTop();
  EXPECT_EQ(g2.trimmed("Concepto"), "B");
  g.goTop();
  EXPECT_EQ(g.trimmed("Concepto"), "A");
  EXPECT_FALSE(g.hasScope());
  EXPECT_EQ(g2.trimmed("Concepto"), "B");
  EXPECT_EQ(g.keyCount(), 2u);
  EXPECT_EQ(g2.keyCount(), 1u);
}

TEST(StoreStart, AliasesSurviveClosingAndReopening) {
  Folder f;
  f.start();
  platform::db::Alias explota = f.s().alias("EXPLOTA");
  f.s().closeAll();
  EXPECT_THROW(explota->goTop(), platform::db::DbError);
  f.s().ABREFI();
  EXPECT_EQ(explota->text("NExplota"), "   1");
}

TEST(StoreStart, HelpersOfTheShell) {
  EXPECT_EQ(data::versionFromTitle(QStringLiteral("TARNELO - 6.2  (03-01-2022) Año 2022 - Gestión")), "6.2  ");
  EXPECT_EQ(data::versionFromTitle(QStringLiteral("QUINDAR® - 6.2  (03-01-2022) Año 2022 - Gestión")), " 6.2 ");
  EXPECT_EQ(data::versionFromTitle(QStringLiteral("PLEXIRAN - 6.2  (03-01-2022) Año 2022 - Gestión")), " 6.2 ");
  EXPECT_GE(data::raiseOpenFileLimit(170), 170);
}

}  // namespace
