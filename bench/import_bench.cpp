// The import of holdings from workbooks: 5,000 producers and 50,000 parcel rows written as
// .xlsx files, read, numbered and merged into the holdings register, beside SQLite inserting
// the same holdings, plots and enclosures in the same run. Prints "<what>  <seconds>" and the
// ratio to SQLite's job.
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <functional>
#include <string>

#include "bench_support.h"
#include "data/store.h"
#include "data/tables.h"
#include "holdings/import_logic.h"
#include "platform/sheet/workbook.h"
#include "quiet_services.h"

namespace {

constexpr int kProducers = 5000;
constexpr int kParcelRows = 50000;  // ten per producer: five plots of two enclosures

std::string nif(int i) { return std::to_string(10000000 + i) + "T"; }

// A workbook written row by row, as large exports are; `fill` writes its one sheet.
void writeWorkbook(const std::string& path, const std::function<void(lxw_worksheet*)>& fill) {
  lxw_workbook_options o{};
  o.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &o);
  fill(workbook_add_worksheet(wb, nullptr));
  if (workbook_close(wb) != LXW_NO_ERROR) bench::fail("no se puede escribir " + path);
}

void writeProducers(lxw_worksheet* ws) {
  for (int i = 0; i < kProducers; ++i) {
    const auto r = static_cast<lxw_row_t>(i + 3);
    worksheet_write_string(ws, r, 1, nif(i).c_str(), nullptr);
    worksheet_write_string(ws, r, 2, "NOMBRE", nullptr);
    worksheet_write_string(ws, r, 3, "APELLIDO", nullptr);
    worksheet_write_string(ws, r, 4, "SEGUNDO", nullptr);
    worksheet_write_string(ws, r, 5, "CALLE MAYOR 1", nullptr);
    worksheet_write_number(ws, r, 6, 4001, nullptr);
    worksheet_write_number(ws, r, 7, 4, nullptr);
    worksheet_write_number(ws, r, 8, 91, nullptr);
  }
}

void writeParcels(lxw_worksheet* ws) {
  for (int i = 0; i < kParcelRows; ++i) {
    const auto r = static_cast<lxw_row_t>(i + 3);
    worksheet_write_string(ws, r, 0, nif(i / 10).c_str(), nullptr);
    worksheet_write_number(ws, r, 3, 4, nullptr);
    worksheet_write_number(ws, r, 4, 91, nullptr);
    worksheet_write_number(ws, r, 5, 12, nullptr);
    worksheet_write_number(ws, r, 6, (i % 10) / 2 + 1, nullptr);
    worksheet_write_number(ws, r, 7, i % 2 + 1, nullptr);
    worksheet_write_number(ws, r, 9, 0.75, nullptr);
  }
}

struct Ours {
  double read = 0, merge = 0;
};

Ours ours(const bench::TempFolder& dir, const std::string& producers, const std::string& parcels) {
  data::Store store(dir.path().string(), bench::quietServices());
  store.startUp();
  Ours s;
  s.read = bench::seconds([&] {
    const auto p = platform::sheet::Workbook::open(QString::fromStdString(producers));
    const auto r = platform::sheet::Workbook::open(QString::fromStdString(parcels));
    holdings::openImportTables(store);
    if (const int n = holdings::readProducers(store, p); n != kProducers)
      bench::fail("no se leyeron todos los productores: " + std::to_string(n) + " de " + std::to_string(p.lastRow()));
    if (holdings::readParcels(store, r) != kParcelRows) bench::fail("no se leyeron todas las parcelas");
  });
  s.merge = bench::seconds([&] {
    const holdings::MergeCounts c = holdings::mergeImport(store, holdings::ImportValues{});
    if (c.holdings != kProducers || c.enclosures != kParcelRows || c.plots != kProducers * 5)
      bench::fail("la fusión no añadió todas las filas");
    holdings::closeImportTables(store);
  });
  store.closeAll();
  return s;
}

