// The farm register of one holding beside SQLite doing the same reads and writes in the same
// run, each entry in one SQLite transaction. The folder holds 100,000 register rows (the six
// section tables) and 10,000 enclosure rows, 2,000 of them the holding's for the campaign.
//  - opening the register window's data: CUADERNO and the six section cursors scoped to the
//    holding and campaign, the surface totals, every enclosure row read as the grid shows it
//    and the first screen of each section grid;
//  - recording one treatment with two products over 200 selected enclosures through the
//    register's own save (400 rows, each under its enclosure's lock).
// Prints each job's seconds (best of a few rounds) and the ratio (register / SQLite); the
// treatment's save also as the median of many rounds (a sync's time varies from one to the next
// far more than the best of a few shows) with the syncs each save of ours asks of the system.
//
// Our side runs as the program does: the tables opened shared. SQLite runs twice: first with its
// rollback journal and synchronous=EXTRA, each commit durable as a save of ours is (the first
// lines), then in WAL mode, as a program on a shared folder would run it, each user action one
// transaction (the lines marked WAL): with synchronous=NORMAL (stated, not a comparison), then
// with every commit synced.
//   --rows N      register rows (default 100,000), to see how the opening grows with the table;
//   --ours-only   no SQLite, for profiling our side alone;
//   --syscalls    after a warm opening, one more opening between two marker writes on stderr
//                 ("@@ open begin", "@@ open end"), for counting its system calls with strace.
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/catalogue.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/db/file.h"
#include "platform/db/table.h"
#include "platform/files.h"
#include "platform/gui/cursor_model.h"
#include "platform/text/codepage.h"
#include "quiet_services.h"
#include "register/enclosure_logic.h"
#include "register/register_store.h"
#include "register/treatment_logic.h"

namespace {

using platform::db::Dbf;
using platform::db::OpenMode;
using platform::db::Table;
using platform::expr::Value;
using platform::gui::CursorModel;
using platform::gui::GridColumn;
using platform::text::Date;
using E = tables::CUADERNO;
using T = tables::CUADER1;

constexpr int kHolding = 7;
constexpr int kYear = 2022;
constexpr int kOwnEnclosures = 2000;
constexpr int kOtherEnclosures = 8000;
int kRegisterRows = 100000;  // --rows
constexpr int kSelected = 200;
constexpr int kScreen = 30;  // rows a section grid shows
constexpr int kRounds = 5;
constexpr int kSaveRounds = 31;  // the treatment's save, for its median

using bench::best;
using bench::seconds;

void report(const char* what, double ours, double sqlite) {
  std::printf("%-58s register %8.4f s   sqlite %8.4f s   ratio %6.2f   (%s)\n", what, ours, sqlite, ours / sqlite,
              bench::kCacheNote);
  std::fflush(stdout);
}

// The median of `rounds` calls.
double median(const std::function<void()>& fn, int rounds) {
  std::vector<double> t;
  for (int r = 0; r < rounds; ++r) t.push_back(seconds(fn));
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The treatment's save beside SQLite's: best of a few, then the median of many rounds with our
// syncs per save (the files' data, and apart the folder's).
void reportSave(const char* what, const char* durability, const std::function<void()>& ours, const std::function<void()>& sqlite) {
  const double o = best(ours, kRounds);
  const double t = best(sqlite, kRounds);
  report(what, o, t);
  const uint64_t syncs = platform::db::File::syncCount();
  const uint64_t folderSyncs = platform::db::File::folderSyncCount();
  const double om = median(ours, kSaveRounds);
  const double perSave = static_cast<double>(platform::db::File::syncCount() - syncs) / kSaveRounds;
  const double folderPerSave = static_cast<double>(platform::db::File::folderSyncCount() - folderSyncs) / kSaveRounds;
  const double tm = median(sqlite, kSaveRounds);
  std::printf("%-58s register %8.4f s   sqlite %8.4f s   ratio %6.2f   syncs per save %.1f (+ folder %.1f)   (%s; %s)\n",
              ("  median of " + std::to_string(kSaveRounds) + " rounds").c_str(), om, tm, om / tm, perSave, folderPerSave,
              bench::kCacheNote, durability);
  std::fflush(stdout);
}

// --- SQLite, every call checked ------------------------------------------------------------

void fail(sqlite3* db, const char* what) {
  std::fprintf(stderr, "sqlite: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no connection");
  std::exit(1);
}
void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK) fail(db, what);
}
void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  in %s\n", err ? err : "?", sql);
    std::exit(1);
  }
}
sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  check(db, sqlite3_prepare_v2(db, sql, -1, &st, nullptr), sql);
  return st;
}
void done(sqlite3* db, sqlite3_stmt* st, const char* what) {
  if (sqlite3_step(st) != SQLITE_DONE) fail(db, what);
  check(db, sqlite3_reset(st), what);
}
void bindText(sqlite3* db, sqlite3_stmt* st, int i, const std::string& v) {
  check(db, sqlite3_bind_text(st, i, v.c_str(), -1, SQLITE_TRANSIENT), "bind text");
}
void bindNum(sqlite3* db, sqlite3_stmt* st, int i, double v) { check(db, sqlite3_bind_double(st, i, v), "bind number"); }

