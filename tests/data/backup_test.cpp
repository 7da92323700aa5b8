// Backups and their restore: archive names and lists, the round trip of a real folder, hostile
// archives, failures and crashes at every step of a restore, and the data wipe.
#include "data/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <map>

#include "data/reorganise.h"
#include "platform/db/table.h"
#include "store_testing.h"

namespace {

using namespace storetest;
using data::RestoreStep;
using data::Row;
using platform::db::DbError;
using platform::db::Table;
using platform::text::Date;

using Snapshot = std::map<std::string, std::vector<std::string>>;

// Maps each main table's name to the live rows liveRecords reads from its file in `folder`. Two
// snapshots are equal only when every main table holds the same live rows, and since they are read
// from disk no cursor has to be open.
Snapshot snapshot(const std::string& folder) {
  Snapshot out;
  for (const auto& t : data::mainTables()) out[t.name] = liveRecords(folder, t.name);
  return out;
}

// Converts a filesystem path into the QString that the data and zip calls take, through its narrow
// string form.
QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Reads a file whole, in binary mode. A missing or unreadable file gives an empty string rather
// than an error, because the stream simply fails.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Replaces the file's contents with `bytes` in binary mode, creating the file if it is absent. The
// temporary stream closes, and so flushes, at the end of the statement.
void writeAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A folder with rows of its own in several tables, a notes file and a document.
void populate(Folder& f) {
  // Two farms with padded numbers. The second, "   2", is the one whose own rows and notes file
  // the later checks follow.
  for (const char* n : {"   2", "   3"}) f.add("EXPLOTA", Row().set("NExplota", n).set("Nombre", n));
  // Twenty CUADER1 rows with dates spread by i % 12 over months and by i % 28 over days, so the
  // index holds varied keys.
  for (int i = 1; i <= 20; ++i)
    f.add(
        "CUADER1",
        Row().set("CAMPANA", "2026").set("NExplota", "   2").set("Fecha", Date::fromYmd(2026, 1 + i % 12, 1 + i % 28)));
  // Leaves a row marked deleted in CUADER1. A reorganisation later drops it, which the crash test
  // counts through fileRecords.
  f.erase("CUADER1", 4);
  f.add("OPERADOR", Row().set("Codigo", "101").set("Nif", "B1"));
  // CONCEPTO and ALMACEN each get one row under "9999" and one under farm "   2". After a wipe
  // only the "9999" row may remain, as expectWiped checks.
  f.add("CONCEPTO", Row().set("NExplota", "9999").set("NCodigo", "01").set("NConcepto", "01").set("Concepto", "COMUN"));
  f.add("CONCEPTO",
        Row().set("NExplota", "   2").set("NCodigo", "02").set("NConcepto", "01").set("Concepto", "PROPIO"));
  f.add("ALMACEN", Row().set("NExplota", "9999").set("NCodigo", "01"));
  f.add("ALMACEN", Row().set("NExplota", "   2").set("NCodigo", "02"));
  // ALERTAS and ACCESOS rows that a whole wipe must leave empty.
  f.add("ALERTAS", Row().set("Texto", "AVISO").set("Fecha", Date::fromYmd(2099, 1, 1)));
  f.add("ACCESOS", Row().set("Fecha", Date::fromYmd(2099, 1, 1)).set("Inicio", "10:00:00"));
  // Files that are not tables: a farm's notes file (.DBI), a document (.rtf) and a .rcc file that
  // backups leave out. Tests use them to tell what an archive holds and what a restore must not
  // touch.
  writeAll(fs::path(f.path()) / "   2.DBI", "notas de la explotación 2");
  writeAll(fs::path(f.path()) / "Contrato.rtf", "{\\rtf1 contrato}");
  writeAll(fs::path(f.path()) / "TARNELO.rcc", "biblioteca de recursos");
  // Closes every table and reopens them, so that the snapshots and archives taken next read files
  // that the cursors have let go of once.
  f.s().closeAll();
  f.s().ABREFI();
}

// Changes to undo: rows added and removed, the document rewritten.
void change(Folder& f) {
  // One of each kind of change a restore must undo: rows added to EXPLOTA and PATRON, a CUADER1
  // row erased, and both the document and the notes file rewritten.
  f.add("EXPLOTA", Row().set("NExplota", "   9").set("Nombre", "NUEVA"));
  f.erase("CUADER1", 7);
  f.add("PATRON", Row().set("Nombre", "OTRA"));
  writeAll(fs::path(f.path()) / "Contrato.rtf", "{\\rtf1 cambiado}");
  writeAll(fs::path(f.path()) / "   2.DBI", "otras notas");
}

// Builds the file list for makeArchive. A manual archive stores each file under the name
// storedWithFolders gives it, and an automatic one under its bare name. The round-trip test tells
// the two apart by a '/' in the first entry's name.
std::vector<platform::zip::File> filesOf(const std::string& folder, bool manual) {
  std::vector<platform::zip::File> files;
  // With manual false, GETFILESTOZIP leaves documents out, as the listing test shows, so an
  // automatic archive has no .rtf.
  for (const data::FileRow& r : data::GETFILESTOZIP(QString::fromStdString(folder), manual))
    files.push_back({r.path, manual ? data::storedWithFolders(r.path) : r.name});
  return files;
}

// Every table holds `want`'s rows, every index agrees with its table, every cursor is open.
void expectTables(Folder& f, const Snapshot& want) {
  // Compares the live rows of every main table. It also requires the restore's work folder to be
  // gone, as it must be after a finished, failed or discarded restore.
  EXPECT_EQ(snapshot(f.path()), want);
  EXPECT_FALSE(fs::exists(data::restoreWorkFolder(f.path())));
  // Only tables with an index are checked. Their tag count must match the definition, and
  // checkIndex must return an empty string, meaning the index agrees with the table.
  for (const auto& def : data::mainTables()) {
    if (!def.hasIndex) continue;
    Cursor& c = f.c(def.name.c_str());
    EXPECT_EQ(c.table().tagCount(), static_cast<int>(def.tags.size())) << def.name;
    EXPECT_EQ(c.table().checkIndex(), "") << def.name;
  }
  // Every cursor of cursorOrder must be open again, so a restore, refusal or wipe leaves the store
  // ready to use.
  for (const auto& c : data::cursorOrder()) EXPECT_TRUE(f.s().workspace().isOpen(c.alias)) << c.alias;
}

// Archive names and path rules, checked against one fixed day, 31 January 2024, so every expected
// name is known in advance.
TEST(Backup, NamesAndTargets) {
  const QDate day(2024, 1, 31);
  // A manual name is the base, a dash and the yyyymmdd date, then ".ZIP". An automatic base puts
  // the date straight after the base and then the letter passed in ('S' or 'E'), with no
  // extension.
  EXPECT_EQ(data::manualArchiveName("TARNELO", day), "TARNELO-20240131.ZIP");
  EXPECT_EQ(data::automaticArchiveBase("QUINDAR", day, 'S') + ".zip", "QUINDAR20240131S.zip");
  EXPECT_EQ(data::automaticArchiveBase("PLEXIRAN", day, 'E'), "PLEXIRAN20240131E");
  // With no earlier archive, the offer is a bare name.
  EXPECT_EQ(data::defaultManualTarget("", "TARNELO", day), "TARNELO-20240131.ZIP");
  // The next offer keeps the folder of the last archive, and a bare name (the program folder) bare.
  for (const auto& [last, offered] : std::vector<std::pair<QString, QString>>{
           {"/copias/TARNELO-20231201.ZIP  ", "/copias/TARNELO-20240131.ZIP"},
           {"TARNELO-20231201.ZIP", "TARNELO-20240131.ZIP"},
           {"mi copia.zip", "TARNELO-20240131.ZIP"},
           {"C:\\COPIAS\\TARNELO-20231201.ZIP", "C:\\COPIAS\\TARNELO-20240131.ZIP"},
           {"copias/TARNELO-20231201.ZIP", "copias/TARNELO-20240131.ZIP"}})
    EXPECT_EQ(data::defaultManualTarget(last, "TARNELO", day), offered) << last.toStdString();
  // 100 characters is the longest path accepted. An empty string means accepted, and the refusal
  // at 101 states that length.
  EXPECT_EQ(data::pathTooLong(QString(100, 'a')), "");
  EXPECT_TRUE(data::pathTooLong(QString(101, 'a')).contains("101"));

  // Each case is a file name and whether backupFileName accepts it, first for an archive with
  // documents and then for one without.
  struct Case {
    const char* name;
    bool withDocuments, withoutDocuments;
  };
  // Only tables, notes and documents: nothing the engine keeps beside a table, whatever its name.
  for (const Case& c :
       {Case{"EXPLOTA.DBF", true, true}, Case{"   1.dbi", true, true}, Case{"a.DbT", false, false},
        Case{"EXPLOTA.DBF.TMP", false, false}, Case{"EXPLOTA.dbf-marca", false, false}, Case{"x.rtf", true, false},
        Case{"X.RTF", true, false}, Case{"x.cdx", false, false}, Case{"TARNELO", false, false},
        Case{".DBF", false, false}, Case{"rtf", false, false}, Case{"A.DBF\nF\t1", false, false},
        Case{"A\tB.DBF", false, false}, Case{"A\rB.DBF", false, false}, Case{"a/B.DBF", false, false},
        Case{"a\\B.DBF", false, false}}) {
    // Extensions match whatever their case. A bare extension, a name with a control character or a
    // folder separator, and anything the engine keeps beside a table are all refused.
    EXPECT_EQ(data::backupFileName(c.name, true), c.withDocuments) << c.name;
    EXPECT_EQ(data::backupFileName(c.name, false), c.withoutDocuments) << c.name;
  }
  // flatName keeps only what follows the last '/' or '\\'. So "../" and a leading '/' vanish, and
  // a folder entry such as "d/" flattens to an empty name.
  for (auto [stored, flat] : std::vector<std::pair<QString, QString>>{{"a/b/X.DBF", "X.DBF"},
                                                                      {"a\\..\\..\\x.rtf", "x.rtf"},
                                                                      {"../x.DBF", "x.DBF"},
                                                                      {"/x.DBF", "x.DBF"},
                                                                      {"d/", ""}})
    EXPECT_EQ(data::flatName(stored), flat) << stored.toStdString();
}

// A folder holding two tables, an index (.CDX), a notes file, a document, an unlisted .txt and a
// subfolder named like a table with a table inside it.
TEST(Backup, ListsTablesThenDocumentsOfTheFolderOnly) {
  testsupport::TempDir dir;
  for (const char* n : {"B.DBF", "a.rtf", "A.DBF", "B.CDX", "   1.DBI", "nota.txt"}) writeAll(dir.path() / n, "x");
  // Neither the subfolder nor the table inside it may be listed: only files directly in the folder
  // count.
  fs::create_directories(dir.path() / "sub.dbf");
  writeAll(dir.path() / "sub.dbf" / "C.DBF", "x");
  QStringList names;
  // By default documents are listed too. The expected order is the notes file, the tables by name,
  // then the document; the .CDX and the .txt are absent.
  for (const auto& r : data::GETFILESTOZIP(q(dir.path()))) names << r.name;
  EXPECT_EQ(names, QStringList({"   1.DBI", "A.DBF", "B.DBF", "a.rtf"}));
  names.clear();
  // Without documents, only the .rtf drops out of the same list.
  for (const auto& r : data::GETFILESTOZIP(q(dir.path()), false)) names << r.name;
  EXPECT_EQ(names, QStringList({"   1.DBI", "A.DBF", "B.DBF"}));
}

// Runs once for a manual and once for an automatic archive, each time on a freshly populated
// folder.
TEST(Backup, RoundTripOfManualAndAutomaticArchives) {
  for (bool manual : {true, false}) {
    SCOPED_TRACE(manual ? "manual" : "automatic");
    Folder f;
    f.start();
    populate(f);
    const Snapshot before = snapshot(f.path());
    testsupport::TempDir out;
    const QString archive = q(out.path() / (manual ? "TARNELO-20240131.ZIP" : "TARNELO20240131E.zip"));
    // Tables are closed while the archive is written and reopened afterwards. The progress
    // callback must fire exactly once per listed file.
    f.s().closeAll();
    int calls = 0;
    ASSERT_TRUE(data::makeArchive(filesOf(f.path(), manual), archive, [&](int, int) { ++calls; }));
    f.s().ABREFI();
    EXPECT_EQ(calls, static_cast<int>(filesOf(f.path(), manual).size()));

    std::vector<platform::zip::Entry> entries;
    ASSERT_TRUE(platform::zip::list(archive, entries));
    // Manual archives keep folder paths in their entry names and automatic ones keep bare names;
    // the first entry's name shows which kind this is.
    const bool storedFolders = entries.front().name.contains('/');
    EXPECT_EQ(storedFolders, manual);

    change(f);
    // Guards against change() leaving the snapshot as it was, which would make the restore check
    // prove nothing.
    ASSERT_NE(snapshot(f.path()), before);
    // The restore runs on the open store. `skipped` lists the entries it refused; there are none
    // here, since the archive came from this same folder.
    const data::RestoreOutcome r = data::restoreArchive(f.s(), archive);
    ASSERT_TRUE(r.done) << r.error.toStdString();
    EXPECT_TRUE(r.skipped.isEmpty());
    // INDEXAYA rebuilds the indexes after the restore, and expectTables then requires every index
    // to agree with its table.
    EXPECT_TRUE(data::INDEXAYA(f.s()));
    expectTables(f, before);
    EXPECT_EQ(readAll(fs::path(f.path()) / "   2.DBI"), "notas de la explotación 2");
    // An automatic archive holds no documents: they stay as they are.
    EXPECT_EQ(readAll(fs::path(f.path()) / "Contrato.rtf"), manual ? "{\\rtf1 contrato}" : "{\\rtf1 cambiado}");
  }
}

// An earlier archive already sits at the target, and the new archive cannot be made. The earlier
// bytes must survive, and no failure may be reported as success.
TEST(Backup, AFailedArchiveIsNeverClaimedAndKeepsTheEarlierOne) {
  Folder f;
  f.start();
  testsupport::TempDir out;
  const QString archive = q(out.path() / "TARNELO-20240131.ZIP");
  writeAll(out.path() / "TARNELO-20240131.ZIP", "la copia de antes");
  auto files = filesOf(f.path(), true);
  // Adds a file that does not exist, so compression itself fails: `compressed` is false and the
  // earlier archive is left untouched.
  files.push_back({q(fs::path(f.path()) / "BORRADO.DBF"), "BORRADO.DBF"});  // gone meanwhile
  const data::ArchiveResult failed = data::makeArchive(files, archive);
  EXPECT_FALSE(failed);
  EXPECT_FALSE(failed.compressed);
  EXPECT_EQ(readAll(out.path() / "TARNELO-20240131.ZIP"), "la copia de antes");
  // Here the files do compress, but the target's folder does not exist. The failure therefore
  // comes after compression (`compressed` is true), and the error names the missing folder.
  const data::ArchiveResult uncopied =
      data::makeArchive(filesOf(f.path(), false), q(out.path() / "no-existe" / "x.zip"));
  EXPECT_FALSE(uncopied);
  EXPECT_TRUE(uncopied.compressed);
  EXPECT_TRUE(uncopied.error.contains("no-existe"));
  // Neither failure leaves a partial or temporary file beside the target.
  EXPECT_EQ(QDir(q(out.path())).entryList(QDir::Files), QStringList{"TARNELO-20240131.ZIP"});
}

// ---- hostile archives -----------------------------------------------------------------------

struct Item {
  // The entry name exactly as stored, hostile or not.
  std::string name;
  std::string data;
  // When set, makeZip marks the entry as a Unix symbolic link whose target text is `data`.
  bool link = false;
};

// Builds a ZIP with libzip, storing entries uncompressed by default. The buffers are passed with
// freep 0 and are read at zip_close, so `items` must outlive that call.
void makeZip(const fs::path& path, const std::vector<Item>& items, zip_int32_t method = ZIP_CM_STORE) {
  int err = 0;
  // ZIP_TRUNCATE replaces any archive already at the path.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const Item& it : items) {
    zip_source_t* src = zip_source_buffer(za, it.data.data(), it.data.size(), 0);
    const zip_int64_t i = zip_file_add(za, it.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(i, 0) << it.name;
    // Compression is set per entry, so a caller can deflate entries in order to damage compressed
    // bytes.
    zip_set_file_compression(za, static_cast<zip_uint64_t>(i), method, 0);
    if (it.link)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
  }
  // zip_close is where the archive is actually written; a non-zero result means no valid file was
  // made.
  ASSERT_EQ(zip_close(za), 0);
}

// The automatic-style content of a folder, as items.
std::vector<Item> tablesOf(const std::string& folder) {
  // Items named by bare file name and holding each file's bytes, as an automatic archive would
  // hold them. Tests add hostile entries to this list or damage it.
  std::vector<Item> items;
  for (const auto& r : data::GETFILESTOZIP(QString::fromStdString(folder), false))
    items.push_back({r.name.toStdString(), readAll(r.path.toStdString())});
  return items;
}

// The program folder sits two levels deep, so an entry that climbs with "../" or starts at "/"
// would land somewhere the test can scan.
TEST(Restore, WritesOnlyTablesAndDocumentsIntoTheFolder) {
  testsupport::TempDir root;
  const fs::path prog = root.path() / "a" / "b" / "prog";
  fs::create_directories(prog);
  Folder src;
  src.start();
  populate(src);
  src.s().closeAll();
  // Hostile entries: a climbing path, a rooted path, a backslash path, the program's own name, an
  // index, a symlink to a system file, a folder entry and "..".
  std::vector<Item> items = tablesOf(src.path());
  const std::string table = readAll(fs::path(src.path()) / "PATRON.DBF");
  items.push_back({"../FUERA.DBF", table});
  items.push_back({"/RAIZ.DBF", table});
  items.push_back({"a\\..\\..\\NOTA.rtf", "{\\rtf1 nota}"});
  items.push_back({"TARNELO", "programa"});
  items.push_back({"x.cdx", "indice"});
  items.push_back({"ENLACE.DBI", "/etc/passwd", true});
  items.push_back({"carpeta/", ""});
  items.push_back({"..", "x"});
  makeZip(root.path() / "hostil.zip", items);

  // The program folder starts as a copy of a started folder, and a store opened over it restores
  // the hostile archive.
  for (const auto& e : fs::directory_iterator(startedFolder())) fs::copy_file(e.path(), prog / e.path().filename());
  testsupport::FakeServices fakes;
  data::Store store(prog.string(), fakes.services(), installation());
  store.ABREFI();
  const data::RestoreOutcome r = data::restoreArchive(store, q(root.path() / "hostil.zip"));
  ASSERT_TRUE(r.done) << r.error.toStdString();
  // Entries with refused flat names are skipped and reported in archive order. Climbing, rooted
  // and backslash names are flattened and restored, not refused.
  EXPECT_EQ(r.skipped, QStringList({"TARNELO", "x.cdx", "ENLACE.DBI", "carpeta/", ".."}));
  ASSERT_TRUE(data::INDEXAYA(store));
  store.closeAll();

  // Any regular file under the root other than the program folder's own files and the archive
  // itself would mean an entry escaped the folder.
  std::vector<std::string> outside;
  for (const auto& e : fs::recursive_directory_iterator(root.path()))
    if (e.path().parent_path() != prog && e.path() != prog && e.path() != root.path() / "hostil.zip" &&
        !e.is_directory())
      outside.push_back(e.path().string());
  EXPECT_EQ(outside, std::vector<std::string>{});
  for (const char* n : {"FUERA.DBF", "RAIZ.DBF", "NOTA.rtf"}) EXPECT_TRUE(fs::exists(prog / n)) << n;
  // symlink_status is used so that a dangling link still counts as existing.
  for (const char* n : {"TARNELO", "x.cdx", "ENLACE.DBI"}) EXPECT_FALSE(fs::exists(fs::symlink_status(prog / n))) << n;
  // The main tables must end up exactly as the source folder holds them.
  EXPECT_EQ(snapshot(prog.string()), snapshot(src.path()));
}

// Patches the central directory's claimed size of the first entry.
void claimSize(const fs::path& path, uint32_t size) {
  // Finds the first central directory header by its signature. Offset 24 in that header is the
  // entry's uncompressed size, which is written little-endian, one byte at a time.
  std::string bytes = readAll(path);
  const size_t at = bytes.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(at, std::string::npos);
  for (int i = 0; i < 4; ++i) bytes[at + 24 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
  writeAll(path, bytes);
}

// Each case makes a bad archive from a started folder's tables. Every refusal must leave the
// populated folder, its document and its .rcc file as they were, with a cause that the message
// states in Spanish.
TEST(Restore, RefusedArchivesChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& zip, std::vector<Item> items)> make;
    const char* says;
    // -1 keeps the real free-space lookup; any other value is what hooks.freeSpace reports.
    int64_t freeBytes = -1;
  };
  const std::vector<Case> cases = {
      {"duplicate",
       [](const fs::path& z, std::vector<Item> it) {
         // A second entry whose flat name, explota.dbf, differs from another table's name only in
         // case, carrying the first item's bytes. The refusal speaks of two files with the same
         // name.
         it.push_back({"copia/explota.dbf", it.front().data});
         makeZip(z, it);
       },
       "dos ficheros con el nombre"},
      {"nothing usable",
       [](const fs::path& z, std::vector<Item>) {
         // Only refused names, so the restore would have nothing to use.
         makeZip(z, {{"TARNELO", "x"}, {"x.cdx", "y"}});
       },
       "ninguna tabla"},
      {"2 GB claimed, 1 GB free",
       [](const fs::path& z, std::vector<Item> it) {
         makeZip(z, it);
         // With 1 GB free, the claimed 2 GB does not fit, so the space check refuses the archive
         // before anything is extracted.
         claimSize(z, 0x80000000u);
       },
       "espacio suficiente", int64_t(1) << 30},
      {"2 GB claimed, less held",
       [](const fs::path& z, std::vector<Item> it) {
         // With 1 TB free the space check passes, and the entry's real data, far smaller than the
         // size claimed, marks the archive as damaged.
         makeZip(z, it);
         claimSize(z, 0x80000000u);
       },
       "dañado", int64_t(1) << 40},
      {"truncated",
       [](const fs::path& z, std::vector<Item> it) {
         // Keeping the first half of the file cuts off the central directory, so the file no
         // longer reads as a ZIP.
         makeZip(z, it);
         const std::string b = readAll(z);
         writeAll(z, b.substr(0, b.size() / 2));
       },
       "no es un archivo ZIP"},
      {"CRC",
       [](const fs::path& z, std::vector<Item> it) {
         // Extra bytes give the last entry data worth damaging. Since entries are stored, flipping
         // one bit there leaves the structure intact and only the CRC disagrees.
         it.back().data += "datos que se dañarán";
         makeZip(z, it);
         std::string b = readAll(z);
         const size_t cd = b.find(std::string("PK\x01\x02", 4));
         b[cd - 5] ^= 0x20;  // the last entry's data ends just before the central directory
         writeAll(z, b);
       },
       "dañado"},
      {"deflated data damaged",
       [](const fs::path& z, std::vector<Item> it) {
         // Deflated, so the damage falls on compressed data rather than on a stored copy.
         makeZip(z, it, ZIP_CM_DEFLATE);
         std::string b = readAll(z);
         // The first entry's compressed data begins after its 30-byte header and its name.
         const size_t data = 30 + static_cast<unsigned char>(b[26]) + (static_cast<unsigned char>(b[27]) << 8) +
                             static_cast<unsigned char>(b[28]) + (static_cast<unsigned char>(b[29]) << 8);
         // Overwrites 38 bytes with 0xFF, starting two bytes into the first entry's compressed
         // stream, so inflating it fails or yields data that fails the check.
         for (size_t i = data + 2; i < data + 40; ++i) b[i] = static_cast<char>(0xFF);
         writeAll(z, b);
       },
       "dañado"},
      {"not a zip at all",
       [](const fs::path& z, std::vector<Item>) { writeAll(z, std::string(4096, 'x')); },
       "no es un archivo ZIP"},
      {"not a table",
       [](const fs::path& z, std::vector<Item> it) {
         // A valid ZIP whose first entry holds text instead of a table, which the table check must
         // refuse.
         it.front().data = "no soy una tabla";
         makeZip(z, it);
       },
       "no es una tabla"},
      {"not there", [](const fs::path&, std::vector<Item>) {}, "No se encuentra"},
      // Names that would read as more lines or fields of the restore's journal.
      {"line break in a name",
       [](const fs::path& z, std::vector<Item> it) {
         // A name carrying a newline and tabs that would read as one more journal line naming
         // TARNELO.rcc. It is refused for its control characters.
         it.push_back({"PATRON.DBF\nF\t0\tPATRON.DBF\tTARNELO.rcc", it.front().data});
         makeZip(z, it);
       },
       "caracteres de control"},
      {"tab in a name",
       [](const fs::path& z, std::vector<Item> it) {
         // A tab alone would add fields to a journal line, so it is refused the same way.
         it.push_back({"copia/PATRON.DBF\t1\tTARNELO.rcc", it.front().data});
         makeZip(z, it);
       },
       "caracteres de control"},
  };
  // One started folder supplies the good items. Each case works on its own copy, since `make`
  // takes the vector by value.
  Folder src;
  src.start();
  src.s().closeAll();
  const std::vector<Item> good = tablesOf(src.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    f.start();
    populate(f);
    const Snapshot before = snapshot(f.path());
    testsupport::TempDir out;
    c.make(out.path() / "copia.zip", good);
    data::RestoreHooks hooks;
    // Only the space cases replace the free-space lookup.
    if (c.freeBytes >= 0) hooks.freeSpace = [&](const QString&) { return c.freeBytes; };
    const data::RestoreOutcome r = data::restoreArchive(f.s(), q(out.path() / "copia.zip"), hooks);
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.says))) << r.error.toStdString();
    // Every cause in Spanish: none of the ZIP library's or the system's English texts.
    for (const char* english : {"Not a zip", "Zlib", "error:", "CRC error", "Read error", "inconsistent", "Premature",
                                "No such file", "Permission", "archive"})
      EXPECT_FALSE(r.error.contains(QLatin1String(english), Qt::CaseInsensitive)) << r.error.toStdString();
    // Besides the rows, this also checks that no work folder is left and that every cursor is open
    // again after the refusal.
    expectTables(f, before);
    EXPECT_EQ(readAll(fs::path(f.path()) / "Contrato.rtf"), "{\\rtf1 contrato}");
    EXPECT_EQ(readAll(fs::path(f.path()) / "TARNELO.rcc"), "biblioteca de recursos");
  }
}

