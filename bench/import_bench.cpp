// The import of holdings from workbooks: 5,000 producers and 50,000 parcel rows written as
// .xlsx files, read, numbered and merged into the holdings register, beside peers doing the same
// work in the same run. Prints "<what>  <seconds>" and the ratio to its peer, each step against
// a peer of its own kind: the parse of both books to the workbook library's own load of them;
// their rows written into the work tables (checked, numbered, named) to SQLite inserting the same
// rows into two tables of its own; the merge, and the whole job, to SQLite's inserts of the
// holdings, plots and enclosures. Every figure is the median of five runs.
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/store.h"
#include "data/tables.h"
#include "holdings/import_logic.h"
#include "platform/sheet/workbook.h"
#include "quiet_services.h"

namespace {

constexpr int kProducers = 5000;
// Row i falls in plot (i % 10) / 2 + 1 and enclosure i % 2 + 1. So each producer gets plots 1 to
// 5, each with enclosures 1 and 2, which gives 25,000 plots in all.
constexpr int kParcelRows = 50000;  // ten per producer: five plots of two enclosures

// Both sheet writers and both SQLite peers build their keys here, so the books and the peers carry
// the same keys: i = 7 gives "10000007T".
std::string nif(int i) { return std::to_string(10000000 + i) + "T"; }

// A workbook written row by row, as large exports are; `fill` writes its one sheet.
void writeWorkbook(const std::string& path, const std::function<void(lxw_worksheet*)>& fill) {
  lxw_workbook_options o{};
  // In constant-memory mode the library writes each row as it goes, so cells must come in
  // ascending row order, which both sheet writers keep.
  o.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &o);
  // A null name gives the library's default sheet name; each book holds this one sheet only.
  fill(workbook_add_worksheet(wb, nullptr));
  // Closing is what writes the file, so a failed write only shows up here.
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
    // Column 0 holds the owner's key: rows 0 to 9 go to producer 0, rows 10 to 19 to producer 1.
    worksheet_write_string(ws, r, 0, nif(i / 10).c_str(), nullptr);
    worksheet_write_number(ws, r, 3, 4, nullptr);
    worksheet_write_number(ws, r, 4, 91, nullptr);
    worksheet_write_number(ws, r, 5, 12, nullptr);
    worksheet_write_number(ws, r, 6, (i % 10) / 2 + 1, nullptr);
    worksheet_write_number(ws, r, 7, i % 2 + 1, nullptr);
    // Each enclosure is 0.75, so a plot is 1.5 and a producer 7.5, the figures the SQLite peers
    // bind.
    worksheet_write_number(ws, r, 9, 0.75, nullptr);
  }
}

// The floor for reading: the workbook library's own parse of both books into an importer that
// keeps nothing (every cell, text and style still goes through it).
namespace ss = orcus::spreadsheet;
// All four interfaces return this object, so every callback of the parse lands here and is only
// counted or dropped.
class NullBook : public ss::iface::import_factory,
                 public ss::iface::import_sheet,
                 public ss::iface::import_shared_strings,
                 public ss::iface::import_reference_resolver {
 public:
  // Bumped once per cell value of any kind; libraryFloor adds the count of both books.
  size_t cells = 0;
  ss::iface::import_shared_strings* get_shared_strings() override { return this; }
  ss::iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override { return this; }
  ss::iface::import_sheet* append_sheet(ss::sheet_t, std::string_view) override { return this; }
  ss::iface::import_sheet* get_sheet(std::string_view) override { return this; }
  ss::iface::import_sheet* get_sheet(ss::sheet_t) override { return this; }
  void finalize() override {}
  void set_auto(ss::row_t, ss::col_t, std::string_view) override { ++cells; }
  void set_string(ss::row_t, ss::col_t, ss::string_id_t) override { ++cells; }
  void set_value(ss::row_t, ss::col_t, double) override { ++cells; }
  void set_bool(ss::row_t, ss::col_t, bool) override { ++cells; }
  void set_date_time(ss::row_t, ss::col_t, int, int, int, int, int, double) override { ++cells; }
  void set_format(ss::row_t, ss::col_t, size_t) override {}
  void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
  void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
  // The full grid size, so the reader sees room for any cell position the books use.
  ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }
  // Each string gets the next index as its id, so ids stay distinct although no text is kept.
  size_t append(std::string_view) override { return strings_++; }
  size_t add(std::string_view) override { return strings_++; }
  void set_segment_font(size_t) override {}
  void set_segment_bold(bool) override {}
  void set_segment_italic(bool) override {}
  void set_segment_font_name(std::string_view) override {}
  void set_segment_font_size(double) override {}
  void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  void append_segment(std::string_view) override {}
  size_t commit_segments() override { return strings_++; }
  // Cell positions come as "B12": the parse of the reference is part of the library's load.
  ss::src_address_t resolve_address(std::string_view a) override {
    // Letters then digits: "B12" gives column 2 and row 12, returned zero-based as row 11, column
    // 1. "AB3" gives column 1 × 26 + 2 = 28, returned as 27.
    size_t i = 0;
    int column = 0;
    while (i < a.size() && a[i] >= 'A' && a[i] <= 'Z') column = column * 26 + (a[i++] - 'A' + 1);
    int row = 0;
    while (i < a.size() && a[i] >= '0' && a[i] <= '9') row = row * 10 + (a[i++] - '0');
    return {0, row - 1, column - 1};
  }
  // Both ends of the range are set from the same address parse.
  ss::src_range_t resolve_range(std::string_view r) override { return {resolve_address(r), resolve_address(r)}; }

 private:
  size_t strings_ = 0;
};