std::string n4(int n) { return QString::number(n).rightJustified(4, QLatin1Char(' ')).toStdString(); }
std::string n3(int n) { return QString::number(n).rightJustified(3, QLatin1Char(' ')).toStdString(); }

// --- the data, the same on both sides ------------------------------------------------------

struct Enclosure {
  int year, holding, plot, number;
  std::string identifi, letter, crop, place;
  double superficie, superTra;
};

std::vector<Enclosure> enclosures() {
  std::mt19937 rng(11);
  static const char* crops[] = {"PICUAL", "HOJIBLANCA", "NAVELINA", "TRIGO DURO", "ALMENDRO", "VID"};
  static const char* places[] = {"CARMONA", "LORA DEL RIO", "ECIJA", "UTRERA"};
  std::vector<Enclosure> out;
  auto add = [&](int year, int holding, int i) {
    const int plot = 1 + i / 40, number = 1 + i % 40;
    const double sup = static_cast<double>(rng() % 90000) / 10000.0 + 0.1;
    out.push_back({year, holding, plot, number, std::to_string(plot) + "-" + std::to_string(number),
                   std::string(1, static_cast<char>('A' + rng() % 4)), crops[rng() % 6], places[rng() % 4], sup + 0.2, sup});
  };
  for (int i = 0; i < kOwnEnclosures; ++i) add(kYear, kHolding, i);
  for (int i = 0; i < kOtherEnclosures; ++i) add(2015 + i % 8 == kYear ? 2021 : 2015 + i % 8, 1 + i % 20 == kHolding ? 8 : 1 + i % 20, i / 8);
  return out;
}

struct SectionRow {
  int table;  // 0..5
  int year, holding;
  Date fecha;
  std::string hora, identifi, crop, text;
  double amount;
};

std::vector<SectionRow> sectionRows() {
  std::mt19937 rng(42);
  std::vector<SectionRow> out;
  out.reserve(kRegisterRows);
  for (int i = 0; i < kRegisterRows; ++i) {
    // 70% treatments, 6% each for the other five sections.
    const int first = kRegisterRows * 7 / 10, each = std::max(1, kRegisterRows * 6 / 100);
    const int table = i < first ? 0 : std::min(5, 1 + (i - first) / each);
    const int year = 2015 + static_cast<int>(rng() % 8);
    const int holding = 1 + static_cast<int>(rng() % 20);
    char hora[16];
    std::snprintf(hora, sizeof hora, "%02d:%02d:%02d", static_cast<int>(rng() % 24), static_cast<int>(rng() % 60),
                  static_cast<int>(rng() % 60));
    out.push_back({table, year, holding, Date::fromYmd(year, 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28)), hora,
                   std::to_string(rng() % 50) + "-" + std::to_string(rng() % 40), "OLIVO", "PRODUCTO " + std::to_string(rng() % 300),
                   static_cast<double>(rng() % 100000) / 100.0});
  }
  return out;
}

const char* kSections[6] = {"CUADER1", "CUADER2", "CUADER3", "CUADER4", "CUADER5", "CUADER6"};

