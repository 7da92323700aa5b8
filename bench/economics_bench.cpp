// The economics reports of a holding with 100,000 expense and income entries, from the start of
// the button's handler (the routine the report dialog runs) to what the user waits for:
//  - the dated general list: every entry of the holding in date order, numbered, with the
//    totals of the period (SQLite: the rows by an index on holding and date, summed in C++);
//  - the listing of the expenses of every plot over ten campaigns by group (SQLite: the rows by
//    an index on holding, group and date, with the group's name joined);
//  - the balance over ten campaigns of every plot (SQLite: one GROUP BY over an index).
// First, in this process, each handler with its report laid out to the last page as the preview
// lays it out, beside SQLite reading the same rows, the two timed in turn in each round (best of
// five): against SQLite with its default page cache (2 MB, which the table outgrows), and with a
// page cache that holds the table (64 MB), as a program on its own data keeps it between two
// reports. Then each report through the program's own preview, five processes each (medians):
// the first page painted, the last page, Save as PDF, input waits, peak memory, and the plain
// SQLite peer's run in the same processes.
//
// With an argument, one run of one report's button in the preview ("general", "expenses",
// "balance"), or "screens": pictures of the general list's preview on the screen of $DISPLAY.
#include <sqlite3.h>

#include <QApplication>
#include <cmath>
#include <functional>
#include <map>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/store.h"
#include "data/tables.h"
#include "economics/reports.h"
#include "platform/text/codepage.h"
#include "platform/text/picture.h"
#include "platform/report/painter.h"
#include "preview_watch.h"
#include "quiet_services.h"

