// The yearly registers of plant-protection products over 100,000 rows of one operator's year:
// what the user waits for when pressing their print buttons, from the start of the button's
// handler to what the preview shows. Four buttons: the acquisition register (the lots bought,
// ADQUISI), the supply register by date and by product and lot (SUMINIS), and the list of the
// lots with amounts. Each in five processes of their own (medians): the first page painted, the
// last page painted when the user asks for it at once, the preview's Save as PDF of every page,
// the longest the window left input waiting, and the peak memory of the process.
//
// The peer, in each of those processes before the button is pressed: SQLite holding the same
// rows selects the operator's rows of the year in the register's order, reading every column the
// register prints (best of 3); the rows it reads must be the rows the register lists. The ratio
// is the first page against it.
//
// With an argument, one run: "acquisitions", "supplies", "supplies-by-product" or "amounts"
// (the child processes above); "screens" takes pictures of the supply register by product and
// lot on the screen of $DISPLAY into $AGRO_SCREENSHOTS.
#include <sqlite3.h>

#include <QApplication>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/report/painter.h"
#include "preview_watch.h"
#include "products/registers.h"

namespace {

const int kRows = bench::rowsOr(100000);  // of the year measured
constexpr int kYear = 2024;
// Rows of the years either side, which the register's seek and its end of year pass by.
constexpr int kOtherYearRows = 2000;
constexpr int kRuns = 5;
constexpr const char* kNif = "B14000001";
namespace al = tables::alias;
using platform::db::RowValues;
using platform::text::Date;

struct Product {
  const char* name;       // Concepto, 15
  const char* substance;  // MACTIVA, 15
  const char* reg;        // NRegistro
  const char* toxi;       // FitoToxi
};

const Product kProducts[] = {
    {"OXICLORURO 50", "COBRE 50%", "25.140", "Xn"},        {"AZUFRE 80 WG", "AZUFRE 80%", "12.398", "Xi"},
    {"MANCOZEB 80 WP", "MANCOZEB 80%", "21.004", "Xn"},    {"FOLPET 80 WG", "FOLPET 80%", "23.888", "Xn"},
    {"GLIFOSATO 36", "GLIFOSATO 36%", "24.501", "Xi"},     {"DELTAMETRIN 2,5", "DELTAMETRINA", "22.341", "T"},
    {"CIPERMETRINA 10", "CIPERMETRINA", "19.876", "Xn"},   {"LAMBDA CIHAL 10", "LAMBDA CIHALOT", "25.611", "T"},
    {"IMIDACLOPRID 20", "IMIDACLOPRID", "23.010", "Xn"},   {"ACETAMIPRID 20", "ACETAMIPRID", "24.778", "Xn"},
    {"ABAMECTINA 1,8", "ABAMECTINA 1,8%", "22.903", "T"},  {"SPINOSAD 48", "SPINOSAD 48%", "23.154", "N"},
    {"TEBUCONAZOL 25", "TEBUCONAZOL", "21.567", "Xn"},     {"DIFENOCONAZOL25", "DIFENOCONAZOL", "22.445", "Xi"},
    {"PENCONAZOL 10", "PENCONAZOL 10%", "18.302", "Xn"},   {"MICLOBUTANIL 24", "MICLOBUTANIL", "20.119", "Xn"},
    {"AZOXISTROBINA25", "AZOXISTROBINA", "22.071", "N"},   {"FOSETIL-AL 80", "FOSETIL AL 80%", "19.233", "Xi"},
    {"METALAXIL-M 48", "METALAXIL M", "24.066", "Xn"},     {"CIMOXANILO 45", "CIMOXANILO 45%", "21.890", "Xn"},
    {"DIMETOMORF 50", "DIMETOMORF 50%", "23.702", "N"},    {"BOSCALIDA 50", "BOSCALIDA 50%", "24.310", "N"},
    {"CIPRODINIL 75", "CIPRODINIL 75%", "22.817", "Xi"},   {"CAPTAN 80 WG", "CAPTAN 80%", "20.654", "Xn"},
    {"PENDIMETALINA33", "PENDIMETALINA", "19.540", "Xn"},  {"OXIFLUORFEN 24", "OXIFLUORFEN", "21.388", "N"},
    {"MCPA 40", "MCPA 40%", "17.902", "Xn"},               {"FLAZASULFURON25", "FLAZASULFURON", "22.199", "N"},
    {"DIFLUFENICAN 50", "DIFLUFENICAN", "23.461", "N"},    {"ACEITE PARAFINA", "PARAFINA 83%", "25.009", "--"},
    {"BACILLUS THUR.", "B. THURINGIENS", "24.987", "--"},  {"CAOLIN 95", "CAOLIN 95%", "ES-00341", "--"},
    {"SULFATO COBRE20", "SULFATO CU 20%", "16.223", "Xn"}, {"FOSMET 50", "FOSMET 50%", "20.776", "T"},
    {"PIRIMICARB 50", "PIRIMICARB 50%", "18.650", "T"},    {"ETEFON 48", "ETEFON 48%", "21.245", "Xi"},
};
constexpr int kProductCount = sizeof kProducts / sizeof kProducts[0];
constexpr int kLotsPerProduct = 3;

struct Party {
  const char* name;  // Nombre, 50
  const char* nif;
  const char* ropo;  // RopoSumi: the seller's register number, the buyer's card
  const char* address;
  const char* postal;
  const char* town;  // 20
  const char* province;
};

// Who sold the operator its lots.
const Party kSellers[] = {
    {"FITOSANITARIOS DEL GUADALQUIVIR SA", "A14123456", "0114/CO/S", "POLIGONO LAS QUEMADAS PARCELA 112", "14014", "CORDOBA",
     "CORDOBA"},
    {"AGROQUIMICOS DE ANDALUCIA SL", "B41987654", "0841/SE/S", "AVENIDA DE LA INDUSTRIA 23", "41500", "ALCALA DE GUADAIRA",
     "SEVILLA"},
    {"DISTRIBUCIONES AGRICOLAS SUBBETICA SL", "B14556677", "1203/CO/S", "CTRA. DE CABRA KM 2,5", "14900", "LUCENA", "CORDOBA"},
    {"SUMINISTROS DEL CAMPO JIENNENSE SA", "A23445566", "0377/JA/S", "CALLE GRANADA 45", "23700", "LINARES", "JAEN"},
    {"COOPERATIVA PROVINCIAL DE SUMINISTROS AGRARIOS", "F14009988", "0012/CO/S", "AVENIDA DEL AEROPUERTO 7", "14004",
     "CORDOBA", "CORDOBA"},
    {"FERTILIZANTES Y SEMILLAS DEL SUR SL", "B18223344", "0956/GR/S", "CAMINO DE PURCHIL 60", "18004", "GRANADA", "GRANADA"},
};
// Whom it supplied.
const Party kBuyers[] = {
    {"AGRICOLA LOS LLANOS DE MONTILLA SL", "B14300111", "14/2019/B/0457", "CORTIJO LOS LLANOS S/N", "14550", "MONTILLA",
     "CORDOBA"},
    {"SOCIEDAD COOPERATIVA ANDALUZA NUESTRA SEÑORA DEL", "F14300222", "14/2021/C/1022", "CALLE REAL 45", "14500",
     "PUENTE GENIL", "CORDOBA"},
    {"HERMANOS MARTIN GARCIA CB", "E14300333", "14/2018/B/0033", "CALLE ANTONIO MACHADO 12", "14940", "CABRA", "CORDOBA"},
    {"JOSE ANTONIO RUIZ FERNANDEZ", "30456789K", "14/2020/B/0811", "CALLE LA PAZ 3", "14850", "BAENA", "CORDOBA"},
    {"OLIVARES DE LA CAMPIÑA SAT", "V14300444", "14/2017/C/0290", "CTRA. A-309 KM 14", "14860", "DOÑA MENCIA", "CORDOBA"},
    {"MARIA DEL CARMEN LOPEZ JIMENEZ", "30567890M", "23/2022/B/0145", "CALLE SAN MARCOS 28", "23680", "ALCALA LA REAL", "JAEN"},
    {"FINCA EL ROSALEJO SL", "B23300555", "23/2019/C/0666", "CAMINO DEL ROSALEJO S/N", "23300", "VILLACARRILLO", "JAEN"},
    {"ACEITES SIERRA DE SEGURA S.COOP.AND.", "F23300666", "23/2016/C/0078", "AVENIDA DE ANDALUCIA 101", "23290",
     "SANTIAGO-PONTONES", "JAEN"},
    {"FRANCISCO JAVIER MORENO CASTILLO", "26789012P", "23/2023/B/1290", "CALLE CERVANTES 7", "23400", "UBEDA", "JAEN"},
    {"EXPLOTACIONES AGRARIAS VALLE DEL GENIL SL", "B41300777", "41/2020/C/0512", "CORTIJO EL ALAMILLO", "41560", "ESTEPA",
     "SEVILLA"},
    {"VIÑEDOS DEL CONDADO SL", "B21300888", "21/2018/C/0345", "CALLE DEL VINO 19", "21710", "BOLLULLOS PAR DEL CO", "HUELVA"},
    {"ANTONIO JESUS PEREZ NAVARRO", "75123456Z", "18/2021/B/0902", "CALLE ALHAMBRA 64", "18300", "LOJA", "GRANADA"},
};

QString text(const char* s) { return QString::fromUtf8(s); }

// The i-th row of the table, dated in `year`: its product and lot, its party and its amounts.
struct RowData {
  const Product* product;
  QString lot;
  const Party* party;
  const Party* source;  // the lot's seller, printed in the supply groups
  Date date, acquired;
  double qty, price, amount, iva, total, used, stockBefore;
  // What is left: of the lot bought, or of the stock the supply came from.
  double left(bool supplies) const { return supplies ? stockBefore - qty : qty - used; }
};

RowData rowAt(int i, int year, bool supplies) {
  const int p = i % kProductCount;
  const int l = (i / kProductCount) % kLotsPerProduct;
  RowData r;
  r.product = &kProducts[p];
  r.lot = QStringLiteral("L%1%2-%3").arg(year % 100, 2, 10, QLatin1Char('0')).arg(p, 2, 10, QLatin1Char('0')).arg(
      417 + 131 * l, 4, 10, QLatin1Char('0'));
  r.party = supplies ? &kBuyers[(i / 7) % std::size(kBuyers)] : &kSellers[(i / 5) % std::size(kSellers)];
  r.source = &kSellers[(p + l) % std::size(kSellers)];
  // Entered day by day through the year, one in ten a few days late.
  const int days = platform::core::isLeapYear(year) ? 366 : 365;
  const int day = static_cast<int>(static_cast<long long>(i) * days / kRows) - (i % 10 == 9 ? i % 7 : 0);
  r.date = Date::fromYmd(year, 1, 1).addDays(std::max(day, 0));
  r.acquired = Date::fromYmd(year - 1, 1 + (p + l) % 12, 1 + p % 28);
  r.qty = 0.25 * (1 + i % 80);
  r.price = 4.5 + (p * 37 % 350) / 10.0;
  r.amount = std::round(r.qty * r.price * 100) / 100;
  r.iva = std::round(r.amount * 21) / 100;
  r.total = r.amount + r.iva;
  r.used = std::round(r.qty * (i % 5) * 25) / 100;
  r.stockBefore = 500 + i % 300;
  return r;
}

// The fields both tables share, in the table's type.
template <class T>
RowValues lotRow(const RowData& r, bool supplies) {
  return RowValues()
      .set(T::NifOper, kNif)
      .set(T::RopoOper, "1402/CO/S")
      .set(T::Fecha, r.date)
      .set(T::Concepto, text(r.product->name))
      .set(T::MACTIVA, text(r.product->substance))
      .set(T::NRegistro, text(r.product->reg))
      .set(T::FitoToxi, text(r.product->toxi))
      .set(T::Lote, r.lot)
      .set(T::Cantidad, r.qty)
      .set(T::Precio, r.price)
      .set(T::Importe, r.amount)
      .set(T::PorIVA, 21.0)
      .set(T::IVA, r.iva)
      .set(T::ImpTotal, r.total)
      .set(T::Utiliza, r.used)
      .set(T::Queda, r.left(supplies))
      .set(T::Nombre, text(r.party->name))
      .set(T::Nif, text(r.party->nif))
      .set(T::RopoSumi, text(r.party->ropo))
      .set(T::Domicilio, text(r.party->address))
      .set(T::Cpostal, text(r.party->postal))
      .set(T::Localidad, text(r.party->town))
      .set(T::Provincia, text(r.party->province));
}

// The rows of the year and of the years either side, in the order they were entered: by date
// but for the late ones, and nowhere near the order of product and lot.
struct Dated {
  int index, year;
};
std::vector<Dated> allRows() {
  std::vector<Dated> out;
  const int spread = kRows / kOtherYearRows;  // the other years' rows through their whole year
  for (int i = 0; i < kOtherYearRows; ++i) out.push_back({i * spread, kYear - 1});
  for (int i = 0; i < kRows; ++i) out.push_back({i, kYear});
  for (int i = 0; i < kOtherYearRows; ++i) out.push_back({i * spread, kYear + 1});
  return out;
}

void fillStore(data::Store& store, bool supplies) {
  store.cursor(al::OPERADOR).append(RowValues()
                                        .set(tables::OPERADOR::Codigo, "140")
                                        .set(tables::OPERADOR::Tipo, "3")
                                        .set(tables::OPERADOR::Nombre, "SUMINISTROS AGRICOLAS LA CAMPIÑA SL")
                                        .set(tables::OPERADOR::Nif, kNif)
                                        .set(tables::OPERADOR::RopoOper, "1402/CO/S")
                                        .set(tables::OPERADOR::Domicilio, "AVENIDA DE ANDALUCIA 32")
                                        .set(tables::OPERADOR::Cpostal, "14550")
                                        .set(tables::OPERADOR::Localidad, "MONTILLA")
                                        .set(tables::OPERADOR::Provincia, "CORDOBA"));
  platform::db::Cursor& c = supplies ? store.cursor(al::SUMINIS) : store.cursor(al::ADQUISI);
  // A few thousand at a time: the rows in memory at once stay small beside the preview's own peak.
  std::vector<RowValues> rows;
  const std::vector<Dated> all = allRows();
  for (size_t k = 0; k < all.size(); ++k) {
    const RowData r = rowAt(all[k].index, all[k].year, supplies);
    if (supplies) {
      using S = tables::SUMINIS;
      RowValues v = lotRow<S>(r, true);
      v.set(S::Queda1, r.stockBefore)
          .set(S::Fecha1, r.acquired)
          .set(S::Nombre1, text(r.source->name))
          .set(S::Nif1, text(r.source->nif))
          .set(S::RopoSumi1, text(r.source->ropo));
      rows.push_back(std::move(v));
    } else {
      rows.push_back(lotRow<tables::ADQUISI>(r, false));
    }
    if (rows.size() == 5000 || k + 1 == all.size()) {
      c.appendAll(rows);
      rows.clear();
    }
  }
  c.commit();
}

// ---- the peer ----

struct Report {
  const char* mode;
  const char* label;
  bool supplies, byProduct, amounts;
};

const Report kReports[] = {
    {"acquisitions", "acquisition register", false, false, false},
    {"supplies", "supply register by date", true, false, false},
    {"supplies-by-product", "supply register by product", true, true, false},
    {"amounts", "acquisitions with amounts", false, false, true},
};

// SQLite holding the same rows; the seconds of the best of 3 selections of the operator's rows of
// the year in the register's order, every column the register prints read; `rows` the rows read.
double sqlitePeer(const bench::TempFolder& dir, const Report& rep, size_t& rows) {
  // A page cache as large as the records' block cache of a table the program opens shared.
  sqlite3* db = bench::openPeer((dir / "peer.db").string());
  bench::exec(db,
              "CREATE TABLE t(nifoper TEXT, fecha TEXT, anio INTEGER, concepto TEXT, mactiva TEXT, nregistro TEXT, "
              "fitotoxi TEXT, lote TEXT, cantidad REAL, precio REAL, importe REAL, poriva REAL, iva REAL, imptotal REAL, "
              "utiliza REAL, queda REAL, nombre TEXT, nif TEXT, roposumi TEXT, domicilio TEXT, cpostal TEXT, localidad TEXT, "
              "provincia TEXT, queda1 REAL, fecha1 TEXT, nombre1 TEXT, nif1 TEXT)");
  // The program's tags: the operator and date, and the operator, year, product, lot and date.
  bench::exec(db, "CREATE INDEX t1 ON t(nifoper, fecha)");
  bench::exec(db, "CREATE INDEX t2 ON t(nifoper, anio, nregistro, lote, fecha)");
  bench::exec(db, "BEGIN");
  sqlite3_stmt* ins = bench::prepare(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  for (const Dated& at : allRows()) {
    const RowData r = rowAt(at.index, at.year, rep.supplies);
    int n = 0;
    auto s = [&](const std::string& v) { bench::bindText(ins, ++n, v); };
    auto q = [&](const QString& v) { s(v.toStdString()); };
    auto d = [&](double v) { bench::bindDouble(ins, ++n, v); };
    s(kNif), s(r.date.dtos()), d(at.year), s(r.product->name), s(r.product->substance), s(r.product->reg), s(r.product->toxi);
    q(r.lot), d(r.qty), d(r.price), d(r.amount), d(21.0), d(r.iva), d(r.total), d(r.used);
    d(r.left(rep.supplies));
    s(r.party->name), s(r.party->nif), s(r.party->ropo), s(r.party->address), s(r.party->postal), s(r.party->town);
    s(r.party->province), d(r.stockBefore), s(r.acquired.dtos()), s(r.source->name), s(r.source->nif);
    bench::stepDone(ins);
  }
  bench::finalize(ins);
  bench::exec(db, "COMMIT");

  const std::string printed =
      rep.amounts ? "fecha, concepto, mactiva, nregistro, lote, fitotoxi, cantidad, precio, importe, poriva, iva, imptotal, "
                    "utiliza, queda"
                  : std::string("fecha, concepto, nregistro, lote, fitotoxi, cantidad, nombre, nif, roposumi, domicilio, "
                                "cpostal, localidad, provincia") +
                        (rep.supplies ? ", queda1, queda" : "") + (rep.byProduct ? ", fecha1, nombre1, nif1" : "");
  const std::string where = std::string(" WHERE nifoper='") + kNif + "' AND fecha BETWEEN '" + std::to_string(kYear) +
                            "0101' AND '" + std::to_string(kYear) + "1231'";
  const std::string order = rep.byProduct ? " AND anio=" + std::to_string(kYear) + " ORDER BY nregistro, lote, fecha"
                                          : " ORDER BY fecha";
  size_t bytes = 0;
  auto select = [&](const std::string& from) {
    return bench::best(
        [&] {
          sqlite3_stmt* st = bench::prepare(db, "SELECT " + printed + from + where + order);
          const int columns = sqlite3_column_count(st);
          rows = 0;
          while (bench::stepRow(st)) {
            for (int c = 0; c < columns; ++c)
              if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
                sqlite3_column_text(st, c);
                bytes += static_cast<size_t>(sqlite3_column_bytes(st, c));
              } else {
                bytes += sqlite3_column_double(st, c) > 0;
              }
            ++rows;
          }
          bench::finalize(st);
        },
        3);
  };
  // By product the planner may sort what the date index finds or walk the index that gives the
  // register's order, as our tag does; the peer is given the faster of the two.
  const double t = rep.byProduct ? std::min(select(" FROM t"), select(" FROM t INDEXED BY t2")) : select(" FROM t");
  bench::close(db);
  if (rows == 0 || bytes == 0) bench::fail("sqlite: nada leído");
  return t;
}

// ---- the button ----

// The program's print output, which also counts the rows the register lists once its preview
// closes: a data row is the one line with the date of the operation alone in its cell.
struct CountingOutput : platform::report::PrintOutput {
  platform::report::PrintOutput* to = nullptr;
  size_t rows = 0;
  bool laidOut = false;
  void preview(const platform::report::Document& d) override { to->preview(d); }
  void print(const platform::report::Document&) override { bench::fail("el registro no va a la impresora en esta prueba"); }
  void previewJob(platform::report::PageJob& job) override {
    to->previewJob(job);
    laidOut = job.done();
    static const QRegularExpression date(QStringLiteral("^\\d\\d-\\d\\d-\\d{4}$"));
    const platform::report::PageStore& pages = job.pages();
    for (size_t i = 0; i < pages.size(); ++i)
      for (const QString& t : pages.page(i).texts()) rows += date.match(t).hasMatch();
  }
};

void press(data::Store& store, const Report& rep) {
  if (rep.amounts) {
    products::ListFilters f;
    f.year = kYear;
    products::IMPRIMELISTAADQUISI2(store, QStringLiteral("ADQUISI"), f);
  } else {
    products::IMPRIMELISTAADQUISI(store, kYear, rep.supplies ? QStringLiteral("SUMINIS") : QStringLiteral("ADQUISI"),
                                  rep.byProduct);
  }
}

const Report* reportOf(const std::string& mode) {
  for (const Report& r : kReports)
    if (mode == r.mode) return &r;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::runWindows(argc, argv, [](const std::string& only) {
    if (only.empty()) {
      std::printf("registers of plant-protection products: %d rows of %d (and %d of each year either side), one operator\n",
                  kRows, kYear, kOtherYearRows);
      bench::printPreviewHeading(kRuns);
      for (const Report& r : kReports)
        bench::printPreviewLine(r.label, bench::medians(bench::childRuns({QString::fromLatin1(r.mode)}, kRuns)));
      return;
    }
    const bool screens = only == "screens";
    const Report* rep = screens ? &kReports[2] : reportOf(only);
    if (!rep) bench::fail("argumento desconocido: " + only);
    bench::TempFolder dir("registros-productos");
    platform::report::QtPrintOutput output;
    CountingOutput counting;
    counting.to = &output;
    platform::Services services;
    services.print = &counting;
    data::Store store(dir.path().string(), services);
    store.startUp();
    fillStore(store, rep->supplies);
    if (screens) {
      bench::shootPreview([&] { press(store, *rep); }, QStringLiteral("preview_supplies_by_product"));
      return;
    }
    size_t peerRows = 0;
    const double peer = sqlitePeer(dir, *rep, peerRows);
    if (peerRows != static_cast<size_t>(kRows)) bench::fail("sqlite: filas leídas " + std::to_string(peerRows));
    const QString pdf = QString::fromStdString((dir / "registro.pdf").string());
    bench::PreviewRun run = bench::watchPreview([&] { press(store, *rep); }, pdf);
    if (!counting.laidOut) bench::fail("el registro no terminó de componerse");
    if (counting.rows != peerRows)
      bench::fail("el registro lista " + std::to_string(counting.rows) + " filas, sqlite " + std::to_string(peerRows));
    run.peer = peer;
    bench::printRun(run);
  });
}