// Our tables written straight into their files, then indexed as the program indexes them.
void fillFolder(const std::string& folder, const std::vector<Enclosure>& encl, const std::vector<SectionRow>& rows) {
  auto text = [](const std::string& s) { return Value::ofChar(platform::text::encode(QString::fromStdString(s))); };
  {
    auto t = Table::open(platform::findFile(folder, "CUADERNO.DBF"), OpenMode::Exclusive);
    Dbf& dbf = t->dbf();
    for (const Enclosure& e : encl) {
      std::string rec = dbf.blankRecord();
      dbf.putField(rec, E::CAMPANA.index, text(n4(e.year)));
      dbf.putField(rec, E::NExplota.index, text(n4(e.holding)));
      dbf.putField(rec, E::NParcela.index, text(n3(e.plot)));
      dbf.putField(rec, E::NRecinto.index, text(n3(e.number)));
      dbf.putField(rec, E::Identifi.index, text(e.identifi));
      dbf.putField(rec, E::Identi2.index, text(e.letter));
      dbf.putField(rec, E::Provincia.index, text("41"));
      dbf.putField(rec, E::Municipio.index, text("91"));
      dbf.putField(rec, E::Poligono.index, text(std::to_string(e.plot)));
      dbf.putField(rec, E::Parcela.index, text(std::to_string(300 + e.number)));
      dbf.putField(rec, E::Recinto.index, text(std::to_string(e.number)));
      dbf.putField(rec, E::UsoSig.index, text(e.crop));
      dbf.putField(rec, E::Localidad.index, text(e.place));
      dbf.putField(rec, E::Superficie.index, Value::ofNum(e.superficie));
      dbf.putField(rec, E::SuperTra.index, Value::ofNum(e.superTra));
      dbf.putField(rec, E::SuperCul.index, Value::ofNum(e.superTra));
      dbf.putField(rec, E::Plantas.index, Value::ofNum(100));
      dbf.putField(rec, E::Fecha.index, Value::ofDate(Date::fromYmd(e.year, 1, 12)));
      dbf.appendRecord(rec);
    }
    t->createIndex(data::Store::tagSpecs(*data::findTable("CUADERNO")));
    t->close();
  }
    for (int s = 0; s < 6; ++s) {
    auto t = Table::open(platform::findFile(folder, std::string(kSections[s]) + ".DBF"), OpenMode::Exclusive);
    Dbf& dbf = t->dbf();
    // The section tables share these names, not their positions.
    auto at = [&dbf](const auto& field) { return dbf.fieldIndex(std::string(field.name)); };
    const int campana = at(T::CAMPANA), nexplota = at(T::NExplota), fecha = at(T::Fecha), hora = at(T::Hora),
              identifi = at(T::Identifi);
    for (const SectionRow& r : rows) {
      if (r.table != s) continue;
      std::string rec = dbf.blankRecord();
      dbf.putField(rec, campana, text(n4(r.year)));
      dbf.putField(rec, nexplota, text(n4(r.holding)));
      dbf.putField(rec, fecha, Value::ofDate(r.fecha));
      dbf.putField(rec, hora, text(r.hora));
      dbf.putField(rec, identifi, text(r.identifi));
      if (s == 0) {
        dbf.putField(rec, T::Cultivo.index, text(r.crop));
        dbf.putField(rec, T::FitoNom.index, text(r.text.substr(0, 15)));
        dbf.putField(rec, T::FitoCan.index, Value::ofNum(r.amount));
      }
      dbf.appendRecord(rec);
    }
    t->createIndex(data::Store::tagSpecs(*data::findTable(kSections[s])));
    t->close();
  }
}