// Byte 4 of the end-of-central-directory record is this disk's number. Setting it to 1 makes the
// archive read as one disk of several, which Reader flags and names in Spanish.
TEST(Restore, MultiDiskArchivesAreNamedAsSuch) {
  testsupport::TempDir out;
  makeZip(out.path() / "copia.zip", {{"A.DBF", "x"}});
  std::string b = readAll(out.path() / "copia.zip");
  const size_t eocd = b.rfind(std::string("PK\x05\x06", 4));
  b[eocd + 4] = 1;  // this disk: 1 of several
  writeAll(out.path() / "copia.zip", b);
  platform::zip::Reader reader;
  const platform::zip::Result r = reader.open(q(out.path() / "copia.zip"));
  EXPECT_TRUE(r.multiDisk) << r.error.toStdString();
  EXPECT_TRUE(r.error.contains("varios discos"));
}

// ---- failures, crashes, other copies ---------------------------------------------------------

const std::vector<RestoreStep> kSteps = {RestoreStep::Extract, RestoreStep::Journal, RestoreStep::SetAside,
                                         RestoreStep::MoveIn, RestoreStep::Finish};

// A folder to restore into and an archive of it taken before it changed.
struct Restorable {
  // f is populated first. `saved` holds its rows as archived and `changed` its rows after
  // change(), so each test expects exactly one of the two.
  Folder f;
  testsupport::TempDir out;
  Snapshot saved, changed;
  QString archive;
  Restorable() {
    f.start();
    populate(f);
    saved = snapshot(f.path());
    archive = q(out.path() / "copia.zip");
    // Tables are closed while the archive is written, as in the round trip, and reopened before
    // change().
    f.s().closeAll();
    EXPECT_TRUE(data::makeArchive(filesOf(f.path(), true), archive));
    f.s().ABREFI();
    change(f);
    // Closed and reopened after change() before `changed` is taken, so the snapshot reads files
    // that no cursor holds unwritten.
    f.s().closeAll();
    f.s().ABREFI();
    changed = snapshot(f.path());
  }
};

