// The table engine beside SQLite on the same work, in the same run. Prints one line per
// figure: engine time, SQLite time, and their ratio (engine / SQLite; lower is better).
#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bench_support.h"
#include "platform/db/cursor.h"
#include "platform/db/file.h"
#include "platform/db/group_save.h"
#include "platform/db/table.h"
#include "platform/text/codepage.h"

using namespace platform::db;
using platform::expr::Value;
using platform::text::Date;

// Syncs asked of the system by anyone in this process (SQLite included), counted while
// `countingSyncs` is set: files apart from folders. The engine counts its own (File::syncCount);
// these count the peer's the same way.
namespace {
std::atomic<bool> countingSyncs{false};
std::atomic<int> fileSyncs{0}, folderSyncs{0};
void noteSync(int fd) {
  if (!countingSyncs) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
    ++folderSyncs;
  else
    ++fileSyncs;
}
}  // namespace

extern "C" int fsync(int fd) {
  static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  noteSync(fd);
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
  noteSync(fd);
  return real(fd);
}

namespace {

constexpr int kRows = 100000;

struct Row {
  std::string code, name, date;  // date as yyyymmdd
  double amount;
  bool active;
};

std::vector<Row> makeRows() {
  std::mt19937 rng(42);
  static const char* first[] = {"JOSÉ", "MARÍA", "ÁNGEL", "NÚÑEZ", "PEÑA", "LUIS", "ANA", "CARMEN", "JUAN", "LUCÍA"};
  static const char* last[] = {"GARCÍA", "LÓPEZ", "MARTÍNEZ", "SÁNCHEZ", "PÉREZ", "GÓMEZ", "MUÑOZ", "IBÁÑEZ"};
  std::vector<Row> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    char code[11];
    std::snprintf(code, sizeof code, "C%09d", i * 7 + 3);  // unique codes, not in insert order
    std::string name = std::string(first[rng() % 10]) + " " + last[rng() % 8] + " " + std::to_string(rng() % 100000);
    Date d = Date::fromJulian(Date::fromYmd(2000, 1, 1).julian() + static_cast<int>(rng() % 9000));
    rows.push_back({code, name, d.dtos(), static_cast<double>(rng() % 10000000) / 100.0, rng() % 2 == 0});
  }
  std::shuffle(rows.begin(), rows.end(), rng);
  return rows;
}

bool engineOnly = false;  // --engine-only: skip SQLite, for profiling the engine alone

using bench::seconds;

void report(const char* what, double engine, double sqlite) {
  std::printf("%-52s engine %9.3f s   sqlite %9.3f s   ratio %6.3f   (%s)\n", what, engine, sqlite, engine / sqlite,
              bench::kCacheNote);
  std::fflush(stdout);
}

std::vector<TagSpec> tags() {
  return {{"NOMBRE", "UPPER(NOMBRE)"}, {"FECHA", "DTOS(FECHA)+CODIGO"}, {"CODIGO", "CODIGO", "!DELETED()", true, true}};
}

std::vector<FieldSpec> layout() {
  return {{"CODIGO", 'C', 10, 0}, {"NOMBRE", 'C', 40, 0}, {"FECHA", 'D', 8, 0}, {"IMPORTE", 'N', 12, 2}, {"ACTIVO", 'L', 1, 0}};
}

std::vector<std::pair<std::string, Value>> values(const Row& r) {
  return {{"CODIGO", Value::ofChar(r.code)},
          {"NOMBRE", Value::ofChar(platform::text::encode(QString::fromUtf8(r.name.c_str())))},
          {"FECHA", Value::ofDate(Date::fromDtos(r.date))},
          {"IMPORTE", Value::ofNum(r.amount)},
          {"ACTIVO", Value::ofLogical(r.active)}};
}

using bench::exec;

void sqliteTable(sqlite3* db, const std::string& name) {
  exec(db, "CREATE TABLE " + name + "(codigo TEXT, nombre TEXT, fecha TEXT, importe REAL, activo INTEGER)");
}

sqlite3* openSqlite(const std::string& path, bool wal) {
  sqlite3* db = bench::openPeer(path);
  if (wal) {
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");  // like the engine: no fsync per row
  }
  sqliteTable(db, "t");
  return db;
}

