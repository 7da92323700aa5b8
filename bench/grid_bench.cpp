// The data grid's model scrolling through 100,000 rows beside SQLite doing the equivalent paged
// queries, in the same run. Each page asks what a view asks for every visible row: the text of
// every column and the row's colour. Prints the total, the time per page and the ratio
// (grid / SQLite; lower is better).
#include <sqlite3.h>

#include <QCoreApplication>
#include <QLocale>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/core/date.h"
#include "platform/db/workspace.h"
#include "platform/gui/cursor_model.h"
#include "platform/text/codepage.h"

using namespace platform::db;
using namespace platform::gui;
using platform::expr::Value;
using platform::text::Date;

namespace {

constexpr int kRows = 100000;
constexpr int kPage = 30;  // rows on a screen
constexpr int kJumps = 2000;

struct Row {
  std::string code, name, date;
  double amount;
  bool active;
};

std::vector<Row> makeRows() {
  std::mt19937 rng(42);
  static const char* first[] = {"JOSÉ", "MARÍA", "ÁNGEL", "NÚÑEZ", "PEÑA", "LUIS", "ANA", "CARMEN"};
  static const char* last[] = {"GARCÍA", "LÓPEZ", "MARTÍNEZ", "SÁNCHEZ", "PÉREZ", "MUÑOZ"};
  std::vector<Row> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    char code[11];
    std::snprintf(code, sizeof code, "C%09d", i * 7 + 3);
    std::string name = std::string(first[rng() % 8]) + " " + last[rng() % 6] + " " + std::to_string(rng() % 100000);
    Date d = Date::fromJulian(Date::fromYmd(2000, 1, 1).julian() + static_cast<int>(rng() % 9000));
    rows.push_back({code, name, d.dtos(), static_cast<double>(rng() % 10000000) / 100.0, rng() % 2 == 0});
  }
  std::shuffle(rows.begin(), rows.end(), rng);
  return rows;
}

using bench::seconds;

void report(const char* what, int times, double grid, double sqlite, const char* each = "page") {
  std::printf("%-40s grid %8.3f s (%7.1f us/%s)   sqlite %8.3f s (%7.1f us/%s)   ratio %6.2f   (%s)\n", what, grid,
              grid / times * 1e6, each, sqlite, sqlite / times * 1e6, each, grid / sqlite, bench::kCacheNote);
  std::fflush(stdout);
}

using bench::exec;

// What the grid shows for a SQLite row, formed as the grid forms it, so both sides do the
// same text work.
size_t formatSqliteRow(sqlite3_stmt* st, std::string& lastCode) {
  const auto* code = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  lastCode = code;
  QString a = QString::fromUtf8(code);
  QString b = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  QString c = Date::fromDtos(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))).toText();
  QString d = QLocale(QLocale::Spanish).toString(sqlite3_column_double(st, 3), 'f', 2);
  QString e = sqlite3_column_int(st, 4) ? QStringLiteral("T") : QStringLiteral("F");
  QColor colour = sqlite3_column_int(st, 4) ? QColor(0xBE, 0xD7, 0xBE) : QColor(0xE6, 0xE6, 0xE6);
  return static_cast<size_t>(a.size() + b.size() + c.size() + d.size() + e.size()) + (colour.isValid() ? 1 : 0);
}

