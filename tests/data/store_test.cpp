// Creation, index building, opening and the start-up sequence of the data store.
#include <gtest/gtest.h>

#include <set>

#include "data/reorganise.h"
#include "platform/db/cdx.h"
#include "platform/db/file.h"
#include "platform/db/index_testing.h"
#include "platform/db/table.h"
#include "store_testing.h"

// A second copy of the program that only holds a table file open (shared), whatever its index.
// args: folder, table, ready file, release file.
AGRO_CHILD(store_hold_table_file) {
  try {
    auto dbf = storetest::Dbf::open(platform::findFile(args.at(0), args.at(1) + ".DBF"), storetest::OpenMode::Shared);
    storetest::touch(args.at(2));
    return storetest::waitForFile(args.at(3), 120) ? 0 : 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

// A second copy of the program saving holdings one after another until told to stop.
// args: folder, ready file, stop file.
AGRO_CHILD(store_keep_saving) {
  try {
    storetest::RealClock clock;
    testsupport::ScriptedPrompter prompter;
    testsupport::RecordingSound sound;
    data::Store store(args.at(0), {&prompter, &sound, &clock, nullptr});
    storetest::Cursor& e = store.workspace().open("EXPLOTA", "EXPLOTA");
    for (int i = 0; !storetest::fs::exists(args.at(2)); ++i) {
      char number[8];
      std::snprintf(number, sizeof number, "%4d", 100 + i % 9000);
      e.append(data::Row().set("NExplota", number).set("Nombre", QStringLiteral("OTRO PUESTO %1").arg(i)).values());
      if (i == 20) storetest::touch(args.at(1));
    }
    store.closeAll();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

// A new installation's tables made in a folder, the process ended half-way through its n-th
// write. args: folder, n, "create" (CREAFI) or "index" (INDEXAFI).
AGRO_CHILD(store_make_cut) {
  try {
    storetest::RealClock clock;
    testsupport::ScriptedPrompter prompter;
    testsupport::RecordingSound sound;
    data::Store store(args.at(0), {&prompter, &sound, &clock, nullptr}, storetest::installation());
    platform::db::File::endProcessAtWrite(std::stoull(args.at(1)));
    if (args.at(2) == "create") store.CREAFI();
    else store.INDEXAFI();
    platform::db::File::endProcessAtWrite(0);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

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

// A table missing beside the others lost its rows: the start names it and says to restore the
// backup; it is created empty only on "Sí", its old index set aside, never erased.
TEST(StoreStart, TableFileMissingBesideTheOthersIsCreatedOnlyOnYes) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    Folder f;
    f.start();
    f.add("EXPLOTA", data::Row().set("NExplota", "   2"));
    f.s().closeAll();
    const std::string oldIndex = indextest::readFile(f.file("EXPLOTA.CDX"));
    fs::remove(f.file("EXPLOTA.DBF"));  // its index file stays behind
    f.fakes.prompter.answers = {yes};

    if (!yes) {
      try {
        f.s().startUp();
        ADD_FAILURE() << "started without EXPLOTA";
      } catch (const platform::db::DbError& e) {
        EXPECT_NE(std::string(e.what()).find("EXPLOTA.DBF"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("copia de seguridad"), std::string::npos) << e.what();
      }
      EXPECT_FALSE(fs::exists(f.dir.path() / "EXPLOTA.DBF"));
      EXPECT_EQ(indextest::readFile(f.file("EXPLOTA.CDX")), oldIndex);
    } else {
      const auto report = f.s().startUp();
      EXPECT_EQ(report.created, std::vector<std::string>{"EXPLOTA"});
      EXPECT_EQ(report.indexed, std::vector<std::string>{"EXPLOTA"});
      EXPECT_EQ(indextest::readFile(f.file("EXPLOTA.CDX.ANTERIOR")), oldIndex) << "set aside as it was";
      Cursor& e = f.c("EXPLOTA");
      EXPECT_EQ(e.keyCount(), 1u);  // the seed only
      EXPECT_TRUE(e.seek(QStringLiteral("   1")));
    }
    const auto& shown = f.fakes.prompter.shown;
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, testsupport::Shown::Stop);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Falta la tabla EXPLOTA.DBF"))) << shown[0].text.toStdString();
    EXPECT_NE(shown[0].text.indexOf(QStringLiteral("copia de seguridad")), -1);
    EXPECT_EQ(shown[1].kind, testsupport::Shown::Question);
  }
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

// The seed rows are written once, when a table is made: a start cut anywhere in it leaves every
// table whole with its seed rows (the settings row, CONTROL's flag of a new installation) or not
// there, and the next start finishes the installation as a new one, asking nothing about tables
// that seem lost.
TEST(StoreStart, ANewInstallationCutAnywhereIsFinishedByTheNextStart) {
  auto lone = [](const std::string& folder, testsupport::FakeServices& fakes) {
    data::Store store(folder, fakes.services(), installation());
    data::Store::StartOptions options;
    options.automaticReorganisation = [](data::Store&) { return true; };  // its tables as CREAFI left them
    const data::Store::StartReport report = store.startUp(options);
    store.closeAll();
    return report;
  };
  testsupport::TempDir whole;
  testsupport::FakeServices wholeFakes;
  ASSERT_TRUE(lone(whole.path().string(), wholeFakes).freshInstallation);
  int cut = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    ASSERT_LT(n, 400) << "the creation never got through";
    testsupport::TempDir dir;
    const std::vector<int> rc = testsupport::runChildren("store_make_cut", {{dir.path().string(), std::to_string(n), "create"}});
    ASSERT_TRUE(rc == std::vector<int>{0} || rc == std::vector<int>{137}) << rc.at(0);
    testsupport::FakeServices fakes;
    const data::Store::StartReport report = lone(dir.path().string(), fakes);
    EXPECT_TRUE(report.freshInstallation);
    // The notice of a new installation, and nothing else.
    ASSERT_EQ(fakes.prompter.shown.size(), 1u) << fakes.prompter.shown.front().text.toStdString();
    EXPECT_EQ(fakes.prompter.shown.front().kind, testsupport::Shown::Info);
    for (const data::TableDef& def : data::mainTables())
      EXPECT_EQ(liveRecords(dir.path().string(), def.name), liveRecords(whole.path().string(), def.name)) << def.name;
    for (const auto& e : fs::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().extension(), ".DBF") << e.path().filename();
    if (rc == std::vector<int>{0}) break;
    ++cut;
  }
  EXPECT_GT(cut, 37);
}

// CONCEPTO's first row comes with its index file: cut anywhere while that file is built, the next
// start leaves the table with exactly that row.
TEST(StoreStart, ConceptoSeedRowSurvivesACutWhileItsIndexIsBuilt) {
  Folder f;
  f.start();
  f.s().closeAll();
  const std::vector<std::string> seeded = liveRecords(f.path(), "CONCEPTO");
  ASSERT_EQ(seeded.size(), 1u);
  {
    auto t = Table::open(f.file("CONCEPTO.DBF"), OpenMode::Exclusive);
    t->zap();
    t->close();
  }
  fs::remove(f.file("CONCEPTO.CDX"));
  testsupport::TempDir pristine;
  for (const auto& e : fs::directory_iterator(f.dir.path())) fs::copy_file(e.path(), pristine.path() / e.path().filename());
  for (int n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    ASSERT_LT(n, 200) << "the index was never built";
    for (const auto& e : fs::directory_iterator(f.dir.path())) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(pristine.path())) fs::copy_file(e.path(), f.dir.path() / e.path().filename());
    const std::vector<int> rc = testsupport::runChildren("store_make_cut", {{f.path(), std::to_string(n), "index"}});
    ASSERT_TRUE(rc == std::vector<int>{0} || rc == std::vector<int>{137}) << rc.at(0);
    f.s().startUp();
    EXPECT_EQ(liveRecords(f.path(), "CONCEPTO"), seeded);
    EXPECT_EQ(f.c("CONCEPTO").keyCount(), 1u);
    f.s().closeAll();
    if (rc == std::vector<int>{0}) break;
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

// An index file another xBase program wrote: one tag of raw (unweighted) keys, without this
// program's marks, and not the tags the catalogue gives the table.
void writeForeignIndex(Folder& f, const std::string& table, const std::string& field) {
  using platform::db::Cdx;
  const std::string cdx = f.file(table + ".CDX");
  fs::remove(cdx);
  auto t = Table::open(f.file(table + ".DBF"), OpenMode::Exclusive, false);
  const int i = t->dbf().fieldIndex(field);
  const int width = t->dbf().fields()[static_cast<size_t>(i)].length;
  std::vector<std::pair<std::string, uint32_t>> keys;
  std::string rec;
  for (uint32_t r = 1; r <= t->recordCount(); ++r) {
    t->read(r, rec);
    keys.emplace_back(std::string(t->dbf().rawField(rec, i)), r);
  }
  t->close();
  std::sort(keys.begin(), keys.end());
  platform::db::TagInfo info;
  info.name = field;
  info.keyExpr = field;
  info.keyType = 'C';
  info.keyLength = static_cast<uint16_t>(width);
  auto c = Cdx::create(cdx, OpenMode::Exclusive);
  c->addTag(info, keys);
  c->close();
  std::string bytes = indextest::readFile(cdx);
  for (size_t off = 1024; off + 1024 <= bytes.size(); off += 512)
    if (bytes.compare(off + 480, 7, "SPANISH") == 0) std::fill(bytes.begin() + static_cast<long>(off) + 480,
                                                               bytes.begin() + static_cast<long>(off) + 490, '\0');
  indextest::writeFile(cdx, bytes);
}

void damageBytes(const std::string& path, size_t at, size_t len) {
  std::string bytes = indextest::readFile(path);
  for (size_t i = at; i < at + len && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xEE);
  indextest::writeFile(path, bytes);
}

// Index files are derived data: at start a foreign, damaged or older one is rebuilt from its
// table with one notice naming them, and the start goes on as usual; sound ones are not touched.
TEST(StoreHeal, ForeignDamagedAndOlderIndexFilesAreRebuiltWithANotice) {
  Folder f;
  f.start();
  for (int i = 2; i <= 6; ++i)
    f.add("EXPLOTA", data::Row().set("NExplota", QStringLiteral("   %1").arg(i)).set("Nombre", QStringLiteral("FINCA %1").arg(i)));
  using platform::text::Date;
  for (int d = 1; d <= 5; ++d)
    f.add("ALERTAS", data::Row().set("Usuario", "ANA").set("Fecha", Date::fromYmd(2026, d, 1)).set("Texto", "aviso"));
  f.s().closeAll();
  writeForeignIndex(f, "EXPLOTA", "NExplota");
  damageBytes(f.file("PARCELAS.CDX"), 1024, 512);  // the tag directory
  {
    // ALERTAS.CDX as built before DESCEND() parts were stored inverted
    std::string bytes = indextest::readFile(f.file("ALERTAS.CDX"));
    for (size_t off = 1024; off + 1024 <= bytes.size(); off += 512)
      if (bytes.compare(off + 480, 7, "SPANISH") == 0 && bytes[off + 489] == 'D') bytes[off + 489] = 0;
    indextest::writeFile(f.file("ALERTAS.CDX"), bytes);
  }
  const auto before = indexTimes(f.path());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  const auto report = f.s().startUp();
  EXPECT_EQ(std::set<std::string>(report.indexed.begin(), report.indexed.end()),
            (std::set<std::string>{"EXPLOTA", "PARCELAS", "ALERTAS"}));
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  const auto& notice = f.fakes.prompter.shown[0];
  EXPECT_EQ(notice.kind, testsupport::Shown::Info);
  for (const char* file : {"EXPLOTA.CDX", "PARCELAS.CDX", "ALERTAS.CDX"})
    EXPECT_TRUE(notice.text.contains(QLatin1String(file))) << notice.text.toStdString();
  for (const auto& [name, time] : indexTimes(f.path())) {
    if (name == "EXPLOTA" || name == "PARCELAS" || name == "ALERTAS") continue;
    EXPECT_EQ(before.at(name), time) << name;
  }

  for (const char* alias : {"EXPLOTA", "PARCELAS", "ALERTAS"}) {
    Table& t = f.c(alias).table();
    EXPECT_TRUE(data::Store::indexMatches(t, *data::findTable(alias))) << alias;
    EXPECT_TRUE(indextest::tagsMatchTable(t)) << alias;
  }
  Cursor& e = f.c("EXPLOTA");
  EXPECT_EQ(e.keyCount(), 6u);
  EXPECT_TRUE(e.seek(QStringLiteral("   4")));
  EXPECT_EQ(e.trimmed("Nombre"), "FINCA 4");
  // within one login the newest alert first
  Cursor& a = f.c("ALERTAS");
  a.setOrder(1);
  a.goTop();
  EXPECT_EQ(a.date("Fecha"), Date::fromYmd(2026, 5, 1));

  // the next start finds them sound
  f.fakes.prompter.shown.clear();
  EXPECT_TRUE(f.s().startUp().indexed.empty());
  EXPECT_TRUE(f.fakes.prompter.shown.empty());
}

// With another copy of the program using the table, its index cannot be rebuilt: the start goes
// on, the table opens without its index, and a notice names the file and says when it can be
// rebuilt. Once the other copy has closed, the next start rebuilds it.
TEST(StoreHeal, AnIndexInUseElsewhereIsLeftForLaterWithANotice) {
  Folder f;
  f.start();
  f.s().closeAll();
  damageBytes(f.file("EXPLOTA.CDX"), 1024, 512);
  {
    const std::string ready = f.path() + "/.ready", release = f.path() + "/.release";
    const int pid = testsupport::startChild("store_hold_table_file", {f.path(), "EXPLOTA", ready, release});
    ASSERT_TRUE(waitForFile(ready));
    const auto report = f.s().startUp();
    touch(release);
    EXPECT_EQ(testsupport::waitChild(pid), 0);
    EXPECT_TRUE(report.indexed.empty());
    ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
    const auto& notice = f.fakes.prompter.shown[0];
    EXPECT_EQ(notice.kind, testsupport::Shown::Alert);
    EXPECT_TRUE(notice.text.contains(QLatin1String("EXPLOTA.CDX"))) << notice.text.toStdString();
    EXPECT_TRUE(notice.text.contains(QLatin1String("Reorganizar archivos"))) << notice.text.toStdString();
    Cursor& e = f.c("EXPLOTA");
    EXPECT_EQ(e.table().tagCount(), 0);
    EXPECT_EQ(e.order(), 0);
    e.goTop();
    EXPECT_EQ(e.text("NExplota"), "   1");
    EXPECT_TRUE(indextest::tagsMatchTable(f.c("PARCELAS").table()));
  }
  f.s().closeAll();
  f.fakes.prompter.shown.clear();
  const auto report = f.s().startUp();
  EXPECT_EQ(report.indexed, std::vector<std::string>{"EXPLOTA"});
  EXPECT_TRUE(indextest::tagsMatchTable(f.c("EXPLOTA").table()));
}

// Starting while another copy saves one holding after another: the index is read under its read
// lock, so no start ever takes a write in progress for damage.
TEST(StoreHeal, AStartBesideAnotherCopysWritesRebuildsNothing) {
  Folder f;
  f.start();
  f.s().closeAll();
  const std::string ready = f.path() + "/.ready", stop = f.path() + "/.stop";
  const int pid = testsupport::startChild("store_keep_saving", {f.path(), ready, stop});
  ASSERT_TRUE(waitForFile(ready));
  for (int i = 0; i < 15; ++i) {
    const auto report = f.s().startUp();
    EXPECT_TRUE(report.indexed.empty());
    f.s().closeAll();
  }
  touch(stop);
  EXPECT_EQ(testsupport::waitChild(pid), 0);
  EXPECT_TRUE(f.fakes.prompter.shown.empty()) << f.fakes.prompter.lastText().toStdString();
  f.s().startUp();
  EXPECT_GT(f.c("EXPLOTA").keyCount(), 20u);
  EXPECT_TRUE(indextest::tagsMatchTable(f.c("EXPLOTA").table()));
}

// A damaged table file is not derived data: the start stops with a message that names the file
// and says what to do, written to stderr as well.
TEST(StoreHeal, ADamagedTableFileStopsTheStartSayingWhatToDo) {
  Folder f;
  f.start();
  f.s().closeAll();
  damageBytes(f.file("PARCELAS.DBF"), 32 + 11, 1);  // the type of the first field
  testing::internal::CaptureStderr();
  std::string message;
  try {
    f.s().startUp();
    ADD_FAILURE() << "started";
  } catch (const platform::db::DbError& e) {
    message = e.what();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("PARCELAS.DBF"), std::string::npos) << message;
  EXPECT_NE(message.find("copia de seguridad"), std::string::npos) << message;
  EXPECT_NE(err.find(message), std::string::npos) << err;
}

// The reorganisation reports a failed run and returns; reopening the tables afterwards never
// throws either, whatever it meets.
TEST(StoreHeal, AFailedReorganisationReportsAndReturns) {
  Folder f;
  f.start();
  f.s().closeAll();
  damageBytes(f.file("PARCELAS.DBF"), 32 + 11, 1);
  bool done = true;
  EXPECT_NO_THROW(done = data::INDEXAYA(f.s()));
  EXPECT_FALSE(done);
  ASSERT_FALSE(f.fakes.prompter.shown.empty());
  bool named = false;
  for (const auto& shown : f.fakes.prompter.shown) named = named || shown.text.contains(QLatin1String("PARCELAS.DBF"));
  EXPECT_TRUE(named);
  EXPECT_TRUE(f.s().workspace().isOpen("EXPLOTA"));
}

TEST(StoreStart, HelpersOfTheShell) {
  EXPECT_EQ(data::versionFromTitle(QStringLiteral("TARNELO - 6.2  (03-01-2022) Año 2022 - Gestión")), "6.2  ");
  EXPECT_EQ(data::versionFromTitle(QStringLiteral("QUINDAR® - 6.2  (03-01-2022) Año 2022 - Gestión")), " 6.2 ");
  EXPECT_EQ(data::versionFromTitle(QStringLiteral("PLEXIRAN - 6.2  (03-01-2022) Año 2022 - Gestión")), " 6.2 ");
  EXPECT_GE(data::raiseOpenFileLimit(170), 170);
}

// FITOSA of an older layout, without the field a tag of today's index uses, with its index file
// gone or of today's layout: the start does not stop. The table opens without its index, the
// start says so and offers the reorganisation; declined, it asks again at the next start;
// accepted, the table takes the current layout with its rows and its index.
TEST(StartUp, AnOlderLayoutLackingATagsFieldOpensWithoutItsIndexAndIsOfferedTheReorganisation) {
  for (const bool keepIndex : {false, true}) {
    SCOPED_TRACE(keepIndex ? "today's index file, announced" : "no index file");
    Folder f;
    f.start();
    f.s().closeAll();
    const data::TableDef& def = *data::findTable("FITOSA");
    std::vector<platform::db::FieldSpec> older;
    for (const auto& field : def.fields)
      if (field.name != "Formulado") older.push_back(field);
    fs::remove(f.file("FITOSA.DBF"));
    if (!keepIndex) fs::remove(f.file("FITOSA.CDX"));
    {
      auto old = Dbf::create(f.path() + "/FITOSA.DBF", older, def.codePage, keepIndex);
      std::string rec = old->blankRecord();
      old->putField(rec, old->fieldIndex("Registro"), Value::ofChar("ES-00123"));
      old->putField(rec, old->fieldIndex("Nombre"), Value::ofChar("COBRE 50"));
      old->appendRecord(rec);
      old->close();
    }

    f.fakes.prompter.answers = {false};
    data::Store::StartReport report;
    ASSERT_NO_THROW(report = f.s().startUp());
    EXPECT_EQ(report.outdated, std::vector<std::string>{"FITOSA"});
    Cursor& fito = f.c("FITOSA");
    EXPECT_EQ(fito.table().index(), nullptr);
    fito.goTop();
    EXPECT_EQ(fito.trimmed("Nombre"), "COBRE 50");
    const QString offer = f.fakes.prompter.lastText();
    EXPECT_TRUE(offer.contains(QStringLiteral("FITOSA.DBF"))) << offer.toStdString();
    EXPECT_TRUE(offer.endsWith(QStringLiteral("¿Quiere reorganizar los archivos ahora?"))) << offer.toStdString();
    EXPECT_TRUE(f.c("EXPLOTA").table().index());  // the other tables as always

    f.fakes.prompter.shown.clear();
    f.fakes.prompter.answers = {true};
    ASSERT_NO_THROW(report = f.s().startUp());
    EXPECT_TRUE(report.outdated.empty());
    Cursor& now = f.c("FITOSA");
    ASSERT_TRUE(now.table().index());
    EXPECT_TRUE(data::Store::indexMatches(now.table(), def));
    EXPECT_EQ(now.table().dbf().fields().size(), def.fields.size());
    now.setOrder(1);
    now.goTop();
    EXPECT_EQ(now.trimmed("Nombre"), "COBRE 50");
    EXPECT_EQ(now.trimmed("Formulado"), "");
    f.fakes.prompter.shown.clear();
    EXPECT_TRUE(f.s().startUp().outdated.empty());
    for (const auto& m : f.fakes.prompter.shown) EXPECT_FALSE(m.text.contains(QStringLiteral("reorganizar"))) << m.text.toStdString();
  }
}

}  // namespace

// A header that counts fewer records than the file holds (a count lost in a crash): the start
// counts every whole record, rebuilds the index with a notice and reports a record cut short.
TEST(StoreHeal, AShortHeaderCountIsCaughtAndEveryWholeRecordKept) {
  Folder f;
  f.start();
  for (int i = 2; i <= 6; ++i) f.add("EXPLOTA", data::Row().set("NExplota", QStringLiteral("   %1").arg(i)));
  f.s().closeAll();
  {
    std::string bytes = indextest::readFile(f.file("EXPLOTA.DBF"));
    bytes[4] = 3, bytes[5] = bytes[6] = bytes[7] = 0;  // counts 3 of 6
    indextest::writeFile(f.file("EXPLOTA.DBF"), bytes);
    std::string gastos = indextest::readFile(f.file("GASTOS.DBF"));  // an append cut short
    if (!gastos.empty() && gastos.back() == '\x1A') gastos.pop_back();
    indextest::writeFile(f.file("GASTOS.DBF"), gastos + "  1 A MEDI");
  }
  f.s().startUp();
  ASSERT_EQ(fileRecords(f.path(), "EXPLOTA"), 6u);
  Cursor& e = f.c("EXPLOTA");
  EXPECT_EQ(e.keyCount(), 6u);
  EXPECT_TRUE(e.seek(QStringLiteral("   6")));
  EXPECT_TRUE(indextest::tagsMatchTable(e.table()));
  QString said;
  for (const auto& s : f.fakes.prompter.shown) said += s.text + QStringLiteral("\n");
  EXPECT_NE(said.indexOf(QStringLiteral("EXPLOTA.DBF: su cabecera cuenta 3 registros y el fichero guarda 6")), -1)
      << said.toStdString();
  EXPECT_NE(said.indexOf(QStringLiteral("GASTOS.DBF: tras su último registro quedan 10 bytes")), -1) << said.toStdString();

  // The reorganisation, too, keeps whole records a lost count left out.
  f.s().closeAll();
  {
    std::string bytes = indextest::readFile(f.file("EXPLOTA.DBF"));
    bytes[4] = 2;
    indextest::writeFile(f.file("EXPLOTA.DBF"), bytes);
  }
  ASSERT_TRUE(data::INDEXAYA(f.s()));
  EXPECT_EQ(f.c("EXPLOTA").keyCount(), 6u);
}

// An index file of the program's own making that belongs to another folder (copied over with a
// backup of one table) opens and looks sound: its contents give it away.
TEST(StoreHeal, AnIndexFromAnotherFolderIsCaughtByItsContents) {
  Folder other;
  other.start();
  other.s().closeAll();
  Folder f;
  f.start();
  for (int i = 2; i <= 41; ++i) f.add("EXPLOTA", data::Row().set("NExplota", QStringLiteral("%1").arg(i, 4)));
  for (int i = 1; i <= 40; ++i) f.add("GASTOS", data::Row().set("NExplota", "   1").set("Concepto", QStringLiteral("G%1").arg(i)));
  f.s().closeAll();
  for (const char* name : {"EXPLOTA.CDX", "GASTOS.CDX"})
    fs::copy_file(other.file(name), f.file(name), fs::copy_options::overwrite_existing);

  f.s().startUp();
  ASSERT_FALSE(f.fakes.prompter.shown.empty());
  const QString& notice = f.fakes.prompter.shown[0].text;
  EXPECT_NE(notice.indexOf(QStringLiteral("EXPLOTA.CDX")), -1) << notice.toStdString();
  EXPECT_NE(notice.indexOf(QStringLiteral("GASTOS.CDX")), -1) << notice.toStdString();
  EXPECT_EQ(f.c("EXPLOTA").keyCount(), 41u);
  EXPECT_EQ(f.c("GASTOS").keyCount(), 40u);
  EXPECT_TRUE(indextest::tagsMatchTable(f.c("GASTOS").table()));
}

// A layout other than the catalogue's is named at start, field and widths; a field of a kind the
// program does not keep stops the start saying which, not calling the file damaged.
TEST(StoreHeal, ATableOfAnotherLayoutIsNamedAtStart) {
  Folder f;
  f.start();
  f.s().closeAll();
  {
    std::vector<platform::db::FieldSpec> fields = data::findTable("EXPLOTA")->fields;
    fields[1].length = 60;
    fs::remove(f.file("EXPLOTA.DBF"));
    fs::remove(f.file("EXPLOTA.CDX"));
    auto t = Table::create((f.dir.path() / "EXPLOTA.DBF").string(), fields);
    t->close();
  }
  f.s().startUp();
  QString said;
  for (const auto& s : f.fakes.prompter.shown) said += s.text + QStringLiteral("\n");
  EXPECT_NE(said.indexOf(QStringLiteral("EXPLOTA.DBF: el campo 2, Nombre, mide 60 y el programa espera 70.")), -1)
      << said.toStdString();
  f.s().closeAll();

  // AGENDA's second field marked as a memo, as another program may have left it
  {
    std::string bytes = indextest::readFile(f.file("AGENDA.DBF"));
    bytes[32 + 32 + 11] = 'M';
    indextest::writeFile(f.file("AGENDA.DBF"), bytes);
  }
  try {
    f.s().startUp();
    ADD_FAILURE() << "started with a memo field";
  } catch (const platform::db::DbError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("AGENDA.DBF"), std::string::npos) << what;
    EXPECT_NE(what.find("de tipo M (memo)"), std::string::npos) << what;
    EXPECT_EQ(what.find("dañad"), std::string::npos) << what;
  }
}

// Bytes flipped in an index's pages while the table was closed cleanly: the start after a clean
// end trusts the index (the start after an unclean end is what checks it through), but a read
// that meets damage in its pages reports it and leaves the table in doubt, so every start ends
// and the next one rebuilds that index with the notice naming GASTOS.CDX.
TEST(StoreHeal, DamageMetInUseIsRebuiltByTheNextStart) {
  Folder base;
  base.start();
  for (int i = 1; i <= 400; ++i)
    base.add("GASTOS", data::Row().set("NExplota", "   1").set("Concepto", QStringLiteral("GASTO %1").arg(i * 7919 % 1000)).set("Importe", i * 1.0));
  base.s().closeAll();
  const std::string pristine = indextest::readFile(base.file("GASTOS.CDX"));
  int met = 0;
  for (size_t page = 2; page < pristine.size() / 512; page += 3) {
    for (const size_t at : {size_t{24}, size_t{500}}) {
      SCOPED_TRACE(std::to_string(page) + " " + std::to_string(at));
      Folder f;
      for (const auto& e : fs::directory_iterator(base.dir.path()))
        fs::copy_file(e.path(), f.dir.path() / e.path().filename(), fs::copy_options::overwrite_existing);
      std::string bytes = pristine;
      for (size_t i = page * 512 + at; i < page * 512 + at + 8; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
      indextest::writeFile(f.file("GASTOS.CDX"), bytes);
      f.s().startUp();
      bool damage = false;
      try {
        Cursor& g = f.c("GASTOS");
        for (int tag = 1; tag <= g.table().tagCount(); ++tag) {
          g.setOrder(tag);
          for (g.goTop(); !g.eof(); g.skip()) {
          }
        }
      } catch (const platform::db::DbError& e) {
        EXPECT_EQ(e.kind(), platform::db::DbError::Kind::Damaged) << e.what();
        damage = true;
      }
      f.s().closeAll();
      f.fakes.prompter.shown.clear();
      f.s().startUp();
      if (!damage) continue;
      ++met;
      bool said = false;
      for (const auto& s : f.fakes.prompter.shown) said = said || s.text.contains(QStringLiteral("GASTOS.CDX"));
      EXPECT_TRUE(said);
      EXPECT_TRUE(indextest::tagsMatchTable(f.c("GASTOS").table()));
      EXPECT_EQ(f.c("GASTOS").keyCount(), 400u);
    }
  }
  EXPECT_GT(met, 0);
}