void sqliteIndexes(sqlite3* db, const std::string& table = "t") {
  exec(db, "CREATE INDEX " + table + "_nombre ON " + table + "(upper(nombre))");
  exec(db, "CREATE INDEX " + table + "_fecha ON " + table + "(fecha || codigo)");
  exec(db, "CREATE UNIQUE INDEX " + table + "_codigo ON " + table + "(codigo DESC)");
}

void sqliteInsert(sqlite3* db, const std::vector<Row>& rows, bool perRowTransaction, const std::string& table = "t") {
  sqlite3_stmt* st = bench::prepare(db, "INSERT INTO " + table + " VALUES(?,?,?,?,?)");
  if (!perRowTransaction) exec(db, "BEGIN");
  for (const Row& r : rows) {
    bench::bindStatic(st, 1, r.code);
    bench::bindStatic(st, 2, r.name);
    bench::bindStatic(st, 3, r.date);
    bench::bindDouble(st, 4, r.amount);
    bench::bindInt(st, 5, r.active);
    bench::stepDone(st);
  }
  if (!perRowTransaction) exec(db, "COMMIT");
  bench::finalize(st);
}

void runAll();
void saveSyncs(const bench::TempFolder& dir, const std::vector<Row>& rows);
void groupSaveLines();

}  // namespace

int main(int argc, char** argv) {
  engineOnly = argc > 1 && std::string(argv[1]) == "--engine-only";
  // --syncs-only: the lines of what a save asks the disk to keep, alone (seconds, not minutes);
  // --saves: the group saves' lines alone.
  if (argc > 1 && std::string(argv[1]) == "--syncs-only")
    return bench::run([] {
      const bench::TempFolder dir("engine-bench");
      saveSyncs(dir, makeRows());
    });
  const bool savesOnly = argc > 1 && std::string(argv[1]) == "--saves";
  return bench::run([savesOnly] {
    if (!savesOnly) runAll();
    groupSaveLines();
  });
}