void fillSqlite(sqlite3* db, const std::vector<Enclosure>& encl, const std::vector<SectionRow>& rows) {
  exec(db,
       "CREATE TABLE cuaderno(campana TEXT, nexplota TEXT, nparcela TEXT, nrecinto TEXT, identifi TEXT, identi2 TEXT, "
       "provincia TEXT, municipio TEXT, poligono TEXT, parcela TEXT, recinto TEXT, usosig TEXT, localidad TEXT, superficie REAL, "
       "supertra REAL, supercul REAL, plantas REAL, fecha TEXT);"
       "CREATE INDEX cuaderno_key ON cuaderno(campana, nexplota, nparcela, nrecinto);");
  const std::string sectionCols =
      "campana TEXT, nexplota TEXT, fecha TEXT, hora TEXT, identifi TEXT, identi2 TEXT, nparcela TEXT, nrecinto TEXT, objeto TEXT, "
      "cultivo TEXT, plaga TEXT, fitonom TEXT, fitonum TEXT, fitoact TEXT, eficacia TEXT, precio REAL, superficie REAL, "
      "supertra REAL, supercul REAL, fitocan REAL, fitovol REAL, importe REAL, litroscal REAL, dosis REAL, nifapli TEXT, "
      "carapli TEXT, nifase TEXT, ropoase TEXT, desequi TEXT, cenequi TEXT, observa TEXT, justial TEXT, timedida TEXT, "
      "inmedida TEXT, femedida TEXT";
  for (const char* s : kSections) {
    const std::string sql = std::string("CREATE TABLE ") + s + "(" + sectionCols + "); CREATE INDEX " + s + "_date ON " + s +
                            "(campana, nexplota, fecha); CREATE INDEX " + s + "_entry ON " + s + "(fecha, hora);";
    exec(db, sql.c_str());
  }
  exec(db, "BEGIN");
  sqlite3_stmt* ins = prepare(db,
                              "INSERT INTO cuaderno VALUES(?,?,?,?,?,?,'41','91',?,?,?,?,?,?,?,?,100,?)");
  for (const Enclosure& e : encl) {
    bindText(db, ins, 1, n4(e.year));
    bindText(db, ins, 2, n4(e.holding));
    bindText(db, ins, 3, n3(e.plot));
    bindText(db, ins, 4, n3(e.number));
    bindText(db, ins, 5, e.identifi);
    bindText(db, ins, 6, e.letter);
    bindText(db, ins, 7, std::to_string(e.plot));
    bindText(db, ins, 8, std::to_string(300 + e.number));
    bindText(db, ins, 9, std::to_string(e.number));
    bindText(db, ins, 10, e.crop);
    bindText(db, ins, 11, e.place);
    bindNum(db, ins, 12, e.superficie);
    bindNum(db, ins, 13, e.superTra);
    bindNum(db, ins, 14, e.superTra);
    bindText(db, ins, 15, Date::fromYmd(e.year, 1, 12).dtos());
    done(db, ins, "insert enclosure");
  }
  check(db, sqlite3_finalize(ins), "finalize");
  std::array<sqlite3_stmt*, 6> sec{};
  for (int s = 0; s < 6; ++s)
    sec[static_cast<size_t>(s)] = prepare(
        db, (std::string("INSERT INTO ") + kSections[s] + "(campana, nexplota, fecha, hora, identifi, cultivo, fitonom, fitocan) "
                                                          "VALUES(?,?,?,?,?,?,?,?)")
                .c_str());
  for (const SectionRow& r : rows) {
    sqlite3_stmt* st = sec[static_cast<size_t>(r.table)];
    bindText(db, st, 1, n4(r.year));
    bindText(db, st, 2, n4(r.holding));
    bindText(db, st, 3, r.fecha.dtos());
    bindText(db, st, 4, r.hora);
    bindText(db, st, 5, r.identifi);
    bindText(db, st, 6, r.crop);
    bindText(db, st, 7, r.text.substr(0, 15));
    bindNum(db, st, 8, r.amount);
    done(db, st, "insert section row");
  }
  for (sqlite3_stmt* st : sec) check(db, sqlite3_finalize(st), "finalize");
  exec(db, "COMMIT");
}

// --- opening ---------------------------------------------------------------------------------

// The enclosure grid's columns as the window forms them, and the first columns of a section grid.
std::vector<GridColumn> enclosureColumns() {
  auto f = [](const char* h, const auto& field) { return GridColumn::field(QString::fromUtf8(h), "' '+" + std::string(field.name) + "+' '"); };
  return {f("Código", E::Identifi), f("Ag.", E::Identi2),   f("Provinc.", E::Provincia), f("Munic.", E::Municipio),
          f("Políg.", E::Poligono), f("Parcela", E::Parcela), f("Recinto", E::Recinto),  f("Especie", E::UsoSig),
          f("Localidad", E::Localidad),
          GridColumn::field(QStringLiteral("Superf.tratar"), "STR(" + std::string(E::SuperTra.name) + ",8,4)"),
          GridColumn::field(QStringLiteral("Superf.SIGPAC"), "STR(" + std::string(E::SuperCul.name) + ",8,4)"),
          GridColumn::field(QStringLiteral("Plantas"), "STR(" + std::string(E::Plantas.name) + ",8)"),
          GridColumn::field(QStringLiteral("Fecha"), std::string(E::Fecha.name))};
}
std::vector<GridColumn> sectionColumns() {
  return {GridColumn::field(QStringLiteral("Fecha"), std::string(T::Fecha.name)),
          GridColumn::field(QStringLiteral("Código"), "TRIM(" + std::string(T::Identifi.name) + ")"),
          GridColumn::field(QStringLiteral("Hora"), std::string(T::Hora.name))};
}

size_t readRows(CursorModel& m, int rows) {
  size_t n = 0;
  const int last = std::min(rows, m.rowCount());
  for (int r = 0; r < last; ++r)
    for (int c = 0; c < m.columnCount(); ++c) n += static_cast<size_t>(m.data(m.index(r, c), Qt::DisplayRole).toString().size());
  return n;
}