namespace {

using platform::db::RowValues;
using platform::text::Date;
using Gas = tables::GASTOS;
namespace al = tables::alias;

const int kRows = bench::rowsOr(100000);
constexpr int kPlots = 20;
constexpr int kCampaign = 2024;
constexpr int kGroups = 12;
constexpr int kRounds = 5;
constexpr int kButtonRuns = 5;

std::string groupKey(int g) { return QString::number(g).rightJustified(3, u'0').toStdString(); }

double cents(double v) { return std::round(v * 100) / 100; }

struct Entry {
  int plot, campaign, tipo;
  Date date;
  std::string group, supplier, what;
  double price, quantity;
};

std::vector<Entry> makeEntries() {
  std::mt19937 rng(11);
  static const char* concepts[] = {"Abono complejo 15-15-15", "Fungicida sistemico", "Gasoleo agricola B",
                                   "Venta de aceituna", "Reparacion de la sembradora", "Subvencion PAC"};
  std::vector<Entry> out;
  out.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    Entry e;
    e.plot = 1 + static_cast<int>(rng() % kPlots);
    e.campaign = kCampaign - static_cast<int>(rng() % 10);
    e.tipo = rng() % 4 == 0 ? 2 : 1;
    e.date = Date::fromYmd(e.campaign, 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
    e.group = groupKey(1 + static_cast<int>(rng() % kGroups));
    e.supplier = QString::number(rng() % 40).rightJustified(3, u'0').toStdString();
    e.what = concepts[rng() % 6];
    e.price = static_cast<double>(rng() % 90000) / 100.0;
    e.quantity = static_cast<double>(1 + rng() % 400);
    out.push_back(std::move(e));
  }
  return out;
}

std::string plotKey(int p) { return QString::number(p).rightJustified(3, u' ').toStdString(); }
std::string campaignKey(int c) { return std::to_string(c); }

void fillOurs(data::Store& store, const std::vector<Entry>& entries) {
  platform::db::Cursor& h = store.cursor(al::EXPLOTA);
  h.append(RowValues().set(tables::EXPLOTA::NExplota, "   1").set(tables::EXPLOTA::Nombre, "Cortijo"));
  platform::db::Cursor& p = store.cursor(al::PARCELAS);
  for (int i = 1; i <= kPlots; ++i)
    p.append(RowValues().set(tables::PARCELAS::NExplota, "   1").set(tables::PARCELAS::NParcela, QString::fromStdString(plotKey(i)))
                 .set(tables::PARCELAS::Nombre, QStringLiteral("Finca %1").arg(i)));
  platform::db::Cursor& g = store.cursor(al::CODIGOS);
  for (int i = 1; i <= kGroups; ++i)
    g.append(RowValues().set(tables::CODIGOS::NExplota, "   1").set(tables::CODIGOS::Codigo, QString::fromStdString(groupKey(i)))
                 .set(tables::CODIGOS::NomCodigo, QStringLiteral("Grupo de gastos %1").arg(i)));
  std::vector<RowValues> rows;
  for (const Entry& e : entries) {
    const double amount = cents(e.price * e.quantity), vat = cents(amount * 0.21);
    rows.push_back(RowValues()
                       .set(Gas::NExplota, "   1")
                       .set(Gas::NParcela, QString::fromStdString(plotKey(e.plot)))
                       .set(Gas::CAMPANA, QString::fromStdString(campaignKey(e.campaign)))
                       .set(Gas::Fecha, e.date)
                       .set(Gas::Codigo, QString::fromStdString(e.group))
                       .set(Gas::Proveedo, QString::fromStdString(e.supplier))
                       .set(Gas::Concepto, QString::fromStdString(e.what))
                       .set(Gas::Tipo, static_cast<double>(e.tipo))
                       .set(Gas::Precio, e.price)
                       .set(Gas::Cantidad, e.quantity)
                       .set(Gas::Importe, amount)
                       .set(Gas::PorIVA, 21.0)
                       .set(Gas::IVA, vat)
                       .set(Gas::Total, amount + vat));
    if (rows.size() == 5000) {
      store.cursor(al::GASTOS).appendAll(rows);
      rows.clear();
    }
  }
  if (!rows.empty()) store.cursor(al::GASTOS).appendAll(rows);
  store.cursor(al::GASTOS).commit();
  h.setOrder(1);
  h.goTop();
  p.setOrder(1);
  p.goTop();
}

sqlite3* fillSqlite(const std::string& path, const std::vector<Entry>& entries) {
  sqlite3* db = bench::openPeer(path);
  bench::exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  bench::exec(db,
              "CREATE TABLE gastos (nexplota TEXT, nparcela TEXT, campana TEXT, fecha TEXT, codigo TEXT, proveedo TEXT, "
              "concepto TEXT, tipo INTEGER, precio REAL, cantidad REAL, importe REAL, poriva REAL, iva REAL, total REAL);"
              "CREATE INDEX gastos_uno ON gastos (nexplota, nparcela, campana, fecha);"
              "CREATE INDEX gastos_diez ON gastos (nexplota, fecha);"
              "CREATE INDEX gastos_cinco ON gastos (nexplota, codigo, fecha);"
              "CREATE TABLE codigos (codigo TEXT PRIMARY KEY, nomcodigo TEXT);");
  for (int i = 1; i <= kGroups; ++i)
    bench::exec(db, "INSERT INTO codigos VALUES ('" + groupKey(i) + "', 'Grupo de gastos " + std::to_string(i) + "')");
  bench::exec(db, "BEGIN");
  sqlite3_stmt* ins = bench::prepare(db, "INSERT INTO gastos VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)");
  for (const Entry& e : entries) {
    const double amount = cents(e.price * e.quantity), vat = cents(amount * 0.21);
    bench::bindText(ins, 1, "   1");
    bench::bindText(ins, 2, plotKey(e.plot));
    bench::bindText(ins, 3, campaignKey(e.campaign));
    bench::bindText(ins, 4, e.date.dtos());
    bench::bindText(ins, 5, e.group);
    bench::bindText(ins, 6, e.supplier);
    bench::bindText(ins, 7, e.what);
    bench::bindInt(ins, 8, e.tipo);
    bench::bindDouble(ins, 9, e.price);
    bench::bindDouble(ins, 10, e.quantity);
    bench::bindDouble(ins, 11, amount);
    bench::bindDouble(ins, 12, 21.0);
    bench::bindDouble(ins, 13, vat);
    bench::bindDouble(ins, 14, amount + vat);
    bench::stepDone(ins);
  }
  bench::finalize(ins);
  bench::exec(db, "COMMIT");
  return db;
}

struct ListResult {
  size_t listed = 0;
  double total = 0;
};

// A row of SQLite's as the reports read it, from the columns nparcela, fecha, codigo, concepto,
// tipo, precio, cantidad, importe, poriva, iva, total.
constexpr int kExpenseColumns = 11;
economics::ExpenseRow expenseRow(sqlite3_stmt* st) {
  auto text = [st](int i) { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))); };
  economics::ExpenseRow r;
  r.plot = text(0);
  r.date = Date::fromDtos(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  r.group = text(2);
  r.conceptText = text(3);
  r.tipo = sqlite3_column_int(st, 4);
  r.price = sqlite3_column_double(st, 5);
  r.quantity = sqlite3_column_double(st, 6);
  r.amount = sqlite3_column_double(st, 7);
  r.vatPct = sqlite3_column_double(st, 8);
  r.vat = sqlite3_column_double(st, 9);
  r.total = sqlite3_column_double(st, 10);
  return r;
}