namespace {

void runAll() {
  namespace fs = std::filesystem;
  const bench::TempFolder dir("engine-bench");
  const std::vector<Row> rows = makeRows();
  std::printf("table engine vs SQLite, %d rows, 3 tags\n", kRows);

  // Appends with the tags live, exclusive.
  double e = seconds([&] {
    auto t = Table::create((dir / "EXCL.DBF").string(), layout());
    t->createIndex(tags());
    Cursor c(t, "EXCL");
    for (const Row& r : rows) c.append(values(r));
    t->flush();
    t->close();
  });
  double s = engineOnly ? 1 : seconds([&] {
    sqlite3* db = openSqlite((dir / "excl.db").string(), false);
    sqliteIndexes(db);
    sqliteInsert(db, rows, false);
    bench::close(db);
  });
  report("appends, exclusive (one transaction)", e, s);

  // Appends shared: each one locked and visible to other processes at once.
  e = seconds([&] {
    {
      auto t = Table::create((dir / "SHAR.DBF").string(), layout());
      t->createIndex(tags());
      t->close();
    }
    auto t = Table::open((dir / "SHAR.DBF").string(), OpenMode::Shared);
    Cursor c(t, "SHAR");
    for (const Row& r : rows) c.append(values(r));
    t->close();
  });
  s = engineOnly ? 1 : seconds([&] {
    sqlite3* db = openSqlite((dir / "shared.db").string(), true);
    sqliteIndexes(db);
    sqliteInsert(db, rows, true);
    bench::close(db);
  });
  report("appends, shared (WAL, one transaction each)", e, s);

  // Random seeks per tag.
  std::mt19937 rng(7);
  std::vector<int> probes(kRows);
  for (int& p : probes) p = static_cast<int>(rng() % kRows);
  const char* seekSql[] = {"SELECT importe FROM t WHERE upper(nombre) = upper(?)",
                           "SELECT importe FROM t WHERE fecha || codigo = ?",
                           "SELECT importe FROM t WHERE codigo = ?"};
  const char* seekName[] = {"random seeks, UPPER(NOMBRE)", "random seeks, DTOS(FECHA)+CODIGO", "random seeks, CODIGO (desc, unique)"};
  const char* scanSql = "SELECT codigo, nombre, fecha, importe, activo FROM t ORDER BY upper(nombre)";

  // The seeks of one tag and the ordered scan on both sides; `warm` runs each side once before
  // the timed run, `scanTransaction` wraps SQLite's scan in one read transaction.
  auto seeksAndScan = [&](const std::shared_ptr<Table>& table, sqlite3* sq, const std::string& suffix, bool warm,
                          bool scanTransaction) {
    for (int tag = 0; tag < 3; ++tag) {
      Cursor c(table, "EXCL");
      c.setOrder(tag + 1);
      double sum1 = 0, sum2 = 0;
      auto ourSeeks = [&] {
        for (int p : probes) {
          const Row& r = rows[static_cast<size_t>(p)];
          std::string key = tag == 0 ? platform::text::encode(QString::fromUtf8(r.name.c_str()).toUpper())
                                     : tag == 1 ? r.date + r.code : r.code;
          if (c.seek(Value::ofChar(key))) sum1 += c.num("IMPORTE");
        }
      };
      if (warm) ourSeeks();
      sum1 = 0;
      const double ours = seconds(ourSeeks);
      sqlite3_stmt* st = bench::prepare(sq, seekSql[tag]);
      auto sqliteSeeks = [&] {
        for (int p : probes) {
          const Row& r = rows[static_cast<size_t>(p)];
          std::string key = tag == 1 ? r.date + r.code : tag == 0 ? r.name : r.code;
          bench::bindText(st, 1, key);
          if (bench::stepRow(st)) sum2 += sqlite3_column_double(st, 0);
          bench::reset(st);
        }
      };
      if (warm && !engineOnly) sqliteSeeks();
      sum2 = 0;
      const double theirs = engineOnly ? 1 : seconds(sqliteSeeks);
      bench::finalize(st);
      report((seekName[tag] + suffix).c_str(), ours, theirs);
      if (!engineOnly && std::abs(sum1 - sum2) > 1) std::printf("  (checksums differ: %.2f vs %.2f)\n", sum1, sum2);
    }

    // Full scan in tag order, reading every field.
    Cursor c(table, "EXCL");
    c.setOrder(1);
    double sum1 = 0, sum2 = 0;
    auto scan = [&c] {
      double sum = 0;
      Value code, name, date, amount, active;  // reused: get(i, out) keeps their capacity
      for (c.goTop(); !c.eof(); c.skip()) {
        c.get(0, code);
        c.get(1, name);
        c.get(2, date);
        c.get(3, amount);
        c.get(4, active);
        sum += amount.num + static_cast<double>(code.str.size() + name.str.size()) + (active.log ? 1 : 0) +
               (date.date.isEmpty() ? 0 : 1);
      }
      return sum;
    };
    const double ours = seconds([&] { sum1 = scan(); });
    sqlite3_stmt* st = bench::prepare(sq, scanSql);
    const double theirs = engineOnly ? 1 : seconds([&] {
      if (scanTransaction) exec(sq, "BEGIN");
      while (bench::stepRow(st)) {
        sum2 += sqlite3_column_double(st, 3) + sqlite3_column_bytes(st, 0) + sqlite3_column_bytes(st, 1) +
                sqlite3_column_int(st, 4) + (sqlite3_column_bytes(st, 2) ? 1 : 0);
      }
      bench::reset(st);
      if (scanTransaction) exec(sq, "COMMIT");
    });
    bench::finalize(st);
    report(("ordered scan, UPPER(NOMBRE)" + suffix).c_str(), ours, theirs);
    if (table->mode() != OpenMode::Shared) return;
    // The scan as one user action reads it (a list, an export): one read session, as SQLite's
    // side is one read transaction. The line above is each step a session of its own.
    double sum3 = 0;
    const double inSession = seconds([&] {
      const platform::db::ReadSession reading(table);
      sum3 = scan();
    });
    if (std::abs(sum3 - sum1) > 1) bench::fail("la lectura en una sesión no coincide con la otra");
    report(("ordered scan in one read session" + suffix).c_str(), inSession, theirs);
  };

  {
    std::printf("-- no son comparaciones (abajo): tabla abierta en exclusiva frente a SQLite en autocommit\n");
    auto t = Table::open((dir / "EXCL.DBF").string(), OpenMode::Exclusive);
    sqlite3* db = bench::openPeer((dir / "excl.db").string());
    seeksAndScan(t, db, "", false, false);
    t->close();
    bench::close(db);
  }

  // The same reads as the program makes them: our table opened shared (every read under the
  // sharing rules), SQLite in WAL mode with a read transaction per user action (each seek is
  // one, the whole scan is one) and the program's cache, as a program on
  // a shared folder would run it; both sides warm. The lines above stay for comparison with
  // earlier runs.
  {
    std::printf("-- comparaciones (abajo): las mismas lecturas como las hace el programa\n");
    auto shared = Table::open((dir / "EXCL.DBF").string(), OpenMode::Shared);
    sqlite3* wal = bench::openPeer((dir / "excl.db").string());
    exec(wal, "PRAGMA journal_mode=WAL");
    exec(wal, "PRAGMA synchronous=NORMAL");
    seeksAndScan(shared, wal, ", shared / WAL", true, true);
    shared->close();
    // Back to the rollback journal, so that the lines below measure what they always did.
    exec(wal, "PRAGMA journal_mode=DELETE");
    bench::close(wal);
  }

  // Bulk build of the three tags on a filled table.
  {
    auto b = Table::create((dir / "BULK.DBF").string(), layout());
    {
      Cursor c(b, "BULK");
      for (const Row& r : rows) c.append(values(r));
    }
    e = seconds([&] { b->createIndex(tags()); });
    b->close();
    sqlite3* db2 = openSqlite((dir / "bulk.db").string(), false);
    sqliteInsert(db2, rows, false);
    s = engineOnly ? 1 : seconds([&] { sqliteIndexes(db2); });
    bench::close(db2);
    report("bulk build of the three tags", e, s);
  }

  // Deleting every tenth row (exclusive, tags live).
  {
    auto d = Table::open((dir / "EXCL.DBF").string(), OpenMode::Exclusive);
    Cursor c(d, "EXCL");
    c.setOrder(0);
    e = seconds([&] {
      for (uint32_t r = 10; r <= static_cast<uint32_t>(kRows); r += 10) {
        c.go(r);
        c.markDeleted();
      }
      d->flush();
    });
    d->close();
    sqlite3* db3 = bench::openPeer((dir / "excl.db").string());
    s = engineOnly ? 1 : seconds([&] { exec(db3, "DELETE FROM t WHERE rowid % 10 = 0"); });
    bench::close(db3);
    report("deleting every tenth row", e, s);
  }

  saveSyncs(dir, rows);
}

// What one save of one table asks the disk to keep, shared: the engine's journal design beside
// SQLite's rollback journal (synchronous=EXTRA: like ours, a commit survives a power cut) on the
// same change, and in WAL mode (stated; the log synced at each commit).
void saveSyncs(const bench::TempFolder& dir, const std::vector<Row>& rows) {
  const std::vector<Row> some(rows.begin(), rows.begin() + 1000);
  {
    auto t = Table::create((dir / "SYNC.DBF").string(), layout());
    Cursor c(t, "SYNC");
    for (const Row& r : some) c.append(values(r));
    t->createIndex(tags());
    t->close();
  }
  auto t = Table::open((dir / "SYNC.DBF").string(), OpenMode::Shared);
  Cursor c(t, "SYNC");
  c.append(values(rows[1000]));  // the copy's mark of use goes on disk once, before its first save
  t->flush();
  struct Kind {
    const char* what;
    std::function<void()> engine;
    const char* sql;
  };
  const Kind kinds[] = {
      {"syncs of a one-table save: one row changed",
       [&] {
         if (!t->lock(3)) bench::fail("row 3 locked");
         std::string rec;
         t->read(3, rec);
         t->dbf().putField(rec, t->dbf().fieldIndex("IMPORTE"), Value::ofNum(12.5));
         t->write(3, rec);
         t->unlock(3);
         t->flush();
       },
       "UPDATE t SET importe = 12.5 WHERE rowid = 3"},
      {"syncs of a one-table save: one row added",
       [&] {
         c.append(values(rows[1001]));
         t->flush();
       },
       "INSERT INTO t VALUES('C999999999','NUEVO','20240101',1.0,1)"},
      {"syncs of a one-table save: three rows added",
       [&] {
         std::string records;
         for (size_t i = 1002; i < 1005; ++i) {
           std::string rec = t->dbf().blankRecord();
           for (const auto& [field, value] : values(rows[i])) t->dbf().putField(rec, t->dbf().fieldIndex(field), value);
           records += rec;
         }
         t->appendMany(records, 3);
         t->flush();
       },
       "INSERT INTO t VALUES('C999999997','A','20240101',1.0,1),('C999999996','B','20240101',1.0,1),"
       "('C999999995','C','20240101',1.0,1)"},
  };
  for (const char* mode : {"DELETE", "WAL"}) {
    sqlite3* db = openSqlite((dir / (std::string("sync-") + mode + ".db")).string(), false);
    bench::durablePeer(db, std::string(mode) == "WAL" ? bench::PeerJournal::Wal : bench::PeerJournal::Rollback);
    sqliteIndexes(db);
    sqliteInsert(db, some, false);
    for (const Kind& k : kinds) {
      const uint64_t data = File::syncCount(), folders = File::folderSyncCount();
      if (std::string(mode) == "DELETE") k.engine();
      const int engineData = static_cast<int>(File::syncCount() - data);
      const int engineFolders = static_cast<int>(File::folderSyncCount() - folders);
      fileSyncs = 0;
      folderSyncs = 0;
      countingSyncs = true;
      exec(db, k.sql);
      countingSyncs = false;
      if (std::string(mode) == "DELETE") {
        std::printf("%-52s engine %d + %d folder   sqlite %d + %d folder (rollback journal, synchronous=EXTRA)   ratio %6.3f\n", k.what,
                    engineData, engineFolders, fileSyncs.load(), folderSyncs.load(),
                    static_cast<double>(engineData + engineFolders) / std::max(1, fileSyncs.load() + folderSyncs.load()));
      } else {
        std::printf("%-52s sqlite %d + %d folder (WAL, synchronous=FULL, stated)\n", k.what, fileSyncs.load(), folderSyncs.load());
      }
      std::fflush(stdout);
    }
    bench::close(db);
  }
  t->close();
}

}  // namespace