// As the window opens: its grids made without reading; then the scopes, the totals and the
// grids' first rows read in one read session of the window's tables, as the window does; then
// the grids read the rest of their rows as they paint, each fetch a read session of its own.
size_t openOurs(data::Store& store) {
  size_t sink = 0;
  std::vector<std::shared_ptr<Table>> tables{store.cursor(farmregister::kEnclosures).tablePtr()};
  for (const char* s : kSections) tables.push_back(store.cursor(s).tablePtr());
  platform::db::Cursor& rows = store.cursor(farmregister::kEnclosures);
  CursorModel grid(store.alias(std::string(farmregister::kEnclosures.name)));
  grid.holdReads();
  grid.setColumns(enclosureColumns());
  std::vector<std::unique_ptr<CursorModel>> sections;
  for (const char* s : kSections) {
    sections.push_back(std::make_unique<CursorModel>(store.alias(s)));
    sections.back()->holdReads();
    sections.back()->setColumns(sectionColumns());
  }
  grid.releaseReads();
  for (auto& m : sections) m->releaseReads();
  {
    const platform::db::ReadSession reading(tables);
    rows.setOrder(E::Tag::CUADERNO);
    rows.setScope(Value::ofChar(farmregister::campaignKey(kYear) + n4(kHolding)));
    rows.goTop();
    grid.refresh();
    const farmregister::SurfaceTotals totals = farmregister::surfaceTotals(rows);
    sink += totals.toTreat > 0 ? 1 : 0;
    const std::string key = rows.get(E::CAMPANA).toStdString() + rows.get(E::NExplota).toStdString();
    for (size_t i = 0; i < std::size(kSections); ++i) {
      platform::db::Cursor& c = store.cursor(kSections[i]);
      c.setOrder(farmregister::kDateTag);
      c.setScope(Value::ofChar(key));
      c.goTop();
      sections[i]->refresh();
    }
  }
  sink += readRows(grid, kOwnEnclosures);
  for (auto& m : sections) sink += readRows(*m, kScreen);
  return sink;
}

size_t openSqlite(sqlite3* db) {
  size_t sink = 0;
  exec(db, "BEGIN");
  const std::string year = n4(kYear), holding = n4(kHolding);
  sqlite3_stmt* tot = prepare(db, "SELECT SUM(supertra), SUM(superficie) FROM cuaderno WHERE campana=? AND nexplota=?");
  bindText(db, tot, 1, year);
  bindText(db, tot, 2, holding);
  if (sqlite3_step(tot) != SQLITE_ROW) fail(db, "totals");
  sink += sqlite3_column_double(tot, 0) > 0 ? 1 : 0;
  check(db, sqlite3_finalize(tot), "finalize");
  sqlite3_stmt* q = prepare(db,
                            "SELECT identifi, identi2, provincia, municipio, poligono, parcela, recinto, usosig, localidad, supertra, "
                            "supercul, plantas, fecha FROM cuaderno WHERE campana=? AND nexplota=? ORDER BY nparcela, nrecinto");
  bindText(db, q, 1, year);
  bindText(db, q, 2, holding);
  int rc;
  while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
    for (int c = 0; c < 9; ++c)
      sink += static_cast<size_t>(
          (QStringLiteral(" ") + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, c))) + QStringLiteral(" ")).size());
    sink += static_cast<size_t>(QString::number(sqlite3_column_double(q, 9), 'f', 4).rightJustified(8).size());
    sink += static_cast<size_t>(QString::number(sqlite3_column_double(q, 10), 'f', 4).rightJustified(8).size());
    sink += static_cast<size_t>(QString::number(sqlite3_column_double(q, 11), 'f', 0).rightJustified(8).size());
    sink += static_cast<size_t>(Date::fromDtos(reinterpret_cast<const char*>(sqlite3_column_text(q, 12))).toText().size());
  }
  if (rc != SQLITE_DONE) fail(db, "enclosure rows");
  check(db, sqlite3_finalize(q), "finalize");
  for (const char* s : kSections) {
    sqlite3_stmt* count = prepare(db, (std::string("SELECT COUNT(*) FROM ") + s + " WHERE campana=? AND nexplota=?").c_str());
    bindText(db, count, 1, year);
    bindText(db, count, 2, holding);
    if (sqlite3_step(count) != SQLITE_ROW) fail(db, "count");
    sink += static_cast<size_t>(sqlite3_column_int(count, 0));
    check(db, sqlite3_finalize(count), "finalize");
    sqlite3_stmt* page = prepare(
        db, (std::string("SELECT fecha, identifi, hora FROM ") + s + " WHERE campana=? AND nexplota=? ORDER BY fecha LIMIT ?").c_str());
    bindText(db, page, 1, year);
    bindText(db, page, 2, holding);
    check(db, sqlite3_bind_int(page, 3, kScreen), "bind");
    while ((rc = sqlite3_step(page)) == SQLITE_ROW) {
      sink += static_cast<size_t>(Date::fromDtos(reinterpret_cast<const char*>(sqlite3_column_text(page, 0))).toText().size());
      sink += static_cast<size_t>(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(page, 1))).trimmed().size());
      sink += static_cast<size_t>(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(page, 2))).size());
    }
    if (rc != SQLITE_DONE) fail(db, "section page");
    check(db, sqlite3_finalize(page), "finalize");
  }
  exec(db, "COMMIT");
  return sink;
}