// For each step, a disk-full error thrown from the restore's step hook must leave the folder, its
// indexes and its document as they were before the restore.
TEST(Restore, AFailureAtAnyStepPutsTheOldFilesBack) {
  for (RestoreStep step : kSteps) {
    SCOPED_TRACE(data::restoreStepName(step));
    Restorable t;
    data::RestoreHooks hooks;
    int seen = 0;
    // Journal and Finish come only once, so they fail at their first call; the other steps come
    // once per file.
    hooks.step = [&](RestoreStep s, const QString&) {
      // the third file, so some are already in place
      if (s == step && ++seen == (step == RestoreStep::Journal || step == RestoreStep::Finish ? 1 : 3))
        throw DbError(DbError::Kind::Io, "No queda espacio en el disco (prueba).");
    };
    const data::RestoreOutcome r = data::restoreArchive(t.f.s(), t.archive, hooks);
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(r.error.contains("No queda espacio")) << r.error.toStdString();
    // The changed rows and document must be back in place, not the archive's.
    expectTables(t.f, t.changed);
    EXPECT_EQ(readAll(fs::path(t.f.path()) / "Contrato.rtf"), "{\\rtf1 cambiado}");
  }
}

TEST(Restore, AnotherCopyAtWorkStopsItBeforeAnyChange) {
  // Holder keeps CUADER5 open from another process. The restore must stop before changing anything
  // and name the table, and the holder then ends with 0.
  Restorable t;
  Holder other(t.f.path(), "CUADER5", "open");
  ASSERT_TRUE(other.holding());
  const data::RestoreOutcome r = data::restoreArchive(t.f.s(), t.archive);
  EXPECT_FALSE(r.done);
  EXPECT_TRUE(r.error.contains("CUADER5")) << r.error.toStdString();
  EXPECT_EQ(other.release(), 0);
  expectTables(t.f, t.changed);
}

}  // namespace

