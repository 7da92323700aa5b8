#pragma once
// What every benchmark shares: a temporary folder of its own for each run (two runs at once
// never touch each other's files), and SQLite calls that stop the run with the reason when
// one fails, so that a broken run never prints ratios.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

namespace detail {
inline std::vector<std::filesystem::path>& folders() {
  static std::vector<std::filesystem::path> f;
  return f;
}
inline void removeFolders() {
  for (const auto& p : folders()) {
    std::error_code ec;
    std::filesystem::remove_all(p, ec);
  }
  folders().clear();
}
}  // namespace detail

// Ends the run: says why on stderr, removes the run's folders, exits with 1.
[[noreturn]] inline void fail(const std::string& why) {
  std::fflush(stdout);
  std::fprintf(stderr, "benchmark failed: %s\n", why.c_str());
  detail::removeFolders();
  std::exit(1);
}

// A new folder under the system's temporary folder, named after the benchmark and unique to
// this run; removed when the object goes (or when the run fails).
class TempFolder {
 public:
  explicit TempFolder(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("agro-" + name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) fail("no se puede crear una carpeta temporal para " + name);
    path_ = pattern;
    detail::folders().push_back(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs a benchmark's body; an exception (the engine's errors included) fails the run with its
// message instead of aborting.
template <class F>
int run(F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    fail(e.what());
  }
  detail::removeFolders();
  return 0;
}

// The rows a bench fills: its own count, or AGRO_BENCH_ROWS when set (runs at 25,000, 50,000
// and 100,000 rows show how a figure grows with the table).
inline int rowsOr(int fallback) {
  const char* v = std::getenv("AGRO_BENCH_ROWS");
  if (!v || !*v) return fallback;
  const int n = std::atoi(v);
  if (n <= 0) fail(std::string("AGRO_BENCH_ROWS no válido: ") + v);
  return n;
}

// ---- timing ----

// Wall-clock seconds of one call.
inline double seconds(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The fastest of `rounds` calls: what the job costs with the machine's noise left out.
inline double best(const std::function<void()>& fn, int rounds) {
  double b = 1e300;
  for (int r = 0; r < rounds; ++r) b = std::min(b, seconds(fn));
  return b;
}

// ---- SQLite, every return code checked ----

inline void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK) fail(std::string("sqlite, ") + what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

inline sqlite3* open(const std::string& path) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open(path.c_str(), &db);
  if (rc != SQLITE_OK) {
    const std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    fail("sqlite, abrir " + path + ": " + why);
  }
  return db;
}

// The SQLite peer's page cache: as large as the records' block cache the program keeps for each
// table it opens (16 MB), so that no ratio owes anything to a smaller cache on one side. Every
// ratio line names both.
inline constexpr int kCacheMb = 16;
inline constexpr const char* kCacheNote = "cache ours 16 MB, sqlite 16 MB";

inline void peerCache(sqlite3* db) {
  char* err = nullptr;
  const std::string sql = "PRAGMA cache_size=-" + std::to_string(kCacheMb * 1024);
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string why = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    fail("sqlite: " + why + "\n  en " + sql);
  }
}

// A peer's connection: opened and given the program's cache.
inline sqlite3* openPeer(const std::string& path) {
  sqlite3* db = open(path);
  peerCache(db);
  return db;
}

inline void close(sqlite3* db) {
  if (sqlite3_close(db) != SQLITE_OK) fail(std::string("sqlite, cerrar: ") + sqlite3_errmsg(db));
}

inline void exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string why = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    fail("sqlite: " + why + "\n  en " + sql);
  }
}

// A saving peer as durable as we are: a save of ours, its journal's removal included, is on disk
// when it is acknowledged. SQLite's rollback journal does that only with synchronous=EXTRA (under
// FULL the journal's removal is not synced, so a power cut just after the commit can bring the
// journal back and undo an acknowledged transaction); in WAL mode FULL syncs the log at each
// commit. Every save line names the setting (kDurableNote).
enum class PeerJournal { Rollback, Wal };
inline constexpr const char* kDurableNote = "rollback journal: synchronous=EXTRA, WAL: synchronous=FULL; every commit durable, as ours";
inline void durablePeer(sqlite3* db, PeerJournal journal) {
  exec(db, journal == PeerJournal::Wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
  exec(db, journal == PeerJournal::Wal ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=EXTRA");
}

inline sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    fail(std::string("sqlite: ") + sqlite3_errmsg(db) + "\n  en " + sql);
  return st;
}

// One step of a query: true with a row, false at its end.
inline bool stepRow(sqlite3_stmt* st) {
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(std::string("sqlite, paso: ") + sqlite3_errmsg(sqlite3_db_handle(st)));
}

// A statement that returns no rows (an insert), run once and made ready for the next.
inline void stepDone(sqlite3_stmt* st) {
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) fail(std::string("sqlite, paso: ") + sqlite3_errmsg(sqlite3_db_handle(st)));
  check(sqlite3_db_handle(st), sqlite3_reset(st), "reset");
}

inline void reset(sqlite3_stmt* st) { check(sqlite3_db_handle(st), sqlite3_reset(st), "reset"); }

inline void finalize(sqlite3_stmt* st) { check(sqlite3_db_handle(st), sqlite3_finalize(st), "finalize"); }

inline void bindText(sqlite3_stmt* st, int i, const std::string& s) {
  check(sqlite3_db_handle(st), sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT),
        "bind");
}
// The text stays alive and unchanged until the statement has run (no copy, as a tight loop binds).
inline void bindStatic(sqlite3_stmt* st, int i, const std::string& s) {
  check(sqlite3_db_handle(st), sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()), SQLITE_STATIC), "bind");
}
inline void bindDouble(sqlite3_stmt* st, int i, double v) {
  check(sqlite3_db_handle(st), sqlite3_bind_double(st, i, v), "bind");
}
inline void bindInt(sqlite3_stmt* st, int i, int v) { check(sqlite3_db_handle(st), sqlite3_bind_int(st, i, v), "bind"); }

}  // namespace bench