double libraryFloor(const std::string& producers, const std::string& parcels) {
  size_t cells = 0;
  // A fresh NullBook and reader per book, both inside the timed lambda, so setup and parse of both
  // books count.
  const double s = bench::seconds([&] {
    for (const std::string& path : {producers, parcels}) {
      NullBook book;
      orcus::orcus_xlsx reader(&book);
      reader.read_file(path);
      cells += book.cells;
    }
  });
  // The parcel book alone writes seven cells per row, so a load that reached its rows passes
  // easily; fewer cells than parcel rows means the reader read next to nothing.
  if (cells < static_cast<size_t>(kParcelRows)) bench::fail("la biblioteca no ha leído las celdas de los libros");
  return s;
}

struct Ours {
  double parse = 0, write = 0, merge = 0;
};

// Each run gets a new store in its own folder. startUp comes before any table work, and closeAll
// comes after the merge.
Ours ours(const bench::TempFolder& dir, const std::string& producers, const std::string& parcels) {
  data::Store store(dir.path().string(), bench::quietServices());
  store.startUp();
  Ours s;
  platform::sheet::Workbook p, r;
  s.parse = bench::seconds([&] {
    p = platform::sheet::Workbook::open(QString::fromStdString(producers));
    r = platform::sheet::Workbook::open(QString::fromStdString(parcels));
  });
  // Checked outside the timing: a short parse would make every later figure meaningless.
  if (p.lastRow() != kProducers + 3 || r.lastRow() != kParcelRows + 3) bench::fail("los libros no se leyeron enteros");
  s.write = bench::seconds([&] {
    // As the import window does: each book's shape checked before it is read.
    if (!holdings::checkWorkbookShape(p, true).isEmpty() || !holdings::checkWorkbookShape(r, false).isEmpty())
      bench::fail("los libros no tienen la forma que se espera");
    // The work tables are opened inside the timed step, so their creation counts as writing.
    holdings::openImportTables(store);
    if (const int n = holdings::readProducers(store, p); n != kProducers)
      bench::fail("no se leyeron todos los productores: " + std::to_string(n) + " de " + std::to_string(p.lastRow()));
    if (holdings::readParcels(store, r) != kParcelRows) bench::fail("no se leyeron todas las parcelas");
  });
  // The parsed books are dropped before the merge is timed, so the merge runs without them held.
  p = {};
  r = {};
  s.merge = bench::seconds([&] {
    // Default import values. The counts must be 5,000 holdings, 25,000 plots (five each) and
    // 50,000 enclosures.
    const holdings::MergeCounts c = holdings::mergeImport(store, holdings::ImportValues{});
    if (c.holdings != kProducers || c.enclosures != kParcelRows || c.plots != kProducers * 5)
      bench::fail("la fusión no añadió todas las filas");
    // Closing the work tables is inside the merge's timing.
    holdings::closeImportTables(store);
  });
  store.closeAll();
  return s;
}

