// A 2,000-row listing with two levels of groups and totals, laid out and written to PDF, beside
// SQLite computing the same group totals with GROUP BY (for scale: the report's work is the
// layout and the drawing, SQLite's only the sums). Prints time per page and the ratio.
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/report/column_report.h"
#include "platform/report/painter.h"

using namespace platform::report;

namespace {

constexpr int kRows = 2000;
// The number of repetitions passed to bench::best for each timed step.
constexpr int kRounds = 5;

// One row of the listing. The date is text in day-month-2024 form.
struct Entry {
  QString group, supplier, item, date;
  double quantity, price;
};

std::vector<Entry> makeEntries() {
  std::mt19937 rng(7);
  static const char* items[] = {"Abono complejo 15-15-15", "Fungicida sistémico", "Gasóleo agrícola B",
                                "Reparación de la sembradora", "Herbicida de preemergencia", "Aceite hidráulico"};
  std::vector<Entry> out;
  out.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    // g = i*12/2000, so rows 0–166 fall in group 0 and row 167 starts group 1 (167*12 = 2004, and
    // 2004/2000 = 1). This gives twelve groups, "001" to "012".
    const int g = i * 12 / kRows;  // rows arrive in group order, as from an index
    // The supplier is i*36/2000 % 3 + 1. Blocks of about 56 rows start where the groups do (for
    // example, i = 167 gives 6012/2000 = 3, and 3 % 3 = 0), so each group holds suppliers 1, 2 and
    // 3 in that order. The braced list evaluates left to right, so the rng draws give the item,
    // day, month, quantity and price in that order on every run.
    out.push_back({QStringLiteral("%1").arg(g + 1, 3, 10, QChar(u'0')),
                   QStringLiteral("Proveedor %1").arg(i * 36 / kRows % 3 + 1),
                   QString::fromUtf8(items[rng() % 6]),
                   QStringLiteral("%1-%2-2024").arg(rng() % 28 + 1, 2, 10, QChar(u'0')).arg(rng() % 12 + 1, 2, 10, QChar(u'0')),
                   static_cast<double>(rng() % 40000) / 100.0, static_cast<double>(rng() % 9000) / 1000.0});
  }
  return out;
}

using bench::best;
using bench::seconds;

// Every column and group key reads e[i] through references, so the report shows whichever row i
// points at. Both e and i belong to the caller and must outlive the report.
ColumnReport makeReport(const std::vector<Entry>& e, int& i) {
  ColumnReport r;
  r.name = QStringLiteral("Listado de Gastos/Ingresos");
  r.headerLines = {{QStringLiteral("DESGLOSE de los Gastos de la CAMPAÑA 2024/2025"), Font::arial(12, true), Align::Left}};
  r.titleLines = {{QStringLiteral("Todas las fincas"), Font::arial(12, true), Align::Left}};
  r.footerLines = {pageFooter()};
  r.cellFrames = true;
  r.pageTotals = true;
  // The three columns passed true (Cantidad, Importe and Total) are the ones the SQLite query
  // sums. Total is Importe times 1.21.
  r.columns = {
      Column::of(QStringLiteral("Fecha"), [&] { return CellValue(e[i].date); }, 8, Align::Center),
      Column::of(QStringLiteral("Cód."), [&] { return CellValue(e[i].group); }, 4, Align::Center),
      Column::of(QStringLiteral("Concepto"), [&] { return CellValue(e[i].item); }, 23),
      Column::of(QStringLiteral("Precio"), [&] { return CellValue(e[i].price); }, 8, Align::Right,
                 QStringLiteral("@E 99,999,999.9999")),
      Column::of(QStringLiteral("Cantidad"), [&] { return CellValue(e[i].quantity); }, 8, Align::Right,
                 QStringLiteral("@E 99,999,999.99"), true),
      Column::of(QStringLiteral("Importe"), [&] { return CellValue(e[i].quantity * e[i].price); }, 8, Align::Right,
                 QStringLiteral("@E 99,999,999.99"), true),
      Column::of(QStringLiteral("Total"), [&] { return CellValue(e[i].quantity * e[i].price * 1.21); }, 9,
                 Align::Right, QStringLiteral("@E 999,999,999.99"), true),
  };
  Group byGroup;
  byGroup.key = [&] { return e[i].group; };
  byGroup.header = [](const QString& k) { return QStringLiteral("Grupo ") + k; };
  byGroup.footer = [](const QString& k) { return QStringLiteral("Total Grupo ") + k; };
  Group bySupplier;
  bySupplier.key = [&] { return e[i].supplier; };
  bySupplier.header = [](const QString& k) { return k; };
  bySupplier.footer = [](const QString& k) { return QStringLiteral("Total ") + k; };
  // byGroup comes first and bySupplier second, matching the per-group and per-supplier totals that
  // SQLite computes.
  r.groups = {byGroup, bySupplier};
  return r;
}