// --- recording a treatment -------------------------------------------------------------------

farmregister::Slots products() {
  farmregister::Slots p;
  auto slot = [](const char* number, const char* name, double dose, double price) {
    farmregister::ProductSlot s;
    s.nRegistro = QString::fromLatin1(number);
    s.nombre = QString::fromLatin1(name);
    s.materia = QStringLiteral("MATERIA");
    s.plaga = QStringLiteral("REPILO");
    s.dosis = dose;
    s.litros = 400;
    s.precio = price;
    return s;
  };
  p[0] = slot("25361", "COBRE 50 WP", 3.0, 7.85);
  p[1] = slot("22970", "CAPTAN 80 WG", 1.9, 11.2);
  return p;
}

farmregister::TreatmentHeader header(int round) {
  farmregister::TreatmentHeader h;
  h.year = kYear;
  h.fecha = Date::fromYmd(kYear, 3, 15);
  // Each round its own entry stamp, one second after the last from 10:00:00 (the rounds of all
  // the save lines together run past a minute).
  const int second = 10 * 3600 + round;
  h.hora = QStringLiteral("%1:%2:%3")
               .arg(second / 3600, 2, 10, QLatin1Char('0'))
               .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
               .arg(second % 60, 2, 10, QLatin1Char('0'));
  h.objeto = QStringLiteral("Cu: Cultivo");
  h.nifApli = QStringLiteral("28765432K");
  h.carApli = QStringLiteral("AND-41-2231");
  h.desEqui = QStringLiteral("PULVERIZAD");
  h.observa = QStringLiteral("TRAS LAS LLUVIAS");
  return h;
}

// SQLite recording the same treatment: read each selected enclosure by its row id, then two rows
// for it; one transaction.
struct SqliteTreatment {
  sqlite3* db;
  const std::vector<sqlite3_int64>& ids;
  const farmregister::Slots& entry;
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* ins = nullptr;
  int round = 0, written = 0;

