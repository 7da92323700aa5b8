// The data store's own jobs, beside SQLite doing a comparable job in the same run. Prints one
// line per figure: "<what>  <seconds>", and SQLite's job and seconds where there is one.
//  - start-up of an empty folder: create the 37 tables, reorganise them, open the 46 cursors;
//  - an ordinary start that builds all 35 index files and opens the cursors;
//  - the reorganisation of a folder whose register section CUADER1 holds 100,000 rows.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "bench_support.h"
#include "register_rows.h"
#include "data/catalogue.h"
#include "data/reorganise.h"
#include "data/store.h"
#include "platform/db/table.h"
#include "platform/files.h"
#include "platform/text/codepage.h"
#include "quiet_services.h"

namespace {

namespace fs = std::filesystem;
using platform::db::Dbf;
using platform::db::OpenMode;
using platform::db::Table;
using platform::expr::Value;
using platform::text::Date;

constexpr int kRegisterRows = 100000;

using bench::seconds;

void line(const char* what, double s, const char* sqliteWhat = nullptr, double sq = 0) {
  if (sqliteWhat)
    std::printf("%-58s %8.3f   | sqlite: %-44s %8.3f   (%s)\n", what, s, sqliteWhat, sq, bench::kCacheNote);
  else
    std::printf("%-58s %8.3f\n", what, s);
  std::fflush(stdout);
}

using bench::exec;

std::string sqlType(char t) { return t == 'N' ? "REAL" : t == 'L' ? "INTEGER" : "TEXT"; }

// The same table shape in SQLite: a column per distinct field name, an index per tag on the
// key's fields (functions left out).
std::string createSql(const data::TableDef& t) {
  std::string sql = "CREATE TABLE " + t.name + " (";
  std::set<std::string> seen;
  bool first = true;
  for (const auto& f : t.fields) {
    std::string name = QString::fromStdString(f.name).toUpper().toStdString();
    if (!seen.insert(name).second) name += "_2";
    sql += (first ? "" : ", ") + name + " " + sqlType(f.type);
    first = false;
  }
  sql += ");";
  int n = 0;
  for (const auto& tag : t.tags) {
    std::string cols;
    const QStringList parts = QString::fromStdString(tag.key).split(QLatin1Char('+'));
    for (QString p : parts) {
      while (p.contains(QLatin1Char('('))) p = p.section(QLatin1Char('('), 1);
      p = p.section(QLatin1Char(')'), 0, 0).section(QLatin1Char(','), 0, 0).trimmed().toUpper();
      if (p.isEmpty()) continue;
      cols += (cols.empty() ? "" : ", ") + p.toStdString();
    }
    sql += " CREATE INDEX " + t.name + "_" + std::to_string(++n) + " ON " + t.name + " (" + cols + ");";
  }
  return sql;
}

// CUADER1 rows of a few holdings over a few campaigns; one row in ten deleted.
void fillSqliteRegister(sqlite3* db) {
  exec(db, "BEGIN");
  sqlite3_stmt* st = bench::prepare(db,
                                    "INSERT INTO CUADER1 (CAMPANA, NEXPLOTA, NPARCELA, NRECINTO, IDENTIFI, FECHA, HORA, "
                                    "FITONOM, FITOCAN, SUPERFICIE) VALUES (?,?,?,?,?,?,?,?,?,?)");
  std::mt19937 rng(42);
  for (int i = 0; i < kRegisterRows; ++i) {
    const int holding = 1 + static_cast<int>(rng() % 20);
    const int year = 2015 + static_cast<int>(rng() % 8);
    bench::bindText(st, 1, std::to_string(year));
    bench::bindInt(st, 2, holding);
    bench::bindInt(st, 3, 1 + static_cast<int>(rng() % 30));
    bench::bindInt(st, 4, 1);
    bench::bindText(st, 5, std::to_string(holding) + "-" + std::to_string(rng() % 30));
    bench::bindText(st, 6, std::to_string(year * 10000 + 101 + static_cast<int>(rng() % 12) * 100 + static_cast<int>(rng() % 28)));
    bench::bindText(st, 7, std::to_string(rng() % 86400));
    bench::bindText(st, 8, "PRODUCTO ÑÚ");
    bench::bindDouble(st, 9, static_cast<double>(rng() % 100000) / 100.0);
    bench::bindDouble(st, 10, static_cast<double>(rng() % 1000000) / 10000.0);
    bench::stepDone(st);
  }
  bench::finalize(st);
  exec(db, "COMMIT");
  exec(db, "DELETE FROM CUADER1 WHERE rowid % 10 = 4");
}

void runAll() {
  const bench::TempFolder folder("store-bench");
  const fs::path root = folder.path();
  std::printf("data store jobs (seconds)\n");

  // Start-up of an empty folder.
  const fs::path fresh = root / "fresh";
  fs::create_directories(fresh);
  data::Store store(fresh.string(), bench::quietServices());
  double e = seconds([&] { store.startUp(); });
  double s = seconds([&] {
    sqlite3* db = bench::openPeer((root / "fresh.db").string());
    exec(db, "BEGIN");
    for (const auto& t : data::mainTables()) exec(db, createSql(t));
    exec(db, "COMMIT");
    bench::close(db);
  });
  line("start-up, empty folder (create 37, reorganise, open 46)", e, "create 37 tables and 109 indexes", s);

  // An ordinary start that rebuilds every index file.
  store.closeAll();
  for (const auto& name : data::indexBuildOrder()) fs::remove(store.file(name + ".CDX"));
  e = seconds([&] { store.startUp(); });
  line("ordinary start building 35 index files, open 46", e);
  store.closeAll();
  e = seconds([&] { store.ABREFI(); });
  line("open the 46 cursors", e);
  store.closeAll();

  // The reorganisation of a folder with a large register.
  const fs::path big = root / "register";
  fs::create_directories(big);
  {
    data::Store b(big.string(), bench::quietServices());
    b.startUp();
    b.closeAll();
  }
  bench::fillRegister(big, kRegisterRows, true);
  sqlite3* db = bench::openPeer((root / "register.db").string());
  exec(db, createSql(*data::findTable("CUADER1")));
  fillSqliteRegister(db);
  data::Store b(big.string(), bench::quietServices());
  b.ABREFI();
  e = seconds([&] {
    if (!data::INDEXAYA(b)) bench::fail("la reorganización no ha terminado");
  });
  s = seconds([&] {
    exec(db, "VACUUM");
    exec(db, "REINDEX");
  });
  bench::close(db);
  std::printf("-- not a comparison (below): VACUUM + REINDEX does other work than a reorganisation\n");
  line("reorganisation, CUADER1 with 100,000 rows (10% deleted)", e, "VACUUM + REINDEX of the same table", s);
  b.closeAll();
}

}  // namespace

int main() { return bench::run(runAll); }