// SQLite's general list: the holding's rows by date into memory, numbered and summed.
ListResult sqliteGeneralList(sqlite3* db, const Date& from, const Date& to) {
  sqlite3_stmt* st = bench::prepare(db,
                                    "SELECT nparcela, fecha, codigo, concepto, tipo, precio, cantidad, importe, poriva, iva, total "
                                    "FROM gastos WHERE nexplota = '   1' ORDER BY fecha");
  std::vector<economics::ExpenseRow> rows;
  while (bench::stepRow(st)) rows.push_back(expenseRow(st));
  bench::finalize(st);
  ListResult out;
  for (const economics::NumberedRow& n : economics::generalList(rows, 1, from, to)) {
    ++out.listed;
    out.total += economics::generalSign(rows[n.row], 1) * rows[n.row].total;
  }
  return out;
}

// SQLite's listing of the expenses between two dates of every plot by group: the rows with their
// group's name, in group and date order, summed.
ListResult sqliteExpenseListing(sqlite3* db, const Date& from, const Date& to) {
  sqlite3_stmt* st = bench::prepare(db,
                                    "SELECT g.nparcela, g.fecha, g.codigo, g.concepto, g.tipo, g.precio, g.cantidad, g.importe, g.poriva, "
                                    "g.iva, g.total, c.nomcodigo FROM gastos g LEFT JOIN codigos c ON c.codigo = g.codigo "
                                    "WHERE g.nexplota = '   1' AND g.tipo = 1 AND g.fecha BETWEEN ?1 AND ?2 ORDER BY g.codigo, g.fecha");
  bench::bindText(st, 1, from.dtos());
  bench::bindText(st, 2, to.dtos());
  std::vector<economics::ExpenseRow> rows;
  std::vector<QString> names;
  while (bench::stepRow(st)) {
    rows.push_back(expenseRow(st));
    names.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, kExpenseColumns))));
  }
  bench::finalize(st);
  ListResult out;
  for (const economics::ExpenseRow& r : rows) {
    ++out.listed;
    out.total += r.total;
  }
  return out;
}

// SQLite's balance: every campaign's sum over the plots (income less expenses).
std::map<int, double> sqliteBalance(sqlite3* db) {
  sqlite3_stmt* st = bench::prepare(db,
                                    "SELECT campana, SUM(CASE WHEN tipo = 1 THEN -total ELSE total END) FROM gastos "
                                    "WHERE nexplota = '   1' AND campana BETWEEN ?1 AND ?2 GROUP BY nparcela, campana");
  bench::bindText(st, 1, campaignKey(kCampaign - 9));
  bench::bindText(st, 2, campaignKey(kCampaign));
  std::map<int, double> sums;
  while (bench::stepRow(st)) sums[sqlite3_column_int(st, 0)] += cents(sqlite3_column_double(st, 1));
  bench::finalize(st);
  return sums;
}