// SQLite writing the rows of both books into two work tables with their indexes, the columns
// the sheets give and the numbers the import gives them, in one transaction. Ours are scratch
// tables, written without journal or syncs: so is the peer's.
constexpr const char* kWorkNote = "work tables: no journal, no syncs, on both sides";
// Journal and syncs are switched off and the schema is built before the clock starts. Only the
// inserts, in one transaction, are timed.
double workPeer(const bench::TempFolder& dir) {
  sqlite3* db = bench::openPeer((dir / "work.db").string());
  bench::exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
  bench::exec(db,
              "CREATE TABLE PRODUCTOR (DNI TEXT, NOMBRE TEXT, APE1 TEXT, APE2 TEXT, DOMICILIO TEXT, CPOSTAL TEXT, "
              "NPROVIN TEXT, NLOCA TEXT, NEXPLOTA TEXT, SUPERFICIE REAL);"
              "CREATE INDEX PRODUCTOR_1 ON PRODUCTOR (DNI);"
              "CREATE TABLE PARCE (NIFPRO TEXT, NPROVIN TEXT, NLOCA TEXT, POLIGONO TEXT, PARCELA TEXT, RECINTO TEXT, "
              "SUPERF TEXT, SUPERFICIE REAL, NEXPLOTA TEXT, NPARCELA TEXT, NRECINTO TEXT, IDENTIFI TEXT, NOMBRE TEXT, "
              "SUPERTRA REAL, SUPERPARCE REAL);"
              "CREATE INDEX PARCE_1 ON PARCE (NIFPRO); CREATE INDEX PARCE_2 ON PARCE (NEXPLOTA, NPARCELA);");
  const double s = bench::seconds([&] {
    bench::exec(db, "BEGIN");
    sqlite3_stmt* h = bench::prepare(db, "INSERT INTO PRODUCTOR VALUES (?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt* r = bench::prepare(db, "INSERT INTO PARCE VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < kProducers; ++i) {
      bench::bindText(h, 1, nif(i));
      bench::bindText(h, 2, "NOMBRE");
      bench::bindText(h, 3, "APELLIDO");
      bench::bindText(h, 4, "SEGUNDO");
      bench::bindText(h, 5, "CALLE MAYOR 1");
      bench::bindText(h, 6, "      4001");
      bench::bindText(h, 7, "         4");
      bench::bindText(h, 8, "        91");
      // Numbering starts at 1: producer 0 gets "1", matching the holding numbers in peer().
      bench::bindText(h, 9, std::to_string(i + 1));
      // 7.5 is ten enclosures of 0.75.
      bench::bindDouble(h, 10, 7.5);
      bench::stepDone(h);
    }
    for (int i = 0; i < kParcelRows; ++i) {
      // The same formulas as writeParcels, so the peer's rows pair up with the book's.
      const int plot = (i % 10) / 2 + 1, enclosure = i % 2 + 1;
      bench::bindText(r, 1, nif(i / 10));
      bench::bindText(r, 2, "         4");
      bench::bindText(r, 3, "        91");
      bench::bindText(r, 4, "        12");
      bench::bindText(r, 5, std::to_string(plot));
      bench::bindText(r, 6, std::to_string(enclosure));
      // 0.75 as ten-character text with four decimals.
      bench::bindText(r, 7, "    0.7500");
      bench::bindDouble(r, 8, 0.75);
      bench::bindText(r, 9, std::to_string(i / 10 + 1));
      bench::bindText(r, 10, std::to_string(plot));
      bench::bindText(r, 11, std::to_string(enclosure));
      // Producer, plot and enclosure run together: i = 7 gives "1" + "3" + "2" = "132".
      bench::bindText(r, 12, std::to_string(i / 10 + 1) + std::to_string(plot) + std::to_string(enclosure));
      // For plot 3 this gives "PARCELA 3    4-91-12-3".
      bench::bindText(r, 13, "PARCELA " + std::to_string(plot) + "    4-91-12-" + std::to_string(plot));
      bench::bindDouble(r, 14, 0.75);
      // The plot's total of 1.5 goes on its second enclosure only, and 0 on the first.
      bench::bindDouble(r, 15, enclosure == 2 ? 1.5 : 0);
      bench::stepDone(r);
    }
    bench::finalize(h);
    bench::finalize(r);
    bench::exec(db, "COMMIT");
  });
  bench::close(db);
  return s;
}

