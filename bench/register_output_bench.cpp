// The complete register PDF of a holding with 2,000 treatment rows (every sheet laid out,
// the forms filled, the sheets joined), beside SQLite reading the same rows in the register's
// order (for scale only). Prints seconds per 100 pages and the ratio.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <sqlite3.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "../resources/forms/official_forms.h"
#include "bench_support.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/pdf/toolkit.h"
#include "register_output/register_output.h"

namespace {

// The number of treatment rows appended to CUADER1 in main and of rows inserted into the SQLite
// table, so both sides handle the same count.
constexpr int kRows = 2000;
namespace al = tables::alias;
using platform::db::RowValues;

// Treats SQLITE_OK, SQLITE_DONE and SQLITE_ROW all as success, so one helper serves open, exec,
// prepare, step and reset. Any other code prints the step's name and the connection's last message
// and returns false, which the callers chain through `ok` so that later steps are skipped.
bool check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
  return false;
}

// Times the whole SQLite side, from before the open to after the close. It builds an in-memory
// table indexed in the register's key order, inserts kRows rows in one transaction, then reads
// them back ordered. It returns -1 if any step fails.
double sqlitePeer() {
  sqlite3* db = nullptr;
  const auto t0 = std::chrono::steady_clock::now();
  if (!check(sqlite3_open(":memory:", &db), db, "open")) return -1;
  // The `&&` chain stops at the first failing statement. The index columns are those of the ORDER
  // BY below. A negative cache_size is taken in KiB, so -16384 asks for 16 MiB.
  bool ok = check(sqlite3_exec(db, "CREATE TABLE t(campana TEXT, explota TEXT, fecha TEXT, ident TEXT, nombre TEXT, importe REAL)",
                               nullptr, nullptr, nullptr), db, "create") &&
            check(sqlite3_exec(db, "CREATE INDEX k ON t(campana, explota, fecha, ident)", nullptr, nullptr, nullptr), db, "index") &&
            check(sqlite3_exec(db, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr), db, "cache") &&
            check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* ins = nullptr;
  // Campaign and holding are literals in the statement, matching the register's rows for holding "
  // 1" in 2023. Only date, id, name and amount are bound per row.
  ok = ok && check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES('2023','   1',?,?,?,?)", -1, &ins, nullptr), db, "prepare");
  for (int i = 0; ok && i < kRows; ++i) {
    // For i = 5 the text is "2023" + "15" + "15" = "20231515". Both parts stay two digits (10–21
    // and 10–27), so every key has eight characters.
    const std::string date = "2023" + std::to_string(10 + i % 12) + std::to_string(10 + i % 18);
    // The ids cycle through 100–139, as the CUADER1 Identifi values do in main.
    const std::string id = std::to_string(100 + i % 40);
    const std::string name = "PRODUCTO" + std::to_string(i);
    // SQLITE_TRANSIENT makes SQLite copy the text, because these strings end with the loop
    // iteration.
    sqlite3_bind_text(ins, 1, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 4, i);
    // The reset is needed before the same statement can be stepped again for the next row.
    ok = check(sqlite3_step(ins), db, "insert") && check(sqlite3_reset(ins), db, "reset");
  }
  // Runs whether or not an insert failed, so the statement is released on both paths.
  sqlite3_finalize(ins);
  ok = ok && check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  double sink = 0;
  // Each pass prepares, steps and finalizes its own statement, so preparation is timed three times
  // too.
  for (int pass = 0; ok && pass < 3; ++pass) {  // treatments I, II and the enclosures read
    sqlite3_stmt* q = nullptr;
    ok = check(sqlite3_prepare_v2(db, "SELECT * FROM t WHERE campana='2023' AND explota='   1' ORDER BY campana, explota, fecha, ident",
                                  -1, &q, nullptr), db, "select");
    int rc = SQLITE_ROW;
    while (ok && (rc = sqlite3_step(q)) == SQLITE_ROW) sink += sqlite3_column_double(q, 5);
    // The loop leaves on SQLITE_DONE or on an error, and check tells the two apart.
    ok = ok && check(rc, db, "step");
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  // Testing sink keeps the summed reads in use. Each pass adds 0+…+1999 = 1,999,000, so three
  // passes give 5,997,000.
  if (!ok || sink < 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  // Uses the offscreen platform so QApplication starts without a display, unless the caller
  // already chose a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  data::Store store(folder, platform::Services{});
  store.startUp();
  // Each official form template is written into the data folder under its name, where the register
  // can fill it.
  for (const auto& [name, form] : forms::officialForms()) platform::pdf::writeFormTemplate(form, folder + "/" + name);
  store.cursor(al::EXPLOTA).goTop();  // the seeded holding "   1"
  // Replaces the fields of the row that goTop just selected.
  store.cursor(al::EXPLOTA).replace(RowValues().set(tables::EXPLOTA::Nombre, QStringLiteral("Cortijo de pruebas")));
  // Adds 40 enclosures, ids 100–139, which are exactly the Identifi values the treatment rows use.
  for (int i = 0; i < 40; ++i)
    store.cursor(al::CUADERNO).append(RowValues()
                                          .set(tables::CUADERNO::CAMPANA, QStringLiteral("2023"))
                                          .set(tables::CUADERNO::NExplota, QStringLiteral("   1"))
                                          .set(tables::CUADERNO::Identifi, QString::number(100 + i))
                                          .set(tables::CUADERNO::Superficie, 1.5)
                                          .set(tables::CUADERNO::SuperTra, 1.25));
  // For example, i = 45 gives Identifi 105, date 2023-10-18 (1+45%12 = 10, 1+45%28 = 18) and
  // Importe 45.
  for (int i = 0; i < kRows; ++i)
    store.cursor(al::CUADER1).append(RowValues()
                                         .set(tables::CUADER1::CAMPANA, QStringLiteral("2023"))
                                         .set(tables::CUADER1::NExplota, QStringLiteral("   1"))
                                         .set(tables::CUADER1::Identifi, QString::number(100 + i % 40))
                                         .set(tables::CUADER1::Objeto, QStringLiteral("Cu"))
                                         .set(tables::CUADER1::Fecha, platform::text::Date::fromYmd(2023, 1 + i % 12, 1 + i % 28))
                                         .set(tables::CUADER1::Plaga, QStringLiteral("REPILO"))
                                         .set(tables::CUADER1::FitoNom, QStringLiteral("PRODUCTO%1").arg(i))
                                         .set(tables::CUADER1::FitoCan, 2.5)
                                         .set(tables::CUADER1::Importe, i));
  store.cursor(al::CUADERNO).setOrder(1);
  store.cursor(al::CUADERNO).goTop();
  register_output::hooks().wait = [](const QString&, const QString&, int) {};  // the pauses are not work
  // The toolkit's own join, timed: what joining the sheets (every one read whole into memory,
  // then written once) costs of the whole.
  double joining = 0;
  // Wraps joinPdfs so that only the join itself is timed. Because `joining` is assigned rather
  // than added to, it keeps the time of the last join only.
  register_output::hooks().join = [&joining](const std::string& folder, const std::string& pattern, const std::string& output) {
    const auto j0 = std::chrono::steady_clock::now();
    platform::pdf::Result r = platform::pdf::joinPdfs(folder, pattern, output);
    joining = std::chrono::duration<double>(std::chrono::steady_clock::now() - j0).count();
    return r;
  };

  const auto t0 = std::chrono::steady_clock::now();
  // Only this call lies inside the timing that starts above.
  const bool built = register_output::IMPRIMETODO(store, 2023, QString(), {true, false, false}, {});
  const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!built) {
    std::fprintf(stderr, "el Cuaderno no se ha generado\n");
    return 1;
  }
  const std::string pdf = folder + "/PDF/CUADERNO2023.pdf";
  QPDF q;
  q.processFile(pdf.c_str());
  // QPDF counts the pages of the joined output, and every per-page figure below divides by this
  // count.
  const int pages = static_cast<int>(QPDFPageDocumentHelper(q).getAllPages().size());
  // Run after the register so the two timings never overlap.
  const double peer = sqlitePeer();
  // Also keeps the ratio below from dividing by zero or by a failed result.
  if (peer <= 0) return 1;
  std::printf("complete register, %d treatment rows, %d pages, %lld bytes\n", kRows, pages,
              static_cast<long long>(std::filesystem::file_size(pdf)));
  // For example, 12 s over 400 pages prints 3 s per 100 pages.
  std::printf("%-44s %9.3f s   %7.3f s per 100 pages\n", "complete register PDF", whole, whole / pages * 100);
  std::printf("%-44s %9.3f s   %7.3f s per 100 pages   (%.0f %% of the whole)\n", "  of which joining the sheets", joining,
              joining / pages * 100, whole > 0 ? joining / whole * 100 : 0.0);
  std::printf("%-44s register %9.3f s   sqlite %9.3f s   ratio %8.1f   (%s, in memory)\n", "register vs ordered reads",
              whole, peer, whole / peer, bench::kCacheNote);
  return 0;
}