// Where a report's preview goes: the program's own window (`to`), or, with none, an output that
// lays the whole report out as the preview does and keeps its pages' texts.
struct ReportOutput : platform::report::PrintOutput {
  platform::report::PrintOutput* to = nullptr;
  size_t pages = 0;
  QStringList texts;  // of every page, for checking the sums against the peer
  void keep(const platform::report::Document& d) {
    pages = d.pages.size();
    texts.clear();
    for (const platform::report::Page& p : d.pages) texts << p.texts();
  }
  void preview(const platform::report::Document& d) override {
    if (to) return to->preview(d);
    keep(d);
  }
  void print(const platform::report::Document&) override { bench::fail("el informe no va a la impresora en esta prueba"); }
  void previewJob(platform::report::PageJob& job) override {
    if (to) return to->previewJob(job);
    job.more(-1);
    keep(job.pages().document());
  }
};

// The three reports' buttons, as their dialogs run them for the positioned holding.
struct Reports {
  data::Store& store;
  Date from = Date::fromYmd(kCampaign - 9, 1, 1), to = Date::fromYmd(kCampaign + 1, 12, 31);
  void generalList() const {
    economics::GeneralListOptions o;
    o.from = from;
    o.to = to;
    economics::REPORTELISTADOGENERAL(store, o, economics::reportPlace(store, kCampaign));
  }
  void expenses() const {
    economics::ReportOptions o;
    o.listing = true;
    o.betweenDates = true;
    o.allCampaigns = true;
    o.allPlots = true;
    o.from = from;
    o.to = to;
    economics::REPORTEGAST(store, o, economics::reportPlace(store, kCampaign));
  }
  void balance() const { economics::SALDOTOTAL(store, kCampaign); }
};

// A total as the reports print it.
QString shown(double v) {
  return platform::text::Picture::parse(u"@E 999,999,999.99", 'N').display(platform::expr::Value::ofNum(v)).trimmed();
}

void line(const char* what, double ours, double sqlite, const char* cache = bench::kCacheNote) {
  std::printf("%-60s %8.3f s   sqlite %8.3f s   ratio %6.2f   (%s)\n", what, ours, sqlite, sqlite > 0 ? ours / sqlite : 0.0,
              cache);
  std::fflush(stdout);
}

// The best of `rounds` calls of each side, the two called in turn within each round, so that
// both meet the same state of the machine.
std::pair<double, double> bestInTurn(const std::function<void()>& ours, const std::function<void()>& peer, int rounds) {
  double a = 1e300, b = 1e300;
  for (int r = 0; r < rounds; ++r) {
    a = std::min(a, bench::seconds(ours));
    b = std::min(b, bench::seconds(peer));
  }
  return {a, b};
}