  SqliteTreatment(sqlite3* d, const std::vector<sqlite3_int64>& i, const farmregister::Slots& e) : db(d), ids(i), entry(e) {
    read = prepare(db,
                   "SELECT identifi, identi2, nexplota, nparcela, nrecinto, usosig, superficie, supertra, supercul "
                   "FROM cuaderno WHERE rowid=?");
    ins = prepare(db,
                  "INSERT INTO CUADER1(campana, fecha, identifi, identi2, nexplota, nparcela, nrecinto, objeto, cultivo, "
                  "nifapli, carapli, nifase, ropoase, desequi, cenequi, observa, hora, plaga, fitonom, fitonum, fitoact, "
                  "eficacia, precio, superficie, supertra, supercul, fitocan, fitovol, importe, litroscal, dosis, justial, "
                  "timedida, inmedida, femedida) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  }
  ~SqliteTreatment() {
    check(db, sqlite3_finalize(read), "finalize");
    check(db, sqlite3_finalize(ins), "finalize");
  }

  void operator()() {
    exec(db, "BEGIN");
    const farmregister::TreatmentHeader h = header(++round);
    double total = 0;
    std::vector<std::array<std::string, 6>> texts;
    std::vector<std::array<double, 3>> nums;
    for (sqlite3_int64 id : ids) {
      check(db, sqlite3_bind_int64(read, 1, id), "bind");
      if (sqlite3_step(read) != SQLITE_ROW) fail(db, "read enclosure");
      std::array<std::string, 6> t;
      for (int c = 0; c < 6; ++c) t[static_cast<size_t>(c)] = reinterpret_cast<const char*>(sqlite3_column_text(read, c));
      const std::array<double, 3> n = {sqlite3_column_double(read, 6), sqlite3_column_double(read, 7), sqlite3_column_double(read, 8)};
      check(db, sqlite3_reset(read), "reset");
      total += n[1];
      texts.push_back(t);
      nums.push_back(n);
    }
    for (size_t e = 0; e < ids.size(); ++e) {
      for (const farmregister::ProductSlot& p : {entry[0], entry[1]}) {
        const double share = nums[e][1] / total;
        const double qty = p.cantidad * share, vol = p.volumen * share;
        int i = 0;
        auto t = [&](const std::string& v) { bindText(db, ins, ++i, v); };
        auto q = [&](const QString& v) { bindText(db, ins, ++i, v.toStdString()); };
        auto n = [&](double v) { bindNum(db, ins, ++i, v); };
        t(n4(kYear)), t(h.fecha.dtos()), t(texts[e][0]), t(texts[e][1]), t(texts[e][2]), t(texts[e][3]), t(texts[e][4]);
        q(h.objeto.left(2)), t(texts[e][5]), q(h.nifApli), q(h.carApli), q(h.nifAse), q(h.ropoAse), q(h.desEqui), q(h.cenEqui);
        q(h.observa), q(h.hora), q(p.plaga), q(p.nombre), q(p.nRegistro), q(p.materia), q(p.eficacia), n(p.precio);
        n(nums[e][0]), n(nums[e][1]), n(nums[e][2]), n(qty), n(vol), n(qty * p.precio), n(vol), n(p.dosis);
        q(h.justiAl), q(h.tiMedida), q(h.inMedida), t(h.feMedida.dtos());
        done(db, ins, "insert treatment row");
        ++written;
      }
    }
    exec(db, "COMMIT");
  }
};

// The measured opening of --syscalls, a function of its own so that a profiler can be told to
// count it alone (valgrind --tool=callgrind --toggle-collect='*measuredOpening*').
[[gnu::noinline]] size_t measuredOpening(data::Store& store) { return openOurs(store); }

// A line on stderr written straight to the file, so that strace shows where a job starts and ends.
void marker(const char* text) {
  std::fflush(stderr);
  if (::write(2, text, std::strlen(text)) < 0) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  bool oursOnly = false, syscalls = false;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--ours-only") oursOnly = true;
    else if (arg == "--syscalls") syscalls = oursOnly = true;
    else if (arg == "--rows" && a + 1 < argc) kRegisterRows = std::max(kOwnEnclosures, std::atoi(argv[++a]));
  }
  QApplication app(argc, argv);
  QTemporaryDir dir;  // a folder of this run's own
  if (!dir.isValid()) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  const std::string folder = dir.path().toStdString();
  const std::vector<Enclosure> encl = enclosures();
  const std::vector<SectionRow> rows = sectionRows();
  {
    data::Store fresh(folder, bench::quietServices());
    fresh.startUp();
    fresh.closeAll();
  }
  fillFolder(folder, encl, rows);
  data::Store store(folder, bench::quietServices());
  store.ABREFI();

  if (syscalls) {
    size_t sink = openOurs(store);  // warm, as a second opening of the window is
    marker("@@ open begin\n");
    sink += measuredOpening(store);
    marker("@@ open end\n");
    std::printf("register window opened (%zu characters)\n", sink);
    store.closeAll();
    return 0;
  }

  sqlite3* db = nullptr;
  if (!oursOnly) {
    check(db, sqlite3_open((folder + "/register.db").c_str(), &db), "open");
    bench::peerCache(db);
    bench::durablePeer(db, bench::PeerJournal::Rollback);
    fillSqlite(db, encl, rows);
  }

  std::printf("farm register, holding with %d enclosure rows among %d register rows\n", kOwnEnclosures, kRegisterRows);
  size_t sink1 = 0, sink2 = 0;
  const double ours = best([&] { sink1 += openOurs(store); }, kRounds);
  const char* openLine = "open the register: scopes, totals, 2,000 rows, 6 sections";
  if (oursOnly) {
    std::printf("%-58s register %8.4f s\n", openLine, ours);
    store.closeAll();
    return 0;
  }
  const double theirs = best([&] { sink2 += openSqlite(db); }, kRounds);
  report(openLine, ours, theirs);

  // The selection: 200 of the holding's enclosures, spread over its plots.
  std::vector<uint32_t> selection;
  {
    platform::db::Cursor& c = store.cursor(farmregister::kEnclosures);
    int i = 0;
    for (c.goTop(); !c.eof(); c.skip(), ++i)
      if (i % (kOwnEnclosures / kSelected) == 0 && static_cast<int>(selection.size()) < kSelected) selection.push_back(c.recno());
  }
  double surface = 0;  // the selection's surface to treat, which the dialog's quantities are for
  {
    platform::db::Cursor& c = store.cursor(farmregister::kEnclosures);
    for (uint32_t r : selection) {
      c.go(r);
      surface += c.get(E::SuperTra);
    }
  }
  farmregister::Slots entry = products();
  for (int k = 0; k < 2; ++k) {
    farmregister::recomputeFromDose(entry[static_cast<size_t>(k)], surface);
    farmregister::recomputeFromLitres(entry[static_cast<size_t>(k)], surface);
  }
  int round = 0, written = 0;
  auto saveOurs = [&] {
    const farmregister::EntryOutcome out = farmregister::saveTreatmentEntry(store, header(++round), entry, selection);
    if (out.result != farmregister::EntryResult::Saved || out.skipped != 0) {
      std::fprintf(stderr, "the entry was not saved\n");
      std::exit(1);
    }
    written += out.rows;
  };

  std::vector<sqlite3_int64> ids;
  {
    sqlite3_stmt* q = prepare(db, "SELECT rowid FROM cuaderno WHERE campana=? AND nexplota=? ORDER BY nparcela, nrecinto");
    bindText(db, q, 1, n4(kYear));
    bindText(db, q, 2, n4(kHolding));
    int rc, i = 0;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
      if (i % (kOwnEnclosures / kSelected) == 0 && static_cast<int>(ids.size()) < kSelected) ids.push_back(sqlite3_column_int64(q, 0));
      ++i;
    }
    if (rc != SQLITE_DONE) fail(db, "selection");
    check(db, sqlite3_finalize(q), "finalize");
  }
  int sqlWritten = 0;
  {
    SqliteTreatment sqlSave(db, ids, entry);
    reportSave("record one treatment, 2 products over 200 enclosures", "sqlite synchronous=EXTRA, every commit durable as ours", saveOurs, [&] { sqlSave(); });
    sqlWritten += sqlSave.written;
  }