// args: folder, archive, step. Restores and dies at the second time that step comes.
AGRO_CHILD(store_restore_crash) {
  // Runs in a child process. std::_Exit(9) ends the process at once, with no destructors or
  // flushing, much as a crash would.
  testsupport::FakeServices fakes;
  data::Store store(args.at(0), fakes.services(), installation());
  const std::string step = args.at(2);
  int seen = 0;
  data::RestoreHooks hooks;
  hooks.step = [&](RestoreStep s, const QString&) {
    // Journal and Finish kill the child at their first call, and the per-file steps at their
    // second, after one file has already passed the step.
    if (step == data::restoreStepName(s) && ++seen == (s == RestoreStep::Journal || s == RestoreStep::Finish ? 1 : 2))
      std::_Exit(9);
  };
  data::restoreArchive(store, QString::fromStdString(args.at(1)), hooks);
  return 0;
}

namespace {

// A start that counts the reorganisations it runs.
struct CountedStart {
  // How many times the start called the automatic reorganisation.
  int reorganised = 0;
  data::Store::StartOptions options;
  CountedStart() {
    // The lambda wraps INDEXAYA with a counter and captures `this`. The object must therefore stay
    // where it is while `options` is in use; a copy would still count into the original.
    options.automaticReorganisation = [this](data::Store& s) {
      ++reorganised;
      return data::INDEXAYA(s);
    };
  }
};

// For each step, a child restores and dies there. The next start must leave either `changed` or
// `saved` whole, say which in its first message, and reorganise only a finished restore.
TEST(Restore, ACrashAtAnyStepLeavesTheOldDataOrTheRestoredOneWholeAndTheStartSaysWhich) {
  for (RestoreStep step : kSteps) {
    SCOPED_TRACE(data::restoreStepName(step));
    Restorable t;
    t.f.s().closeAll();
    // The tables are closed first, so the child has the folder to itself; exit code 9 shows it
    // died at the hook.
    EXPECT_EQ(testsupport::runChildren("store_restore_crash",
                                       {{t.f.path(), t.archive.toStdString(), data::restoreStepName(step)}}),
              std::vector<int>{9});
    CountedStart start;
    const auto report = t.f.s().startUp(start.options);
    // `created` lists tables the start had to make. It must be empty, meaning no table file went
    // missing between being set aside and being moved in.
    EXPECT_TRUE(report.created.empty()) << "a table file was missing";
    // Once every file was staged and the journal written, the next start finishes the restore.
    const bool finished = step != RestoreStep::Extract && step != RestoreStep::Journal;
    expectTables(t.f, finished ? t.saved : t.changed);
    EXPECT_EQ(readAll(fs::path(t.f.path()) / "Contrato.rtf"), finished ? "{\\rtf1 contrato}" : "{\\rtf1 cambiado}");
    ASSERT_FALSE(t.f.fakes.prompter.shown.empty());
    EXPECT_EQ(t.f.fakes.prompter.shown.front().title, "Restaurar copias de seguridad");
    EXPECT_TRUE(t.f.fakes.prompter.shown.front().text.contains(finished ? "Se ha terminado" : "Se ha descartado"))
        << t.f.fakes.prompter.shown.front().text.toStdString();
    // A finished restore is reorganised: the archive's deleted row of CUADER1 is dropped.
    EXPECT_EQ(start.reorganised, finished ? 1 : 0);
    if (finished) {
      // fileRecords counts every row in the file, deleted ones included. Equality with the saved
      // live count shows the deleted row was dropped.
      EXPECT_EQ(fileRecords(t.f.path(), "CUADER1"), t.saved.at("CUADER1").size());
    }
    // Nothing left to say at the start after.
    t.f.fakes.prompter.shown.clear();
    // A second start must say nothing, which shows the journal and the work folder are gone.
    t.f.s().startUp(start.options);
    EXPECT_TRUE(t.f.fakes.prompter.shown.empty());
  }
}

TEST(Restore, ACrashIsFinishedOnlyWithEveryTableToItself) {
  // A crash during MoveIn, then a start while another process holds CUADER5. That start must throw
  // an error naming the table and keep the journal; only a later start with the folder to itself
  // finishes the restore.
  Restorable t;
  t.f.s().closeAll();
  ASSERT_EQ(testsupport::runChildren("store_restore_crash", {{t.f.path(), t.archive.toStdString(), "MoveIn"}}),
            std::vector<int>{9});
  {
    Holder other(t.f.path(), "CUADER5", "open");
    ASSERT_TRUE(other.holding());
    try {
      t.f.s().startUp();
      ADD_FAILURE() << "the start went on beside another copy";
    } catch (const DbError& e) {
      EXPECT_NE(std::string(e.what()).find("CUADER5"), std::string::npos) << e.what();
    }
    // DIARIO.TXT in the work folder is the restore's journal, and it must survive the refused
    // start.
    EXPECT_TRUE(fs::exists(fs::path(data::restoreWorkFolder(t.f.path())) / "DIARIO.TXT"));
    EXPECT_EQ(other.release(), 0);
  }
  t.f.s().startUp();
  expectTables(t.f, t.saved);
}

// Every sync the restore relies on comes before the step that relies on it.
TEST(Restore, SyncsStagedFilesBeforeTheJournalAndTheFolderBeforeTheOldFilesGo) {
  // Records every step and every sync in the order they happen, then checks that each sync comes
  // before the step that relies on it.
  Restorable t;
  std::vector<QString> events;
  data::RestoreHooks hooks;
  hooks.step = [&](RestoreStep s, const QString& f) { events.push_back(QString(data::restoreStepName(s)) + ":" + f); };
  hooks.synced = [&](const QString& p) { events.push_back("sync:" + p); };
  const data::RestoreOutcome r = data::restoreArchive(t.f.s(), t.archive, hooks);
  ASSERT_TRUE(r.done) << r.error.toStdString();
  const QString work = q(data::restoreWorkFolder(t.f.path()));
  const QString folder = q(t.f.path());
  const auto at = [&](const QString& e) {
    // An event's position, or events.size() when it is absent; the two ASSERT_LTs make sure both
    // markers exist.
    return static_cast<int>(std::find(events.begin(), events.end(), e) - events.begin());
  };
  const int journal = at("Journal:");
  const int finish = at("Finish:");
  ASSERT_LT(journal, static_cast<int>(events.size()));
  ASSERT_LT(finish, static_cast<int>(events.size()));
  int staged = 0, lastMove = -1;
  for (int i = 0; i < static_cast<int>(events.size()); ++i) {
    if (events[i].startsWith("Extract:")) {
      // its own sync comes before the next step
      EXPECT_EQ(events[i + 1], "sync:" + work + "/" + events[i].mid(8)) << events[i].toStdString();
      ++staged;
    }
    if (events[i].startsWith("MoveIn:")) lastMove = i;
  }
  // More than 30 staged files shows the check ran over a whole populated folder.
  EXPECT_GT(staged, 30);
  // The work folder is synced before the Journal step, and the journal file itself immediately
  // after it.
  EXPECT_LT(at("sync:" + work), journal);
  EXPECT_EQ(at("sync:" + work + "/DIARIO.TXT"), journal + 1);
  // The folder is synced after the last file is moved in and before Finish.
  EXPECT_GT(at("sync:" + folder), lastMove);
  EXPECT_LT(at("sync:" + folder), finish);
}

// Writes a journal of a restore cut short, with its staged files.
void stage(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files) {
  // Creates the work folder and writes the given files into it; the caller writes the journal
  // itself.
  const fs::path work = data::restoreWorkFolder(folder);
  fs::create_directories(work);
  for (const auto& [name, bytes] : files) writeAll(work / name, bytes);
}

// True when any message shown so far contains `text`.
bool said(const testsupport::ScriptedPrompter& p, const QString& text) {
  return std::any_of(p.shown.begin(), p.shown.end(), [&](const auto& s) { return s.text.contains(text); });
}

TEST(Restore, TheStartFollowsOnlyJournalLinesThatNameTablesNotesOrDocuments) {
  // A hand-written journal mixes lines the start must refuse with lines it follows. The start
  // applies the good lines and names each refused one in its message.
  Restorable t;
  t.f.s().closeAll();
  // A journal whose lines the start must refuse, beside those it follows.
  stage(t.f.path(), {{"TARNELO.rcc", "hostil"}, {"OTRO.DBF", "hostil"}});
  {
    platform::zip::Reader reader;
    std::vector<platform::zip::Entry> entries;
    ASSERT_TRUE(reader.open(t.archive));
    ASSERT_TRUE(reader.entries(entries));
    // Extracts the archive's EXPLOTA.DBF into the work folder, so the good table line has a real
    // staged file behind it.
    for (size_t i = 0; i < entries.size(); ++i)
      if (data::flatName(entries[i].name) == "EXPLOTA.DBF") {
        const fs::path staged = fs::path(data::restoreWorkFolder(t.f.path())) / "EXPLOTA.DBF";
        ASSERT_TRUE(reader.extract(static_cast<int64_t>(i), q(staged)));
      }
  }
  // Of these six lines, the start follows only the EXPLOTA ones; the others name TARNELO.rcc or a
  // climbing path.
  data::writeRestoreJournal(t.f.path(), {{'F', true, "TARNELO.rcc", "TARNELO.rcc"},
                                         {'F', true, "OTRO.DBF", "TARNELO.rcc"},
                                         {'F', true, "../EXPLOTA.DBF", "../EXPLOTA.DBF"},
                                         {'I', true, "TARNELO.rcc", "TARNELO.rcc"},
                                         {'F', true, "EXPLOTA.DBF", "EXPLOTA.DBF"},
                                         {'I', true, "EXPLOTA.CDX", "EXPLOTA.CDX"}});
  t.f.s().startUp();
  // The .rcc file is untouched. EXPLOTA holds the archive's rows, and PATRON, which no followed
  // line names, keeps the changed rows.
  EXPECT_EQ(readAll(fs::path(t.f.path()) / "TARNELO.rcc"), "biblioteca de recursos");
  EXPECT_EQ(liveRecords(t.f.path(), "EXPLOTA"), t.saved.at("EXPLOTA"));  // the lines it follows
  EXPECT_EQ(liveRecords(t.f.path(), "PATRON"), t.changed.at("PATRON"));
  EXPECT_FALSE(fs::exists(data::restoreWorkFolder(t.f.path())));
  ASSERT_FALSE(t.f.fakes.prompter.shown.empty());
  const QString text = t.f.fakes.prompter.shown.front().text;
  EXPECT_TRUE(text.contains("Se ha terminado")) << text.toStdString();
  // TARNELO.rcc appears in three refused lines, so the message names it three times.
  EXPECT_EQ(text.count("TARNELO.rcc"), 3) << text.toStdString();
  EXPECT_TRUE(text.contains("../EXPLOTA.DBF")) << text.toStdString();

  // A journal as an older restore wrote it, with a line a name injected: never whole, dropped.
  stage(t.f.path(), {{"PATRON.DBF", "hostil"}});
  // The start must drop this journal as a whole, leaving both PATRON and the .rcc file as they
  // were and saying it was discarded.
  writeAll(fs::path(data::restoreWorkFolder(t.f.path())) / "DIARIO.TXT",
           "LISTO\nF\t1\tPATRON.DBF\tPATRON.DBF\nF\t1\tPATRON.DBF\tTARNELO.rcc\n");
  t.f.fakes.prompter.shown.clear();
  t.f.s().startUp();
  EXPECT_EQ(readAll(fs::path(t.f.path()) / "TARNELO.rcc"), "biblioteca de recursos");
  EXPECT_EQ(liveRecords(t.f.path(), "PATRON"), t.changed.at("PATRON"));
  EXPECT_TRUE(said(t.f.fakes.prompter, "Se ha descartado"));
}

// ---- the wipe ---------------------------------------------------------------------------------

// What a whole wipe leaves of a populated folder whose live rows were `before`.
void expectWiped(Folder& f, const Snapshot& before) {
  // `seeded` is what a freshly started folder holds; every table the wipe empties must return to
  // exactly that.
  const Snapshot after = snapshot(f.path());
  const Snapshot seeded = snapshot(startedFolder().string());
  // Users, settings, register and code tables keep every row they had.
  for (const char* kept : {"USUARIOS", "FRECU2", "CONTROL", "FITOSA", "CODIGOS"})
    EXPECT_EQ(after.at(kept), before.at(kept)) << kept;
  for (const std::string& t : data::wipedTables()) EXPECT_EQ(after.at(t), seeded.at(t)) << t;
  EXPECT_TRUE(after.at("ACCESOS").empty());
  EXPECT_TRUE(after.at("ALERTAS").empty());
  // The shared tables keep only their "9999" row.
  for (const char* shared : {"CONCEPTO", "ALMACEN"}) {
    Cursor& c = f.c(shared);
    int rows = 0;
    for (c.goTop(); !c.eof(); c.skip()) {
      EXPECT_EQ(c.text("NExplota"), "9999") << shared;
      ++rows;
    }
    EXPECT_EQ(rows, 1) << shared;
    // The other rows must be gone from the file itself, not merely marked deleted.
    EXPECT_EQ(fileRecords(f.path(), shared), 1u) << shared << ": the rows marked deleted were dropped";
  }
  // The notes and document files stay. ELIMINA.TMP and ELIMINA.MARCA must not outlast a finished
  // wipe.
  EXPECT_EQ(readAll(fs::path(f.path()) / "   2.DBI"), "notas de la explotación 2");
  EXPECT_TRUE(fs::exists(fs::path(f.path()) / "Contrato.rtf"));
  EXPECT_FALSE(fs::exists(fs::path(f.path()) / "ELIMINA.TMP"));
  EXPECT_FALSE(fs::exists(fs::path(f.path()) / "ELIMINA.MARCA"));
  expectTables(f, after);
}

// Two yes answers pass both confirmations. The first message carries the wipe's title, the second
// is the final warning, and the last asks the user to start the program again.
TEST(Wipe, KeepsUsersSettingsRegisterAndSharedRowsAndSeedsTheRest) {
  Folder f;
  f.start();
  populate(f);
  const Snapshot before = snapshot(f.path());
  f.fakes.prompter.answers = {true, true};
  EXPECT_EQ(data::ELIMINARDATOS(f.s(), {}), data::WipeResult::Done);
  ASSERT_GE(f.fakes.prompter.shown.size(), 3u);
  EXPECT_EQ(f.fakes.prompter.shown[0].title, "Eliminar todos los datos");
  EXPECT_EQ(f.fakes.prompter.shown[1].text,
            "¡¡¡ Atención !!!\n\n Por última vez: \n\n ¿ Tiene la completa seguridad de "
            "querer eliminar todos los datos ? ");
  EXPECT_EQ(f.fakes.prompter.lastText(), "Para completar el proceso, debe entrar nuevamente en el programa");

  expectWiped(f, before);
}

TEST(Wipe, NoToEitherQuestionChangesNothing) {
  // A no to the first question, or a yes then a no, must stop the wipe with every table unchanged
  // and EXPLOTA still open.
  for (const std::deque<bool>& answers : {std::deque<bool>{false}, std::deque<bool>{true, false}}) {
    Folder f;
    f.start();
    populate(f);
    const Snapshot before = snapshot(f.path());
    f.fakes.prompter.answers = answers;
    EXPECT_EQ(data::ELIMINARDATOS(f.s(), {}), data::WipeResult::Declined);
    EXPECT_EQ(snapshot(f.path()), before);
    EXPECT_TRUE(f.s().workspace().isOpen("EXPLOTA"));
  }
}

// AGENDA held by another process stops the wipe; the last message names the table and every file
// stays in place.
TEST(Wipe, ATableHeldByAnotherCopyStopsItWithEveryFileInPlace) {
  Folder f;
  f.start();
  populate(f);
  const Snapshot before = snapshot(f.path());
  Holder other(f.path(), "AGENDA", "open");
  ASSERT_TRUE(other.holding());
  f.fakes.prompter.answers = {true, true};
  EXPECT_EQ(data::ELIMINARDATOS(f.s(), {}), data::WipeResult::Stopped);
  EXPECT_TRUE(f.fakes.prompter.lastText().contains("AGENDA"));
  EXPECT_EQ(other.release(), 0);
  expectTables(f, before);
}

}  // namespace