void runAll() {
  namespace fs = std::filesystem;
  const bench::TempFolder folder("grid-bench");
  const fs::path dir = folder.path();
  const std::vector<Row> rows = makeRows();
  std::printf("grid model vs SQLite paged queries, %d rows, %d rows a page\n", kRows, kPage);

  {
    auto t = Table::create((dir / "GRID.DBF").string(),
                           {{"CODIGO", 'C', 10, 0}, {"NOMBRE", 'C', 40, 0}, {"FECHA", 'D', 8, 0},
                            {"IMPORTE", 'N', 12, 2}, {"ACTIVO", 'L', 1, 0}});
    {
      Cursor c(t, "GRID");
      for (const Row& r : rows)
        c.append({{"CODIGO", Value::ofChar(r.code)},
                  {"NOMBRE", Value::ofChar(platform::text::encode(QString::fromUtf8(r.name.c_str())))},
                  {"FECHA", Value::ofDate(Date::fromDtos(r.date))},
                  {"IMPORTE", Value::ofNum(r.amount)},
                  {"ACTIVO", Value::ofLogical(r.active)}});
    }
    t->createIndex({{"CODIGO", "CODIGO"}});
    t->close();
  }
  sqlite3* db = bench::openPeer((dir / "grid.db").string());
  exec(db, "CREATE TABLE t(codigo TEXT, nombre TEXT, fecha TEXT, importe REAL, activo INTEGER)");
  {
    sqlite3_stmt* st = bench::prepare(db, "INSERT INTO t VALUES(?,?,?,?,?)");
    exec(db, "BEGIN");
    for (const Row& r : rows) {
      bench::bindStatic(st, 1, r.code);
      bench::bindStatic(st, 2, r.name);
      bench::bindStatic(st, 3, r.date);
      bench::bindDouble(st, 4, r.amount);
      bench::bindInt(st, 5, r.active);
      bench::stepDone(st);
    }
    exec(db, "COMMIT");
    bench::finalize(st);
    exec(db, "CREATE INDEX t_codigo ON t(codigo)");
  }

  // The program opens its tables shared.
  Workspace ws(dir.string());
  ws.open("GRID", "GRID").setOrder("CODIGO");
  auto makeModel = [&] {
    auto m = std::make_unique<CursorModel>(Alias(ws, "GRID"));
    m->setColumns({GridColumn::field("Código", "CODIGO", 80), GridColumn::field("Nombre", "NOMBRE", 250),
                   GridColumn::field("Fecha", "FECHA", 70),
                   GridColumn::field("Importe", "IMPORTE", 90, "@E 99,999,999.99"),
                   GridColumn::field("Activo", "ACTIVO", 20)});
    m->setRowColors([](const RowView& r) {
      return RowColors{Qt::black, r.logical("ACTIVO") ? QColor(0xBE, 0xD7, 0xBE) : QColor(0xE6, 0xE6, 0xE6)};
    });
    return m;
  };
  const int pages = (kRows + kPage - 1) / kPage;
  size_t sink1 = 0, sink2 = 0;

  auto showPage = [&](CursorModel& m, int first) {
    for (int r = first; r < std::min(first + kPage, m.rowCount()); ++r) {
      for (int c = 0; c < m.columnCount(); ++c)
        sink1 += static_cast<size_t>(m.data(m.index(r, c), Qt::DisplayRole).toString().size());
      sink1 += m.data(m.index(r, 0), Qt::BackgroundRole).isValid() ? 1 : 0;
    }
  };

  // Page down from the top to the end.
  auto pageDown = [&](const char* what) {
    auto m = makeModel();
    double g = seconds([&] {
      for (int p = 0; p < pages; ++p) showPage(*m, p * kPage);
    });
    std::printf("  (model read %llu records for %d rows)\n", static_cast<unsigned long long>(m->recordReads()), kRows);
    sqlite3_stmt* st =
        bench::prepare(db, "SELECT codigo, nombre, fecha, importe, activo FROM t WHERE codigo > ? ORDER BY codigo LIMIT ?");
    double s = seconds([&] {
      std::string last;
      for (int p = 0; p < pages; ++p) {
        bench::bindText(st, 1, last);
        bench::bindInt(st, 2, kPage);
        std::string next = last;
        while (bench::stepRow(st)) sink2 += formatSqliteRow(st, next);
        bench::reset(st);
        last = next;
      }
    });
    bench::finalize(st);
    report(what, pages, g, s);
  };
  pageDown("page down through all rows (keyset)");

  // Jumps: the scroll bar dragged to random places.
  {
    std::mt19937 rng(7);
    std::vector<int> targets(kJumps);
    for (int& t : targets) t = static_cast<int>(rng() % static_cast<unsigned>(kRows - kPage));
    auto m = makeModel();
    double g = seconds([&] {
      for (int t : targets) showPage(*m, t);
    });
    std::printf("  (model read %llu records for %d pages)\n", static_cast<unsigned long long>(m->recordReads()),
                kJumps);
    sqlite3_stmt* st = bench::prepare(db, "SELECT codigo, nombre, fecha, importe, activo FROM t ORDER BY codigo LIMIT ? OFFSET ?");
    double s = seconds([&] {
      std::string last;
      for (int t : targets) {
        bench::bindInt(st, 1, kPage);
        bench::bindInt(st, 2, t);
        while (bench::stepRow(st)) sink2 += formatSqliteRow(st, last);
        bench::reset(st);
      }
    });
    bench::finalize(st);
    std::printf("  -- not a comparison (below): LIMIT/OFFSET makes SQLite walk every row before the page\n");
    report("random pages (LIMIT/OFFSET)", kJumps, g, s);
    std::printf("  -- end of what is not a comparison\n");
  }

  // Opening the grid: the row count of the whole table.
  auto open = [&](const char* what) {
    const int kOpens = 200;
    double g = seconds([&] {
      for (int i = 0; i < kOpens; ++i) {
        auto m = makeModel();
        sink1 += static_cast<size_t>(m->rowCount());
      }
    });
    sqlite3_stmt* st = bench::prepare(db, "SELECT count(*) FROM t");
    double s = seconds([&] {
      for (int i = 0; i < kOpens; ++i) {
        if (!bench::stepRow(st)) bench::fail("sqlite: count(*) sin fila");
        sink2 += static_cast<size_t>(sqlite3_column_int(st, 0));
        bench::reset(st);
      }
    });
    bench::finalize(st);
    report(what, kOpens, g, s, "open");

    // What the user waits for when a grid opens: the count and the first page shown.
    const double gp = seconds([&] {
      for (int i = 0; i < kOpens; ++i) {
        auto m = makeModel();
        sink1 += static_cast<size_t>(m->rowCount());
        showPage(*m, 0);
      }
    });
    // SQLite: both queries prepared once, the two in one read transaction, with the program's
    // cache (with its default one the count pushes the first page's rows out, and each opening
    // reads them again).
    sqlite3_stmt* count = bench::prepare(db, "SELECT count(*) FROM t");
    // The first page as page down asks for it, from before the first key (the planner walks the
    // index for that form; with no key it may sort the table instead).
    sqlite3_stmt* first =
        bench::prepare(db, "SELECT codigo, nombre, fecha, importe, activo FROM t WHERE codigo > ? ORDER BY codigo LIMIT ?");
    const double sp = seconds([&] {
      for (int i = 0; i < kOpens; ++i) {
        exec(db, "BEGIN");
        if (!bench::stepRow(count)) bench::fail("sqlite: count(*) sin fila");
        sink2 += static_cast<size_t>(sqlite3_column_int(count, 0));
        bench::reset(count);
        const std::string before;  // bound, so never the one formatSqliteRow writes
        std::string last;
        bench::bindText(first, 1, before);
        bench::bindInt(first, 2, kPage);
        while (bench::stepRow(first)) sink2 += formatSqliteRow(first, last);
        bench::reset(first);
        exec(db, "COMMIT");
      }
    });
    bench::finalize(count);
    bench::finalize(first);
    report((std::string(what) + ", first page shown").c_str(), kOpens, gp, sp, "open");
  };
  open("open: row count of 100,000 rows");

  // The fair peer: SQLite in WAL mode, as on a shared folder; each page and each count is one
  // read transaction, as each is one user action. Our side is the same shared table as above.
  exec(db, "PRAGMA journal_mode=WAL");
  pageDown("page down (SQLite WAL)");
  open("open: row count (SQLite WAL)");

  std::printf("  (characters formed: grid %zu, sqlite %zu)\n", sink1, sink2);
  ws.closeAll();
  bench::close(db);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return bench::run(runAll);
}