  // The fair peer: WAL, as SQLite runs on a shared folder, one transaction per user action. The
  // journal mode is the file's own from now on; our side is measured again beside it.
  exec(db, "PRAGMA journal_mode=WAL");
  exec(db, "PRAGMA synchronous=NORMAL");
  {
    const double o = best([&] { sink1 += openOurs(store); }, kRounds);
    const double t = best([&] { sink2 += openSqlite(db); }, kRounds);
    report("open the register (SQLite WAL)", o, t);
  }
  {
    std::printf("-- no es una comparación (abajo): SQLite no sincroniza sus commits y nuestro guardado sí\n");
    SqliteTreatment sqlSave(db, ids, entry);
    reportSave("record one treatment (SQLite WAL)", "sqlite synchronous=NORMAL, commits not synced", saveOurs, [&] { sqlSave(); });
    sqlWritten += sqlSave.written;
  }
  // The line above leaves SQLite's commits unsynced (synchronous=NORMAL) while a save of ours
  // ends with its journal and its table synced; the fair line beside it has SQLite sync each
  // commit too.
  exec(db, "PRAGMA synchronous=FULL");
  {
    std::printf("-- comparación (abajo): cada commit de SQLite sincronizado, como nuestro guardado\n");
    SqliteTreatment sqlSave(db, ids, entry);
    reportSave("record one treatment (SQLite WAL, each commit synced)", "sqlite synchronous=FULL, every commit durable as ours", saveOurs, [&] { sqlSave(); });
    sqlWritten += sqlSave.written;
  }
  std::printf("  (rows written: register %d, sqlite %d; characters read: %zu / %zu)\n", written, sqlWritten, sink1, sink2);

  // What the folder syncs of a save cost: one after a journal is made in the register's folder,
  // one after it is removed, each the median of as many rounds as the save's.
  {
    const std::string journal = folder + "/MEDIDA.JNL";
    std::vector<double> made, removed;
    for (int r = 0; r < kSaveRounds; ++r) {
      {
        platform::db::File f = platform::db::File::create(journal);
        f.writeExact(0, "x", 1);
        f.sync();
      }
      made.push_back(seconds([&] { platform::db::File::syncFolderOf(journal); }));
      platform::db::File::remove(journal);
      removed.push_back(seconds([&] { platform::db::File::syncFolderOf(journal); }));
    }
    std::sort(made.begin(), made.end());
    std::sort(removed.begin(), removed.end());
    std::printf("%-58s after a journal is made %8.5f s   after it is removed %8.5f s\n", "folder sync, median",
                made[made.size() / 2], removed[removed.size() / 2]);
  }

  check(db, sqlite3_close(db), "close");
  store.closeAll();
  return 0;
}