// args: folder, step, n. Wipes and dies the n-th time that step comes.
AGRO_CHILD(store_wipe_crash) {
  // A child that wipes with both questions answered yes and ends with _Exit(9) the nth time the
  // named step comes.
  testsupport::FakeServices fakes;
  fakes.prompter.answers = {true, true};
  data::Store store(args.at(0), fakes.services(), installation());
  store.ABREFI();
  const std::string step = args.at(1);
  const int nth = std::stoi(args.at(2));
  int seen = 0;
  data::WipeHooks hooks;
  hooks.step = [&](data::WipeStep s, const std::string&) {
    if (step == data::wipeStepName(s) && ++seen == nth) std::_Exit(9);
  };
  data::ELIMINARDATOS(store, {}, hooks);
  return 0;
}

// args: folder, table, n. Rewrites the table's first row through the engine and dies at the
// save's n-th write, as a station killed in the middle of a save.
AGRO_CHILD(store_torn_save) {
  // Opens the table shared, locks its first row and reads it. It keeps the row's first byte and
  // fills the rest with 'Z' before writing it back.
  auto t = Table::open(platform::findFile(args.at(0), args.at(1) + ".DBF"), OpenMode::Shared);
  // Exits with 2 when the row lock is refused.
  if (!t->lock(1)) return 2;
  std::string rec;
  t->read(1, rec);
  std::fill(rec.begin() + 1, rec.end(), 'Z');
  // The process now ends at the save's nth write. If the save needs fewer writes it completes, the
  // cut is turned off with 0, and the child exits 0.
  platform::db::File::endProcessAtWrite(std::stoull(args.at(2)));
  t->write(1, rec);
  platform::db::File::endProcessAtWrite(0);  // saved: the station lives on
  return 0;
}