double peer(const bench::TempFolder& dir) {
  sqlite3* db = bench::open((dir / "peer.db").string());
  bench::exec(db,
              "CREATE TABLE EXPLOTA (NEXPLOTA TEXT, NOMBRE TEXT, NIF TEXT, DOMICILIO TEXT, CPOSTAL TEXT, SUPERFICIE REAL);"
              "CREATE INDEX EXPLOTA_1 ON EXPLOTA (NEXPLOTA); CREATE INDEX EXPLOTA_3 ON EXPLOTA (NIF);"
              "CREATE TABLE PARCELAS (NEXPLOTA TEXT, NPARCELA TEXT, NOMBRE TEXT, SUPERFICIE REAL);"
              "CREATE INDEX PARCELAS_1 ON PARCELAS (NEXPLOTA, NPARCELA);"
              "CREATE TABLE RECINTOS (NEXPLOTA TEXT, NPARCELA TEXT, NRECINTO TEXT, PROVINCIA TEXT, MUNICIPIO TEXT, "
              "POLIGONO TEXT, PARCELA TEXT, RECINTO TEXT, SUPERFICIE REAL);"
              "CREATE INDEX RECINTOS_1 ON RECINTOS (NEXPLOTA, NPARCELA, NRECINTO);");
  const double s = bench::seconds([&] {
    bench::exec(db, "BEGIN");
    sqlite3_stmt* h = bench::prepare(db, "INSERT INTO EXPLOTA VALUES (?,?,?,?,?,?)");
    sqlite3_stmt* p = bench::prepare(db, "INSERT INTO PARCELAS VALUES (?,?,?,?)");
    sqlite3_stmt* r = bench::prepare(db, "INSERT INTO RECINTOS VALUES (?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < kProducers; ++i) {
      const std::string number = std::to_string(i + 1);
      bench::bindText(h, 1, number);
      bench::bindText(h, 2, "NOMBRE APELLIDO SEGUNDO");
      bench::bindText(h, 3, nif(i));
      bench::bindText(h, 4, "CALLE MAYOR 1");
      bench::bindText(h, 5, "04001");
      bench::bindDouble(h, 6, 7.5);
      bench::stepDone(h);
      for (int plot = 1; plot <= 5; ++plot) {
        bench::bindText(p, 1, number);
        bench::bindText(p, 2, std::to_string(plot));
        bench::bindText(p, 3, "PARCELA " + std::to_string(plot));
        bench::bindDouble(p, 4, 1.5);
        bench::stepDone(p);
        for (int e = 1; e <= 2; ++e) {
          bench::bindText(r, 1, number);
          bench::bindText(r, 2, std::to_string(plot));
          bench::bindText(r, 3, std::to_string(e));
          bench::bindText(r, 4, "4");
          bench::bindText(r, 5, "91");
          bench::bindText(r, 6, "12");
          bench::bindText(r, 7, std::to_string(plot));
          bench::bindText(r, 8, std::to_string(e));
          bench::bindDouble(r, 9, 0.75);
          bench::stepDone(r);
        }
      }
    }
    bench::finalize(h);
    bench::finalize(p);
    bench::finalize(r);
    bench::exec(db, "COMMIT");
  });
  bench::close(db);
  return s;
}

void runAll() {
  bench::TempFolder books("import-books"), folder("import"), sqlite("import-sqlite");
  const std::string producers = (books / "productores.xlsx").string(), parcels = (books / "parcelas.xlsx").string();
  writeWorkbook(producers, writeProducers);
  writeWorkbook(parcels, writeParcels);
  const Ours s = ours(folder, producers, parcels);
  const double q = peer(sqlite);
  std::printf("%-58s %8.3f\n", "import: both workbooks read into the work tables", s.read);
  std::printf("%-58s %8.3f\n", "import: merged, each holding written whole or not at all", s.merge);
  std::printf("%-58s %8.3f   | sqlite: %-44s %8.3f   ratio %.1f\n",
              "import: 5,000 producers, 50,000 parcel rows read and merged", s.read + s.merge, "the same rows inserted", q,
              (s.read + s.merge) / q);
}

}  // namespace

int main() { return bench::run(runAll); }
