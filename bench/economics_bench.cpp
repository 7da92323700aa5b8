// The economics reports' reading of a holding with 100,000 expense and income entries, beside
// SQLite selecting, ordering and summing the same rows in the same run:
//  - the dated general list: every entry of the holding in date order, numbered, with the
//    totals of the period (SQLite: the rows by an index on holding and date, summed in C++);
//  - the balance over ten campaigns of every plot (SQLite: one GROUP BY over an index).
// Prints seconds (the best of five) and the ratio ours / SQLite, twice: against SQLite with its
// default page cache (2 MB, which the table outgrows), and against SQLite with a page cache that
// holds the table (64 MB), as a program on its own data keeps it between two reports.
#include <sqlite3.h>

#include <QCoreApplication>
#include <cmath>
#include <functional>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/store.h"
#include "data/tables.h"
#include "economics/reports.h"
#include "platform/text/codepage.h"
#include "quiet_services.h"

namespace {

using platform::db::RowValues;
using platform::text::Date;
using Gas = tables::GASTOS;
namespace al = tables::alias;

constexpr int kRows = 100000;
constexpr int kPlots = 20;
constexpr int kCampaign = 2024;
constexpr int kRounds = 5;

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
    e.group = QString::number(1 + rng() % 12).rightJustified(3, u'0').toStdString();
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
  sqlite3* db = bench::open(path);
  bench::exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  bench::exec(db,
              "CREATE TABLE gastos (nexplota TEXT, nparcela TEXT, campana TEXT, fecha TEXT, codigo TEXT, proveedo TEXT, "
              "concepto TEXT, tipo INTEGER, precio REAL, cantidad REAL, importe REAL, poriva REAL, iva REAL, total REAL);"
              "CREATE INDEX gastos_uno ON gastos (nexplota, nparcela, campana, fecha);"
              "CREATE INDEX gastos_diez ON gastos (nexplota, fecha);");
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

// SQLite's general list: the holding's rows by date into memory, numbered and summed.
ListResult sqliteGeneralList(sqlite3* db, const Date& from, const Date& to) {
  sqlite3_stmt* st = bench::prepare(db,
                                    "SELECT nparcela, fecha, codigo, concepto, tipo, precio, cantidad, importe, poriva, iva, total "
                                    "FROM gastos WHERE nexplota = '   1' ORDER BY fecha");
  std::vector<economics::ExpenseRow> rows;
  while (bench::stepRow(st)) {
    economics::ExpenseRow r;
    r.plot = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    r.date = Date::fromDtos(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    r.group = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
    r.conceptText = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    r.tipo = sqlite3_column_int(st, 4);
    r.price = sqlite3_column_double(st, 5);
    r.quantity = sqlite3_column_double(st, 6);
    r.amount = sqlite3_column_double(st, 7);
    r.vatPct = sqlite3_column_double(st, 8);
    r.vat = sqlite3_column_double(st, 9);
    r.total = sqlite3_column_double(st, 10);
    rows.push_back(std::move(r));
  }
  bench::finalize(st);
  ListResult out;
  for (const economics::NumberedRow& n : economics::generalList(rows, 1, from, to)) {
    ++out.listed;
    out.total += economics::generalSign(rows[n.row], 1) * rows[n.row].total;
  }
  return out;
}

ListResult oursGeneralList(data::Store& store, const Date& from, const Date& to) {
  const std::vector<economics::ExpenseRow> rows =
      economics::readExpenses(store.cursor(al::GASTOS2), Gas::Tag::DIEZ.number, "   1");
  ListResult out;
  for (const economics::NumberedRow& n : economics::generalList(rows, 1, from, to)) {
    ++out.listed;
    out.total += economics::generalSign(rows[n.row], 1) * rows[n.row].total;
  }
  return out;
}

double sqliteBalance(sqlite3* db) {
  sqlite3_stmt* st = bench::prepare(db,
                                    "SELECT nparcela, campana, SUM(CASE WHEN tipo = 1 THEN -total ELSE total END) FROM gastos "
                                    "WHERE nexplota = '   1' AND campana BETWEEN ?1 AND ?2 GROUP BY nparcela, campana");
  bench::bindText(st, 1, campaignKey(kCampaign - 9));
  bench::bindText(st, 2, campaignKey(kCampaign));
  double sum = 0;
  while (bench::stepRow(st)) sum += sqlite3_column_double(st, 2);
  bench::finalize(st);
  return sum;
}

double oursBalance(data::Store& store) {
  double sum = 0;
  for (const economics::PlotBalance& b : economics::expenseBalances(store, kCampaign))
    for (double v : b.t) sum += v;
  return sum;
}

void line(const char* what, double ours, double sqlite) {
  std::printf("%-60s %8.3f s   sqlite %8.3f s   ratio %6.2f\n", what, ours, sqlite, sqlite > 0 ? ours / sqlite : 0.0);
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

void line(const char* what, std::pair<double, double> times) { line(what, times.first, times.second); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return bench::run([] {
    bench::TempFolder folder("economics");
    const std::vector<Entry> entries = makeEntries();
    {
      data::Store fresh(folder.path().string(), bench::quietServices());
      fresh.startUp();
    }
    data::Store store(folder.path().string(), bench::quietServices());
    store.ABREFI();
    fillOurs(store, entries);
    sqlite3* db = fillSqlite((folder / "economics.sqlite").string(), entries);

    const Date from = Date::fromYmd(kCampaign - 9, 1, 1);
    const Date to = Date::fromYmd(kCampaign + 1, 12, 31);
    // Every peer call checked against ours: the same rows and the same sums.
    const ListResult a = oursGeneralList(store, from, to), b = sqliteGeneralList(db, from, to);
    if (a.listed != b.listed || std::abs(a.total - b.total) > 0.01)
      bench::fail("la lista general no coincide con SQLite");
    if (std::abs(oursBalance(store) - sqliteBalance(db)) > 1.0) bench::fail("el saldo no coincide con SQLite");

    std::printf("economics reports, %d entries of one holding (best of %d)\n", kRows, kRounds);
    line("dated general list: rows by date, numbered, totals",
         bestInTurn([&] { oursGeneralList(store, from, to); }, [&] { sqliteGeneralList(db, from, to); }, kRounds));
    line("balance of 20 plots over ten campaigns", bestInTurn([&] { oursBalance(store); }, [&] { sqliteBalance(db); }, kRounds));

    // The same peer with a page cache that holds the table, warmed by one run of each query
    // (checked again against ours).
    sqlite3* cached = bench::open((folder / "economics.sqlite").string());
    bench::exec(cached, "PRAGMA cache_size=-65536");
    const ListResult c = sqliteGeneralList(cached, from, to);
    if (c.listed != a.listed || std::abs(c.total - a.total) > 0.01) bench::fail("la lista general no coincide con SQLite");
    if (std::abs(oursBalance(store) - sqliteBalance(cached)) > 1.0) bench::fail("el saldo no coincide con SQLite");
    line("dated general list, SQLite's cache holding the table",
         bestInTurn([&] { oursGeneralList(store, from, to); }, [&] { sqliteGeneralList(cached, from, to); }, kRounds));
    line("balance of 20 plots, SQLite's cache holding the table",
         bestInTurn([&] { oursBalance(store); }, [&] { sqliteBalance(cached); }, kRounds));
    bench::close(cached);
    bench::close(db);
  });
}