// args: folder, table, ready file. Appends a row to the table, saying first that it is about to.
AGRO_CHILD(store_append_row) {
  // The ready file is touched before the append, so the parent knows the save is about to start;
  // the backup must make that save wait.
  ChildStation station(args.at(0));
  touch(args.at(2));
  station.store.cursor(args.at(1)).append(Row().set("Nombre", "DURANTE LA COPIA").values());
  return 0;
}

namespace {

// Each case names a wipe step and the call at which the child dies. The next start, answered yes,
// must ask about the interrupted wipe, finish it, reorganise once and leave a whole wipe behind.
TEST(Wipe, ACrashAtAnyStepIsOfferedToFinishAtTheNextStart) {
  struct Case {
    data::WipeStep step;
    int nth;
  };
  for (const Case& c : {Case{data::WipeStep::Shared, 2}, Case{data::WipeStep::Index, 3},
                        Case{data::WipeStep::Replace, 12}, Case{data::WipeStep::Reorganise, 1},
                        Case{data::WipeStep::Finish, 1}}) {
    SCOPED_TRACE(std::string(data::wipeStepName(c.step)) + " " + std::to_string(c.nth));
    Folder f;
    f.start();
    populate(f);
    const Snapshot before = snapshot(f.path());
    f.s().closeAll();
    // Exit code 9 shows the child died at the step rather than finishing the wipe.
    ASSERT_EQ(testsupport::runChildren("store_wipe_crash", {{f.path(), data::wipeStepName(c.step), std::to_string(c.nth)}}),
              std::vector<int>{9});
    f.fakes.prompter.answers = {true};
    CountedStart start;
    f.s().startUp(start.options);
    ASSERT_FALSE(f.fakes.prompter.shown.empty());
    // The first message is a question, titled as the wipe, saying it was interrupted.
    EXPECT_EQ(f.fakes.prompter.shown.front().kind, testsupport::Shown::Question);
    EXPECT_EQ(f.fakes.prompter.shown.front().title, "Eliminar todos los datos");
    EXPECT_TRUE(f.fakes.prompter.shown.front().text.contains("se interrumpió"));
    EXPECT_TRUE(said(f.fakes.prompter, "Se ha terminado de eliminar los datos."));
    EXPECT_EQ(start.reorganised, 1);
    expectWiped(f, before);
  }
}

TEST(Wipe, ACrashLeftAsItIsWhenTheUserSaysSoAndAskedOnce) {
  // Cut at the tenth Replace and answered no: the tables stay half wiped, and the mark is removed
  // so the next start asks nothing.
  Folder f;
  f.start();
  populate(f);
  const Snapshot before = snapshot(f.path());
  f.s().closeAll();
  ASSERT_EQ(testsupport::runChildren("store_wipe_crash", {{f.path(), "Replace", "10"}}), std::vector<int>{9});
  f.fakes.prompter.answers = {false};
  f.s().startUp();
  EXPECT_TRUE(said(f.fakes.prompter, "quedan como los dejó la eliminación interrumpida"));
  const Snapshot after = snapshot(f.path());
  EXPECT_EQ(after.at("EXPLOTA"), snapshot(startedFolder().string()).at("EXPLOTA"));  // replaced before the cut
  EXPECT_TRUE(after.at("ALERTAS").empty());                                        // replaced before the cut
  EXPECT_EQ(after.at("CUADER1"), before.at("CUADER1"));                            // not reached
  EXPECT_FALSE(fs::exists(fs::path(f.path()) / "ELIMINA.MARCA"));
  f.fakes.prompter.shown.clear();
  f.s().startUp();  // a question now would fail: none is scripted
  EXPECT_TRUE(f.fakes.prompter.shown.empty());
}

// The wipe marks CONCEPTO's rows deleted through the table alone: cut right after that, and
// answered "No" at the next start, the index that still holds those rows' keys is checked and
// rebuilt, never trusted.
TEST(Wipe, ACutAfterTheSharedRowsLeavesTheirIndexCheckedAtTheNextStart) {
  // Dies at the second Shared step. After a "no" at the start, CONCEPTO is opened exclusively with
  // every table closed, and its deep index check must find nothing wrong.
  Folder f;
  f.start();
  populate(f);
  f.s().closeAll();
  ASSERT_EQ(testsupport::runChildren("store_wipe_crash", {{f.path(), "Shared", "2"}}), std::vector<int>{9});
  f.fakes.prompter.answers = {false};
  f.s().startUp();
  f.s().closeAll();
  auto concepto = Table::open(platform::findFile(f.path(), "CONCEPTO.DBF"), OpenMode::Exclusive);
  EXPECT_EQ(concepto->checkIndexDeeply(), "");
  concepto->close();
}

// ---- the backup's reads ------------------------------------------------------------------------

// Every entry of the archive, into `folder`.
bool unpack(const QString& archive, const fs::path& folder) {
  // Extracts every entry into `folder` under its stored name, returning false at the first failure
  // to open, list or extract.
  platform::zip::Reader reader;
  std::vector<platform::zip::Entry> entries;
  if (!reader.open(archive) || !reader.entries(entries)) return false;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!reader.extract(static_cast<int64_t>(i), q(folder / entries[i].name.toStdString()))) return false;
  return true;
}

