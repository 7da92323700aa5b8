// The application book of one year over 100,000 breakdown rows (APLICADE), by application and
// by product and lot, from the start of the book button's handler (IMPRIMELIBROAPLICA) to its
// last page laid out as the preview lays it out; beside SQLite selecting the same rows of the
// operator and year and ordering them the same way. Prints seconds and the ratios: the first run
// (the table's blocks and the text widths not yet cached) and a warm one apart.
//
// Then what the user waits for, each order in five processes of their own (medians): from the
// start of the book button's handler (IMPRIMELIBROAPLICA, the program's print output, offscreen)
// to the first page painted in the preview, to the last page painted when the user asks for it at
// once, the preview's Save as PDF of the whole book, the longest the window left input waiting,
// and the peak memory of the process.
//
// With an argument, only one book, for measuring the peak memory of one book (/usr/bin/time -v):
// "book" (by application) and "book-by-product" press the button and lay the whole book out as
// the preview does; "rows" only writes the rows, the peak the others start from; "button" and
// "button-by-product" are the runs of the book button above. "layout" lays both orders out four
// times and prints each time (for a profiler), "digest" prints a digest of every item of both
// books, equal between builds that print the same pages.
#include <sqlite3.h>

#include <QApplication>
#include <QCryptographicHash>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/db/file.h"
#include "products/products.h"
#include "quiet_services.h"
#include "treatments/order_store.h"
#include "platform/report/painter.h"
#include "data/store.h"
#include "data/tables.h"
#include "treatments/yearly_lists.h"
#include "preview_watch.h"
// The page digest the tests pin the book with: the bench shows the same book.
#include "../tests/platform/report/report_testing.h"