// Loading the table is not timed. Only the GROUP BY query is measured, repeated kRounds times
// through bench::best.
double sqliteGroupTotals(const std::vector<Entry>& entries) {
  sqlite3* db = bench::openPeer(":memory:");
  bench::exec(db, "CREATE TABLE gastos(grupo TEXT, proveedor TEXT, concepto TEXT, fecha TEXT, cantidad REAL, precio REAL)");
  bench::exec(db, "BEGIN");
  sqlite3_stmt* ins = bench::prepare(db, "INSERT INTO gastos VALUES(?,?,?,?,?,?)");
  for (const Entry& e : entries) {
    const std::string g = e.group.toStdString(), s = e.supplier.toStdString(), c = e.item.toStdString(),
                      d = e.date.toStdString();
    bench::bindText(ins, 1, g);
    bench::bindText(ins, 2, s);
    bench::bindText(ins, 3, c);
    bench::bindText(ins, 4, d);
    bench::bindDouble(ins, 5, e.quantity);
    bench::bindDouble(ins, 6, e.price);
    bench::stepDone(ins);
  }
  bench::finalize(ins);
  bench::exec(db, "COMMIT");

  // Supplier totals within each group, group totals and the grand total: the report's sums.
  const char* sql =
      "SELECT grupo, proveedor, SUM(cantidad), SUM(cantidad*precio), SUM(cantidad*precio*1.21) "
      "FROM gastos GROUP BY grupo, proveedor "
      "UNION ALL SELECT grupo, NULL, SUM(cantidad), SUM(cantidad*precio), SUM(cantidad*precio*1.21) "
      "FROM gastos GROUP BY grupo "
      "UNION ALL SELECT NULL, NULL, SUM(cantidad), SUM(cantidad*precio), SUM(cantidad*precio*1.21) FROM gastos";
  double sink = 0;
  const double t = best([&] {
    sqlite3_stmt* q = bench::prepare(db, sql);
    while (bench::stepRow(q)) sink += sqlite3_column_double(q, 4);
    bench::finalize(q);
  }, kRounds);
  bench::close(db);
  // Reading sink keeps the summed query results in use.
  if (sink < 0) std::printf("?\n");
  return t;
}

}  // namespace

// Declared before main so that main's lambda can call it.
void runAll();

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::run([] { runAll(); });
}

void runAll() {
  const std::vector<Entry> entries = makeEntries();
  QTemporaryDir dir;  // unique to this run
  if (!dir.isValid()) bench::fail("no se puede crear una carpeta temporal");
  const QString pdf = QDir(dir.path()).filePath(QStringLiteral("listado.pdf"));

  // Declared before makeReport, because every column and key lambda captures it by reference, and
  // listRows is handed the same variable.
  int i = 0;
  const ColumnReport report = makeReport(entries, i);
  Document doc;
  // The first layout measures every text; later ones find the widths measured already.
  const double firstLayout = seconds([&] { doc = report.build(listRows(kRows, i)); });
  // doc keeps the last layout, which the painting step below then reuses.
  const double layout = best([&] { doc = report.build(listRows(kRows, i)); }, kRounds);
  // Times painting alone, on the page model built by the layout step.
  const double write = best([&] { writePdf(doc, pdf); }, kRounds);
  // A listing's PDF as the program makes one (the register of actions): laid out, then painted.
  const double whole = best([&] { writePdf(report.build(listRows(kRows, i)), pdf); }, kRounds);
  // The register's sheets by enclosure close every group with a rule of dashes drawn for the
  // widest sheet, which each narrower table cuts to its width.
  ColumnReport ruled = makeReport(entries, i);
  // Keeps only the outer level, byGroup, and drops the supplier subtotals.
  ruled.groups.resize(1);
  // A rule of 235 dashes, which each table cuts to its own width.
  ruled.groups[0].footer = [](const QString&) { return QString(235, QLatin1Char('-')); };
  Document ruledDoc;
  const double ruledFirst = seconds([&] { ruledDoc = ruled.build(listRows(kRows, i)); });
  const double ruledLayout = best([&] { ruledDoc = ruled.build(listRows(kRows, i)); }, kRounds);
  const double sqlite = sqliteGroupTotals(entries);
  const auto pages = static_cast<double>(doc.pages.size());
  // Checked only after every timing, so a failed build still spends the full run before stopping.
  if (doc.pages.empty() || QFileInfo(pdf).size() <= 0) bench::fail("el informe no ha salido");

  std::printf("grouped report, %d rows, %d pages, PDF %lld bytes\n", kRows, static_cast<int>(doc.pages.size()),
              static_cast<long long>(QFileInfo(pdf).size()));
  std::printf("%-44s %9.3f s   %7.2f ms/page\n", "first layout (page model)", firstLayout, firstLayout / pages * 1e3);
  std::printf("%-44s %9.3f s   %7.2f ms/page\n", "layout (page model)", layout, layout / pages * 1e3);
  std::printf("%-44s %9.3f s   %7.2f ms/page\n", "painting to PDF", write, write / pages * 1e3);
  std::printf("%-44s %9.3f s\n", "first layout, groups closed by a rule of dashes", ruledFirst);
  // std::max with 1 guards against division by zero if the ruled layout has no pages. The other
  // lines rely on the check above.
  std::printf("%-44s %9.3f s   %7.2f ms/page\n", "layout, groups closed by a rule of dashes", ruledLayout,
              ruledLayout / static_cast<double>(std::max<size_t>(1, ruledDoc.pages.size())) * 1e3);
  // The ratio divides the full layout-and-paint time by the time SQLite takes for the sums alone.
  std::printf("%-44s report %9.3f s   sqlite %9.3f s   ratio %8.1f   (%s, in memory)\n", "report to PDF vs GROUP BY totals",
              whole, sqlite, whole / sqlite, bench::kCacheNote);
  std::printf("%-44s %9.3f s   %7.2f ms/page\n", "report to PDF, per page", whole, whole / pages * 1e3);
}