void line(const char* what, std::pair<double, double> times, const char* cache = bench::kCacheNote) {
  line(what, times.first, times.second, cache);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::runWindows(argc, argv, [](const std::string& only) {
    bench::TempFolder folder("economics");
    const std::vector<Entry> entries = makeEntries();
    {
      data::Store fresh(folder.path().string(), bench::quietServices());
      fresh.startUp();
    }
    platform::Services services = bench::quietServices();
    platform::report::QtPrintOutput window(services.prompter);
    ReportOutput output;
    services.print = &output;
    data::Store store(folder.path().string(), services);
    store.ABREFI();
    fillOurs(store, entries);
    sqlite3* db = fillSqlite((folder / "economics.sqlite").string(), entries);
    const Reports reports{store};
    const Date from = reports.from, to = reports.to;

    if (!only.empty()) {
      // One button through the program's preview, the plain peer's run first in this process.
      output.to = &window;
      const QString pdf = QString::fromStdString((folder / "informe.pdf").string());
      std::function<void()> press, peer;
      if (only == "general") press = [&] { reports.generalList(); }, peer = [&] { sqliteGeneralList(db, from, to); };
      else if (only == "expenses") press = [&] { reports.expenses(); }, peer = [&] { sqliteExpenseListing(db, from, to); };
      else if (only == "balance") press = [&] { reports.balance(); }, peer = [&] { sqliteBalance(db); };
      else if (only == "screens") {
        bench::shootPreview([&] { reports.generalList(); }, QStringLiteral("preview_general_list"));
        bench::shootPreview([&] { reports.expenses(); }, QStringLiteral("preview_expenses"));
        bench::close(db);
        return;
      } else
        bench::fail("argumento desconocido: " + only);
      const double peerSeconds = bench::best(peer, 3);
      bench::PreviewRun r = bench::watchPreview(press, pdf);
      r.peer = peerSeconds;
      bench::printRun(r);
      bench::close(db);
      return;
    }

    // Every peer call checked against ours: the same rows and the same sums as the pages show.
    output.texts.clear();
    reports.generalList();
    const ListResult general = sqliteGeneralList(db, from, to);
    const QString generalTotal = shown(general.total);
    if (output.pages < 100 || !output.texts.contains(generalTotal))
      bench::fail("la lista general no coincide con SQLite: " + generalTotal.toStdString());
    reports.expenses();
    const ListResult listing = sqliteExpenseListing(db, from, to);
    const QString listingTotal = shown(listing.total);
    if (output.pages < 100 || !output.texts.contains(listingTotal))
      bench::fail("el desglose de gastos no coincide con SQLite: " + listingTotal.toStdString());
    const size_t listingPages = output.pages;
    reports.balance();
    const std::map<int, double> balance = sqliteBalance(db);
    for (int k = 0; k < 8; ++k)  // the campaigns the balance prints, each with its total
      if (!output.texts.contains(shown(balance.at(kCampaign - k)))) bench::fail("el saldo no coincide con SQLite");
    std::printf("economics reports, %d entries of one holding: from the button's handler to the last page laid out "
                "(best of %d, each side in turn)\n", kRows, kRounds);
    std::printf("general list %zu entries; expenses listing %zu entries, %zu pages\n", general.listed, listing.listed, listingPages);
    line("dated general list: rows by date, numbered, totals",
         bestInTurn([&] { reports.generalList(); }, [&] { sqliteGeneralList(db, from, to); }, kRounds));
    line("expenses of every plot over ten campaigns, by group",
         bestInTurn([&] { reports.expenses(); }, [&] { sqliteExpenseListing(db, from, to); }, kRounds));
    line("balance of 20 plots over ten campaigns", bestInTurn([&] { reports.balance(); }, [&] { sqliteBalance(db); }, kRounds));

    // The same peer with a page cache four times ours, which holds the whole table, warmed by
    // one run of each query (checked again).
    sqlite3* cached = bench::open((folder / "economics.sqlite").string());
    bench::exec(cached, "PRAGMA cache_size=-65536");
    constexpr const char* kBigCache = "cache ours 16 MB, sqlite 64 MB";
    const ListResult c = sqliteGeneralList(cached, from, to), d = sqliteExpenseListing(cached, from, to);
    if (c.listed != general.listed || std::abs(c.total - general.total) > 0.005 || d.listed != listing.listed ||
        std::abs(d.total - listing.total) > 0.005)
      bench::fail("SQLite con caché no lee lo mismo");
    for (const auto& [campaign, sum] : sqliteBalance(cached))
      if (std::abs(sum - balance.at(campaign)) > 0.005) bench::fail("el saldo no coincide con SQLite");
    line("dated general list, SQLite's cache holding the table",
         bestInTurn([&] { reports.generalList(); }, [&] { sqliteGeneralList(cached, from, to); }, kRounds), kBigCache);
    line("expenses by group, SQLite's cache holding the table",
         bestInTurn([&] { reports.expenses(); }, [&] { sqliteExpenseListing(cached, from, to); }, kRounds), kBigCache);
    line("balance of 20 plots, SQLite's cache holding the table",
         bestInTurn([&] { reports.balance(); }, [&] { sqliteBalance(cached); }, kRounds), kBigCache);
    bench::close(cached);
    bench::close(db);

    // Each button through the program's own preview, in processes of their own.
    bench::printPreviewHeading(kButtonRuns);
    for (const auto& [mode, what] : {std::pair{"general", "dated general list"}, std::pair{"expenses", "expenses by group"},
                                     std::pair{"balance", "balance of 20 plots"}})
      bench::printPreviewLine(what, bench::medians(bench::childRuns({QString::fromLatin1(mode)}, kButtonRuns)));
  });
}