namespace {

const int kRows = bench::rowsOr(100000);
constexpr int kButtonRuns = 5;
namespace al = tables::alias;
using De = tables::APLICADE;
using platform::db::RowValues;
using platform::text::Date;

const char* const kProducts[][2] = {{"CUPROCOL", "25001"}, {"AZUFRE 80", "25002"}, {"DELTAMETRINA", "22341"},
                                    {"GLIFOSATO 36", "24501"}, {"MANCOZEB 80", "21004"}, {"FOLPET 80", "23888"}};

struct Row {
  std::string number, hora, date, name, reg, lote;
  double qty;
};

Row rowAt(int i) {
  const int app = i / 8;  // eight rows an application
  const Date d = Date::fromYmd(2024, 1 + app % 12, 1 + app % 28);
  char number[16], hora[16], date[16], lote[16];
  std::snprintf(number, sizeof number, "2024%04d", app % 10000);
  std::snprintf(hora, sizeof hora, "%02d:%02d:%02d", app / 3600 % 24, app / 60 % 60, app % 60);
  std::snprintf(date, sizeof date, "%04d%02d%02d", d.year(), d.month(), d.day());
  std::snprintf(lote, sizeof lote, "L-%d", i % 40);
  return {number, hora, date, kProducts[i % 6][0], kProducts[i % 6][1], lote, 1.0 + i % 7};
}

// SQLite holding the same rows: the best of 3 selections of the operator's rows of the year in
// the book's orders (both, or by product and lot alone, or by application alone).
enum class Orders { Both, ByApplication, ByProduct };
double sqlitePeer(const bench::TempFolder& dir, Orders orders = Orders::Both) {
  sqlite3* db = bench::openPeer((dir / "peer.db").string());
  bench::exec(db, "CREATE TABLE d(nifoper TEXT, anio INTEGER, norden TEXT, hora TEXT, forden TEXT, fitonom TEXT, fitonum TEXT, "
                  "lote TEXT, fitocan REAL, nombreex TEXT, cultivo TEXT, plaga TEXT)");
  bench::exec(db, "CREATE INDEX d1 ON d(nifoper, anio, norden, hora)");
  bench::exec(db, "CREATE INDEX d2 ON d(nifoper, anio, fitonum, lote, forden)");
  bench::exec(db, "BEGIN");
  sqlite3_stmt* ins = bench::prepare(db, "INSERT INTO d VALUES('B23000001',2024,?,?,?,?,?,?,?,'FINCA LOS OLIVOS','OLIVAR','REPILO')");
  for (int i = 0; i < kRows; ++i) {
    const Row r = rowAt(i);
    bench::bindText(ins, 1, r.number);
    bench::bindText(ins, 2, r.hora);
    bench::bindText(ins, 3, r.date);
    bench::bindText(ins, 4, r.name);
    bench::bindText(ins, 5, r.reg);
    bench::bindText(ins, 6, r.lote);
    bench::bindDouble(ins, 7, r.qty);
    bench::stepDone(ins);
  }
  bench::finalize(ins);
  bench::exec(db, "COMMIT");
  double sink = 0;
  const double t = bench::best(
      [&] {
        for (const char* order : {"norden, hora", "fitonum, lote, forden"}) {
          if ((orders == Orders::ByApplication && order[0] == 'f') || (orders == Orders::ByProduct && order[0] == 'n')) continue;
          // Every column the book prints read, as text or number.
          sqlite3_stmt* q = bench::prepare(db, std::string("SELECT forden, norden, fitonom, fitonum, lote, fitocan, nombreex, cultivo, "
                                                           "plaga FROM d WHERE nifoper='B23000001' AND anio=2024 ORDER BY ") + order);
          const int columns = sqlite3_column_count(q);
          int n = 0;
          while (bench::stepRow(q)) {
            for (int c = 0; c < columns; ++c)
              if (sqlite3_column_type(q, c) == SQLITE_TEXT) {
                sqlite3_column_text(q, c);
                sink += sqlite3_column_bytes(q, c) > 0;
              } else {
                sink += sqlite3_column_double(q, c);
              }
            ++n;
          }
          bench::finalize(q);
          if (n != kRows) bench::fail("sqlite: filas leídas " + std::to_string(n));
        }
      },
      3);
  bench::close(db);
  if (sink <= 0) bench::fail("sqlite: nada leído");
  return t;
}

// The save of a new application as the program makes it (SALVARORDENTRATAMIENTO: the header, its
// two enclosure rows, four breakdown rows, the operator's counter and the two lots it uses, as
// one save of five tables, the tables shared), the median of many, with the syncs each asks of
// the system; beside SQLite writing the same rows (each as long as ours, the same number of
// indexes on each table) in one transaction: first with its rollback journal (the same design),
// then in WAL mode, each commit as durable as ours.
void applicationSaveLines() {
  namespace t = tables;
  constexpr int kSaves = 60;
  bench::TempFolder dir("guardar-aplicacion");
  const platform::Services services = bench::quietServices();
  data::Store store(dir.path().string(), services);
  store.startUp();
  store.cursor(al::EXPLOTA).append(RowValues().set(t::EXPLOTA::NExplota, "   1").set(t::EXPLOTA::Nombre, "FINCA LOS OLIVOS"));
  const uint32_t holding = store.cursor(al::EXPLOTA).recno();
  std::vector<uint32_t> encs, lots;
  for (const char* rec : {"  1", "  2"}) {
    store.cursor(al::CUADERNO).append(RowValues()
                                          .set(t::CUADERNO::CAMPANA, "2026").set(t::CUADERNO::NExplota, "   1")
                                          .set(t::CUADERNO::NParcela, "  1").set(t::CUADERNO::NRecinto, rec)
                                          .set(t::CUADERNO::Identifi, QStringLiteral("1-") + QString(rec).trimmed())
                                          .set(t::CUADERNO::SuperTra, 2.0).set(t::CUADERNO::SuperCul, 2.0));
    encs.push_back(store.cursor(al::CUADERNO).recno());
  }
  store.cursor(al::OPERADOR).append(RowValues()
                                        .set(t::OPERADOR::Codigo, "201").set(t::OPERADOR::Tipo, "2")
                                        .set(t::OPERADOR::Nombre, "TRATAMIENTOS DEL SUR SL").set(t::OPERADOR::Nif, "B23000001")
                                        .set(t::OPERADOR::NOrden, "20260000"));
  const uint32_t firm = store.cursor(al::OPERADOR).recno();
  for (int k = 0; k < 2; ++k) {
    store.cursor(al::ADQUISI).append(RowValues()
                                         .set(t::ADQUISI::NifOper, "B23000001").set(t::ADQUISI::Concepto, kProducts[k][0])
                                         .set(t::ADQUISI::NRegistro, kProducts[k][1]).set(t::ADQUISI::Lote, "L-1")
                                         .set(t::ADQUISI::CMXH, 1.0).set(t::ADQUISI::SL, "L")
                                         .set(t::ADQUISI::Fecha, Date::fromYmd(2026, 3, 1))
                                         .set(t::ADQUISI::Cantidad, 1000000.0).set(t::ADQUISI::Queda, 1000000.0));
    lots.push_back(store.cursor(al::ADQUISI).recno());
  }
  treatments::OrderTables tabs{store.workspace(),          store.cursor(al::APLICA),   store.cursor(al::APLICAR),
                               store.cursor(al::APLICADE), store.cursor(al::CUADER1),  store.cursor(al::OPERADOR),
                               store.cursor(al::CUADERNO)};
  auto saveOne = [&] {
    store.cursor(al::EXPLOTA).go(holding);
    store.cursor(al::OPERADOR).go(firm);
    store.cursor(al::PATRON).go(1);
    QStringList lines;
    for (uint32_t lot : lots) {
      store.cursor(al::ADQUISI).go(lot);
      lines << treatments::lotRowLine(store.cursor(al::ADQUISI));
    }
    treatments::OrderRecord r = treatments::newRecord(
        treatments::Kind::Application, 2026,
        {store.cursor(al::EXPLOTA), store.cursor(al::OPERADOR), store.cursor(al::PATRON), store.cursor(al::CUADERNO)}, lines,
        encs, lots, QDateTime(QDate(2026, 5, 4), QTime(10, 0)));
    const treatments::SaveOutcome o = treatments::SALVARORDENTRATAMIENTO(
        services, tabs, r, true, QStringLiteral("   1"), [&](const std::vector<uint32_t>& l, const std::vector<double>& q) {
          return products::lowerLots(store, l, true, QStringLiteral("APLICA"), q).tell;
        });
    if (!o.saved) bench::fail("la aplicación no se ha guardado");
  };
  saveOne();  // the marks of use taken, out of the counts
  std::vector<double> times;
  const uint64_t syncs = platform::db::File::syncCount(), folders = platform::db::File::folderSyncCount();
  for (int i = 0; i < kSaves; ++i) times.push_back(bench::seconds(saveOne));
  const double perSave = static_cast<double>(platform::db::File::syncCount() - syncs) / kSaves;
  const double folderPerSave = static_cast<double>(platform::db::File::folderSyncCount() - folders) / kSaves;
  std::sort(times.begin(), times.end());
  const double ours = times[times.size() / 2];
  if (store.cursor(al::APLICADE).table().recordCount() != 4u * (kSaves + 1)) bench::fail("faltan filas del desglose");
  // Each SQLite row as long as ours, and as many indexes as our tags.
  struct Peer {
    const char* name;
    platform::db::Cursor& ours;
  };
  const Peer peers[] = {{"aplica", store.cursor(al::APLICA)},   {"aplicar", store.cursor(al::APLICAR)},
                        {"aplicade", store.cursor(al::APLICADE)}, {"operador", store.cursor(al::OPERADOR)},
                        {"adquisi", store.cursor(al::ADQUISI)}};
  for (const bool wal : {false, true}) {
    sqlite3* db = bench::openPeer((dir / (wal ? "wal.db" : "rollback.db")).string());
    bench::durablePeer(db, wal ? bench::PeerJournal::Wal : bench::PeerJournal::Rollback);
    std::vector<std::string> bodies;
    for (const Peer& p : peers) {
      const std::string n = p.name;
      bench::exec(db, "CREATE TABLE " + n + "(k1 TEXT, k2 TEXT, k3 REAL, body TEXT)");
      const int tags = p.ours.table().tagCount();
      const char* keys[] = {"k1", "k2", "k3", "k1, k2", "k2, k3", "k1, k3", "k1, k2, k3", "k3, k1", "k2, k1"};
      for (int i = 0; i < tags && i < 9; ++i)
        bench::exec(db, "CREATE INDEX " + n + "_" + std::to_string(i) + " ON " + n + "(" + keys[i] + ")");
      bodies.push_back(std::string(p.ours.table().dbf().recordLength(), 'x'));
    }
    bench::exec(db, "INSERT INTO operador VALUES('B23000001', '20260000', 0, '" + bodies[3] + "')");
    bench::exec(db, "INSERT INTO adquisi VALUES('B23000001', 'L-1', 0, '" + bodies[4] + "')");
    bench::exec(db, "INSERT INTO adquisi VALUES('B23000001', 'L-1', 0, '" + bodies[4] + "')");
    sqlite3_stmt* ins[3];
    for (int i = 0; i < 3; ++i) ins[i] = bench::prepare(db, std::string("INSERT INTO ") + peers[i].name + " VALUES(?,?,?,?)");
    sqlite3_stmt* counter = bench::prepare(db, "UPDATE operador SET k2=? WHERE rowid=1");
    sqlite3_stmt* use = bench::prepare(db, "UPDATE adquisi SET k3=k3+? WHERE rowid=?");
    int n = 0;
    auto insert = [&](int table, const std::string& k2) {
      bench::bindText(ins[table], 1, "B23000001");
      bench::bindText(ins[table], 2, k2);
      bench::bindDouble(ins[table], 3, n);
      bench::bindStatic(ins[table], 4, bodies[static_cast<size_t>(table)]);
      bench::stepDone(ins[table]);
    };
    std::vector<double> theirs;
    for (int i = 0; i < kSaves + 1; ++i) {
      const double s = bench::seconds([&] {
        ++n;
        const std::string number = std::to_string(20260000 + n);
        bench::exec(db, "BEGIN");
        insert(0, number);
        for (int k = 0; k < 2; ++k) insert(1, number);
        for (int k = 0; k < 4; ++k) insert(2, number);
        bench::bindText(counter, 1, number);
        bench::stepDone(counter);
        for (int lot = 1; lot <= 2; ++lot) {
          bench::bindDouble(use, 1, 2.0);
          bench::bindInt(use, 2, lot);
          bench::stepDone(use);
        }
        bench::exec(db, "COMMIT");
      });
      if (i > 0) theirs.push_back(s);
    }
    for (sqlite3_stmt* st : ins) bench::finalize(st);
    bench::finalize(counter);
    bench::finalize(use);
    bench::close(db);
    std::sort(theirs.begin(), theirs.end());
    const double peer = theirs[theirs.size() / 2];
    std::printf("%-58s %9.5f s   sqlite %9.5f s   ratio %6.2f   syncs per save %.1f (+ folder %.1f)   (%s; %s)\n",
                wal ? "new application saved, SQLite WAL" : "new application saved, SQLite rollback journal",
                ours, peer, ours / peer, perSave, folderPerSave, bench::kCacheNote, bench::kDurableNote);
  }
  store.closeAll();
}

// Where the book button's preview goes: the program's own window (`to`), or, with none, an output
// that lays the whole book out as the preview does and keeps its page count (and, with `keep`,
// its pages as one document, for the digest).
struct BookOutput : platform::report::PrintOutput {
  platform::report::PrintOutput* to = nullptr;
  bool keep = false;
  size_t pages = 0;
  platform::report::Document kept;
  void preview(const platform::report::Document& d) override {
    if (to) return to->preview(d);
    pages = d.pages.size();
    if (keep) kept = d;
  }
  void print(const platform::report::Document&) override { bench::fail("el libro no va a la impresora en esta prueba"); }
  void previewJob(platform::report::PageJob& job) override {
    if (to) return to->previewJob(job);
    job.more(-1);
    pages = job.pages().size();
    if (keep) kept = job.pages().document();
  }
};

// The book button with the book laid out to its last page: its pages.
size_t layOutBook(data::Store& store, BookOutput& out, bool byProduct) {
  out.to = nullptr;
  out.pages = 0;
  treatments::IMPRIMELIBROAPLICA(store, 2024, byProduct);
  if (out.pages == 0) bench::fail("el botón del libro no mostró ninguna página");
  return out.pages;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::runWindows(argc, argv, [](const std::string& only) {
    if (only == "save") return applicationSaveLines();
    bench::TempFolder dir("libro-aplicaciones");
    platform::report::QtPrintOutput output;
    BookOutput book;
    platform::Services services;
    services.print = &book;
    data::Store store(dir.path().string(), services);
    store.startUp();
    {
    store.cursor(al::OPERADOR).append(RowValues()
                                          .set(tables::OPERADOR::Codigo, "201")
                                          .set(tables::OPERADOR::Tipo, "2")
                                          .set(tables::OPERADOR::Nombre, "TRATAMIENTOS DEL SUR SL")
                                          .set(tables::OPERADOR::Nif, "B23000001"));
    // Appended a few thousand at a time: the rows in memory at once stay small beside the book's
    // own peak, which the one-book modes measure.
    std::vector<RowValues> rows;
    for (int i = 0; i < kRows; ++i) {
      const Row r = rowAt(i);
      rows.push_back(RowValues()
                         .set(De::NifOper, "B23000001")
                         .set(De::NOrden, QString::fromStdString(r.number))
                         .set(De::Hora, QString::fromStdString(r.hora))
                         .set(De::FOrden, Date::fromYmd(std::stoi(r.date.substr(0, 4)), std::stoi(r.date.substr(4, 2)),
                                                        std::stoi(r.date.substr(6, 2))))
                         .set(De::FitoNom, QString::fromStdString(r.name))
                         .set(De::FitoNum, QString::fromStdString(r.reg))
                         .set(De::Lote, QString::fromStdString(r.lote))
                         .set(De::FitoCan, r.qty)
                         .set(De::NombreEx, "FINCA LOS OLIVOS")
                         .set(De::Cultivo, "OLIVAR")
                         .set(De::Plaga, "REPILO"));
      if (rows.size() == 5000 || i + 1 == kRows) {
        store.cursor(al::APLICADE).appendAll(rows);
        rows.clear();
      }
    }
    store.cursor(al::APLICADE).commit();
    }
    if (!only.empty()) {
      size_t n = 0;
      if (only == "book" || only == "book-by-product") n = layOutBook(store, book, only == "book-by-product");
      else if (only == "layout")  // both orders a few times over, for a profiler to see the layout alone
        for (int round = 0; round < 4; ++round) {
          size_t pages = 0;
          const double app = bench::seconds([&] { pages += layOutBook(store, book, false); });
          const double product = bench::seconds([&] { pages += layOutBook(store, book, true); });
          std::printf("round %d: by application %.3f s, by product %.3f s, both %.3f s\n", round, app, product, app + product);
          n = pages;
        }
      else if (only == "digest") {  // both orders, as the preview is given them
        book.keep = true;
        for (bool byProduct : {false, true}) {
          n += layOutBook(store, book, byProduct);
          std::printf("%s: %s\n", byProduct ? "by product" : "by application", reporttest::digest(book.kept).constData());
        }
      }
      else if (only == "rows") n = kRows;  // the folder alone: what the modes above add to it
      else if (only == "button" || only == "button-by-product") {
        const QString pdf = QString::fromStdString((dir / "libro.pdf").string());
        book.to = &output;
        const bool byProduct = only == "button-by-product";
        const double peer = sqlitePeer(dir, byProduct ? Orders::ByProduct : Orders::ByApplication);
        bench::PreviewRun r = bench::watchPreview([&] { treatments::IMPRIMELIBROAPLICA(store, 2024, byProduct); }, pdf);
        r.peer = peer;
        bench::printRun(r);
        n = r.pages;
      } else if (only == "screens") {  // pictures of the book's preview on the screen of $DISPLAY
        book.to = &output;
        bench::shootPreview([&] { treatments::IMPRIMELIBROAPLICA(store, 2024, true); }, QStringLiteral("preview_book"));
      } else {
        bench::fail("argumento desconocido: " + only);
      }
      std::printf("application book, %d rows, %s: %zu\n", kRows, only.c_str(), n);
      return;
    }
    // From the book button's handler to the last page laid out, as the preview lays it out. The
    // first run pays for the table's blocks and the text widths not yet cached.
    size_t pages[2] = {0, 0};
    const double plain = bench::seconds([&] { pages[0] = layOutBook(store, book, false); });
    const double byProduct = bench::seconds([&] { pages[1] = layOutBook(store, book, true); });
    if (pages[0] < 100 || pages[1] < 100) bench::fail("el libro no tiene las páginas esperadas");
    const double warm = bench::seconds([&] {
      if (layOutBook(store, book, false) != pages[0] || layOutBook(store, book, true) != pages[1])
        bench::fail("el libro cambia de páginas");
    });
    const double peer = sqlitePeer(dir);
    std::printf("application book, %d rows: %zu pages by application, %zu by product and lot\n", kRows, pages[0], pages[1]);
    std::printf("%-44s %9.3f s   sqlite %9.3f s   ratio %8.1f   (%s)\n", "book (both orders), first build", plain + byProduct,
                peer, (plain + byProduct) / peer, bench::kCacheNote);
    std::printf("%-44s %9.3f s   sqlite %9.3f s   ratio %8.1f   (%s)\n", "book (both orders), warm build", warm, peer, warm / peer,
                bench::kCacheNote);
    std::printf("%-44s %9.3f s   %9.3f s\n", "first build by application / by product", plain, byProduct);

    // The book button, each order in processes of their own: the peak memory is the run's own.
    bench::printPreviewHeading(kButtonRuns);
    for (const char* mode : {"button", "button-by-product"}) {
      const bench::PreviewRun m = bench::medians(bench::childRuns({QString::fromLatin1(mode)}, kButtonRuns));
      const double layout = std::string(mode) == "button" ? plain : byProduct;
      bench::printPreviewLine(std::string(mode) == "button" ? "book by application" : "book by product and lot", m);
      std::printf("%-30s aim for the last page: %.3f s (layout + 1 s)\n", "", layout + 1);
    }
    applicationSaveLines();
  });
}