// On its first call, the progress callback starts a child that appends to PATRON and waits until
// the child says it is about to. The archive must hold PATRON as it was before, and the append
// must still complete once the backup ends.
TEST(Backup, AnotherCopysSaveWaitsForTheArchiveAndIsNotHalfInIt) {
  Folder f;
  f.start();
  populate(f);
  const Snapshot before = snapshot(f.path());
  f.s().closeAll();
  testsupport::TempDir out;
  const QString archive = q(out.path() / "copia.zip");
  const std::string ready = f.path() + "/.preparado";
  int child = -1;
  const data::ArchiveResult r = data::backUp(filesOf(f.path(), false), archive, [&](int, int) {
    // Only the first progress call starts the child; later calls return at once.
    if (child >= 0) return;
    child = testsupport::startChild("store_append_row", {f.path(), "PATRON", ready});
    ASSERT_TRUE(waitForFile(ready));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // time to save, were it let
  });
  ASSERT_TRUE(r) << r.error.toStdString();
  ASSERT_GE(child, 0);
  EXPECT_EQ(testsupport::waitChild(child), 0);
  // Once the backup is done, the child's row reaches the table.
  EXPECT_EQ(liveRecords(f.path(), "PATRON").size(), before.at("PATRON").size() + 1);

  testsupport::TempDir unpacked;
  ASSERT_TRUE(unpack(archive, unpacked.path()));
  // The archived PATRON lacks the child's row, and its index agrees with it.
  EXPECT_EQ(liveRecords(unpacked.path().string(), "PATRON"), before.at("PATRON"));
  auto patron = Table::open(platform::findFile(unpacked.path().string(), "PATRON.DBF"), OpenMode::Exclusive);
  EXPECT_EQ(patron->checkIndex(), "");
  patron->close();
}