namespace {

// The median of `rounds` calls: a sync's time varies from one to the next far more than the
// best of a few shows.
double medianOf(const std::function<void()>& fn, int rounds) {
  std::vector<double> t;
  for (int r = 0; r < rounds; ++r) t.push_back(seconds(fn));
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// One save of one table, and one user action over two tables, as the program makes them (the
// tables shared, 2,000 rows and three tags each, one row changed in each): the median of many
// saves and the syncs each asks of the system. Beside SQLite changing the same rows in one
// transaction, first with its rollback journal (the same design: old images on disk before the
// change, the change on disk before the commit is, the commit durable), then in WAL mode (a
// commit is one sync of the log, the tables written later); both as durable as ours.
//
// The syncs of the two-table action (its rows locked first, as the program's actions lock them),
// each needed:
//   2 journals made (the count and size to go back to, and the images of the locked rows), then
//   their folder: every journal the group's record will name is on disk first;
//   the group's record, then its folder: before any table byte is written, whatever a cut keeps
//   names the group and every journal it needs;
//   2 tables before the record goes, and the folder after it goes (the commit:
//   from then on the journals belong to a saved action). The journals go without a sync.
// A row locked only inside the group costs one more sync (its image, before it is written).
void groupSaveLines() {
  constexpr int kTableRows = 2000, kSaves = 150;
  const bench::TempFolder dir("group-save");
  std::vector<Row> rows = makeRows();
  rows.resize(kTableRows);
  for (const char* name : {"A", "B"}) {
    auto t = Table::create((dir / (std::string(name) + ".DBF")).string(), layout());
    {
      Cursor c(t, name);
      for (const Row& r : rows) c.append(values(r));
    }
    t->createIndex(tags());
    t->close();
  }
  auto a = Table::open((dir / "A.DBF").string(), OpenMode::Shared);
  auto b = Table::open((dir / "B.DBF").string(), OpenMode::Shared);
  Cursor ca(a, "A"), cb(b, "B");
  int round = 0;
  auto change = [&](Cursor& c) {
    c.go(static_cast<uint32_t>(1 + round * 37 % kTableRows));
    if (!c.lock()) bench::fail("registro bloqueado");
    c.replace({{"IMPORTE", Value::ofNum(round)}});
    c.unlock();
  };
  change(ca);  // the marks of use taken, out of the counts
  change(cb);
  uint64_t syncs = File::syncCount(), folders = File::folderSyncCount();
  const double one = medianOf(
      [&] {
        ++round;
        change(ca);
      },
      kSaves);
  const double oneSyncs = static_cast<double>(File::syncCount() - syncs) / kSaves;
  const double oneFolders = static_cast<double>(File::folderSyncCount() - folders) / kSaves;
  syncs = File::syncCount(), folders = File::folderSyncCount();
  const double two = medianOf(
      [&] {
        ++round;
        // The rows locked first, as every action of the program does.
        const uint32_t row = static_cast<uint32_t>(1 + round * 37 % kTableRows);
        if (!a->lock(row) || !b->lock(row)) bench::fail("registro bloqueado");
        GroupSave g({a, b});
        if (!g.tryBegin()) bench::fail("tablas bloqueadas");
        change(ca);
        change(cb);
        g.commit();
      },
      kSaves);
  const double twoSyncs = static_cast<double>(File::syncCount() - syncs) / kSaves;
  const double twoFolders = static_cast<double>(File::folderSyncCount() - folders) / kSaves;
  {
    // Every save is there, on both tables.
    std::string rec;
    ca.go(static_cast<uint32_t>(1 + round * 37 % kTableRows));
    cb.go(ca.recno());
    if (ca.num("IMPORTE") != round || cb.num("IMPORTE") != round) bench::fail("la acción no está guardada entera");
  }
  a->close();
  b->close();
  std::printf("saves, %d rows a table, 3 tags, median of %d\n", kTableRows, kSaves);
  std::printf("%-52s syncs per save %.1f (+ folder %.1f)\n", "one-table save", oneSyncs, oneFolders);
  std::printf("%-52s syncs per save %.1f (+ folder %.1f)\n", "two-table action (one save)", twoSyncs, twoFolders);
  if (engineOnly) {
    std::printf("%-52s engine %9.5f s\n%-52s engine %9.5f s\n", "one-table save", one, "two-table action (one save)", two);
    return;
  }
  for (const bool wal : {false, true}) {
    sqlite3* db = bench::openPeer((dir / (wal ? "wal.db" : "rollback.db")).string());
    bench::durablePeer(db, wal ? bench::PeerJournal::Wal : bench::PeerJournal::Rollback);
    for (const char* t : {"a", "b"}) {
      sqliteTable(db, t);
      sqliteIndexes(db, t);
      sqliteInsert(db, rows, false, t);
    }
    sqlite3_stmt* ua = bench::prepare(db, "UPDATE a SET importe=? WHERE rowid=?");
    sqlite3_stmt* ub = bench::prepare(db, "UPDATE b SET importe=? WHERE rowid=?");
    auto update = [&](sqlite3_stmt* st) {
      bench::bindDouble(st, 1, round);
      bench::bindInt(st, 2, 1 + round * 37 % kTableRows);
      bench::stepDone(st);
      if (sqlite3_changes(db) != 1) bench::fail("sqlite: fila no cambiada");
    };
    const double theirsOne = medianOf(
        [&] {
          ++round;
          update(ua);
        },
        kSaves);
    const double theirsTwo = medianOf(
        [&] {
          ++round;
          exec(db, "BEGIN");
          update(ua);
          update(ub);
          exec(db, "COMMIT");
        },
        kSaves);
    bench::finalize(ua);
    bench::finalize(ub);
    bench::close(db);
    const std::string mode = wal ? ", SQLite WAL" : ", SQLite rollback journal";
    for (const auto& [what, ours, theirs] : {std::tuple{"one-table save", one, theirsOne},
                                              std::tuple{"two-table action (one save)", two, theirsTwo}})
      std::printf("%-52s engine %9.5f s   sqlite %9.5f s   ratio %6.3f   (%s; %s)\n", (what + mode).c_str(), ours, theirs,
                  ours / theirs, bench::kCacheNote, bench::kDurableNote);
  }
}

}  // namespace