// The merge puts every batch of holdings on disk as one durable save: so does the peer's commit.
double peer(const bench::TempFolder& dir) {
  sqlite3* db = bench::openPeer((dir / "peer.db").string());
  // The peer commits with a rollback journal and durable syncs, unlike the work peer.
  bench::durablePeer(db, bench::PeerJournal::Rollback);
  bench::exec(db,
              "CREATE TABLE EXPLOTA (NEXPLOTA TEXT, NOMBRE TEXT, NIF TEXT, DOMICILIO TEXT, CPOSTAL TEXT, SUPERFICIE REAL);"
              "CREATE INDEX EXPLOTA_1 ON EXPLOTA (NEXPLOTA); CREATE INDEX EXPLOTA_3 ON EXPLOTA (NIF);"
              "CREATE TABLE PARCELAS (NEXPLOTA TEXT, NPARCELA TEXT, NOMBRE TEXT, SUPERFICIE REAL);"
              "CREATE INDEX PARCELAS_1 ON PARCELAS (NEXPLOTA, NPARCELA);"
              "CREATE TABLE RECINTOS (NEXPLOTA TEXT, NPARCELA TEXT, NRECINTO TEXT, PROVINCIA TEXT, MUNICIPIO TEXT, "
              "POLIGONO TEXT, PARCELA TEXT, RECINTO TEXT, SUPERFICIE REAL);"
              "CREATE INDEX RECINTOS_1 ON RECINTOS (NEXPLOTA, NPARCELA, NRECINTO);");
  // One transaction around every insert, so the durable cost is paid at the single COMMIT.
  const double s = bench::seconds([&] {
    bench::exec(db, "BEGIN");
    sqlite3_stmt* h = bench::prepare(db, "INSERT INTO EXPLOTA VALUES (?,?,?,?,?,?)");
    sqlite3_stmt* p = bench::prepare(db, "INSERT INTO PARCELAS VALUES (?,?,?,?)");
    sqlite3_stmt* r = bench::prepare(db, "INSERT INTO RECINTOS VALUES (?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < kProducers; ++i) {
      // The same number as the work peer's column 9 for this producer.
      const std::string number = std::to_string(i + 1);
      bench::bindText(h, 1, number);
      bench::bindText(h, 2, "NOMBRE APELLIDO SEGUNDO");
      bench::bindText(h, 3, nif(i));
      bench::bindText(h, 4, "CALLE MAYOR 1");
      // The postal code as five characters with its leading zero, where the sheet held the number
      // 4001.
      bench::bindText(h, 5, "04001");
      bench::bindDouble(h, 6, 7.5);
      bench::stepDone(h);
      for (int plot = 1; plot <= 5; ++plot) {
        bench::bindText(p, 1, number);
        bench::bindText(p, 2, std::to_string(plot));
        bench::bindText(p, 3, "PARCELA " + std::to_string(plot));
        // Two enclosures of 0.75.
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

// Each figure is the median of this many runs, each in its own folders: one run's time moves
// with what else the machine does.
constexpr int kRuns = 5;

// Takes a copy so sorting leaves the caller's vector alone. With kRuns = 5 it returns v[2], the
// third smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void runAll() {
  // The books are written once, before any timing, and every run reads the same two files.
  bench::TempFolder books("import-books");
  const std::string producers = (books / "productores.xlsx").string(), parcels = (books / "parcelas.xlsx").string();
  writeWorkbook(producers, writeProducers);
  writeWorkbook(parcels, writeParcels);
  std::vector<double> floors, parses, writes, works, merges, wholes, peers;
  for (int run = 0; run < kRuns; ++run) {
    // New folders per run, so no run sees another's store or database. Both SQLite peers share one
    // folder but use separate files, work.db and peer.db.
    bench::TempFolder folder("import-" + std::to_string(run)), sqlite("import-sqlite-" + std::to_string(run));
    floors.push_back(libraryFloor(producers, parcels));
    const Ours s = ours(folder, producers, parcels);
    parses.push_back(s.parse);
    writes.push_back(s.write);
    merges.push_back(s.merge);
    // The whole job's median is taken over each run's sum of its three steps, not summed from the
    // step medians.
    wholes.push_back(s.parse + s.write + s.merge);
    works.push_back(workPeer(sqlite));
    peers.push_back(peer(sqlite));
  }
  const double floor = median(floors), parse = median(parses), write = median(writes), work = median(works),
               merge = median(merges), whole = median(wholes), q = median(peers);
  std::printf("medians of %d runs\n", kRuns);
  std::printf("%-58s %8.3f   | the library alone: %-35s %8.3f   ratio %.1f\n", "import: both workbooks parsed", parse,
              "both workbooks loaded", floor, parse / floor);
  std::printf("%-58s %8.3f   | sqlite: %-44s %8.3f   ratio %.1f   (%s; %s)\n", "import: their rows checked and written to the work tables",
              write, "the same rows inserted in two tables", work, write / work, bench::kCacheNote, kWorkNote);
  std::printf("%-58s %8.3f   | sqlite: %-44s %8.3f   ratio %.1f   (%s; %s)\n", "import: merged, each holding written whole or not at all",
              merge, "the same rows inserted", q, merge / q, bench::kCacheNote, bench::kDurableNote);
  // The peer for the whole job is the work peer's median plus the merge peer's median, set against
  // ours as the median of sums.
  std::printf("%-58s %8.3f   | sqlite: %-44s %8.3f   ratio %.1f   (%s; %s; merge: %s)\n",
              "import: 5,000 producers, 50,000 parcel rows read and merged", whole, "work rows and merged rows inserted",
              work + q, whole / (work + q), bench::kCacheNote, kWorkNote, bench::kDurableNote);
}

}  // namespace

// The exit status is whatever bench::run returns after running runAll.
int main() { return bench::run(runAll); }