// A station killed in the middle of a save (its journal left, its row half written): the backup
// archives the table as the undoing of that save leaves it, never the half row without the
// journal that would undo it.
TEST(Backup, AStationsHalfSaveIsUndoneBeforeTheTableIsArchived) {
  Folder f;
  f.start();
  populate(f);
  const Snapshot before = snapshot(f.path());
  f.s().closeAll();
  const std::string table = platform::findFile(f.path(), "CUADER1.DBF");
  const std::string pristine = readAll(table);
  // Counts the kills that left a journal beside a table file that differs from its original.
  int hot = 0;
  // Kills the save at write 1, 2 and so on, up to 11, stopping at the first n where the save
  // completes.
  for (int n = 1; n < 12; ++n) {
    SCOPED_TRACE("dies at write " + std::to_string(n));
    const std::vector<int> rc = testsupport::runChildren("store_torn_save", {{f.path(), "CUADER1", std::to_string(n)}});
    if (rc == std::vector<int>{0}) break;
    // A journal present and a changed file together make a half save that only the journal can
    // undo.
    const bool half = fs::exists(platform::db::Journal::pathFor(table)) && readAll(table) != pristine;
    hot += half ? 1 : 0;
    testsupport::TempDir out;
    const QString archive = q(out.path() / "copia.zip");
    // The backup must archive CUADER1 with the save undone, and the folder itself must show the
    // original rows afterwards as well.
    const data::ArchiveResult r = data::backUp(filesOf(f.path(), false), archive, [](int, int) {});
    ASSERT_TRUE(r) << r.error.toStdString();
    testsupport::TempDir unpacked;
    ASSERT_TRUE(unpack(archive, unpacked.path()));
    EXPECT_EQ(liveRecords(unpacked.path().string(), "CUADER1"), before.at("CUADER1"));
    EXPECT_EQ(liveRecords(f.path(), "CUADER1"), before.at("CUADER1"));
  }
  // At least one kill point must have left a half save, or the loop tested nothing.
  EXPECT_GT(hot, 0) << "no kill point left half a save";
}

}  // namespace
