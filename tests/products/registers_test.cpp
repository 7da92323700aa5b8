// The registers of acquisitions and supplies: what the printouts select and how they group and
// total, and the yearly window's arrows; with AGRO_SCREENSHOTS set the list with amounts over
// three pages is kept there as lista-adquisiciones.pdf.
#include <gtest/gtest.h>

#include <QDir>
#include <array>
#include <cmath>
#include <QTest>
#include <QToolButton>

#include "data/tables.h"
#include "platform/gui/data_grid.h"
#include "platform/report/painter.h"
#include "platform/report/report_testing.h"
#include "products/registers.h"
#include "products_testing.h"
#include "support/dialogs.h"
#include "ui/tget.h"

using namespace productstest;
using namespace products;
using platform::gui::DataGrid;
using Sup = tables::SUMINIS;

namespace {

// Joins the texts of every page in page order, so a test can find a label with indexOf and read
// the value printed after it at the next index.
QStringList texts(const platform::report::Document& d) {
  QStringList out;
  for (const auto& p : d.pages) out << p.texts();
  return out;
}

struct Registers : Shop {
  // Positions OPERADOR on a type "3" operator, which is the operator that the registers' headers
  // and titles name.
  Registers() { position("OPERADOR", op("301", "DISTRIBUCIONES SUR", "B30000001", "3")); }
  // lot() writes the row through add, so the cursor is moved back to record r before replace edits
  // it. The amounts follow a price of 2 and a VAT of 21%: qty 10 gives Importe 20, IVA 4.2 and
  // ImpTotal 24.2.
  void lotOf(const char* seller, Date when, double qty, const char* name = "FOLPET 80", const char* substance = "FOLPET 80% WG") {
    const uint32_t r = lot("B30000001", name, "L-7", qty, 0, when);
    Cursor& l = c("ADQUISI");
    l.go(r);
    l.replace(platform::db::RowValues()
                  .set(tables::ADQUISI::Nif, seller)
                  .set(tables::ADQUISI::MACTIVA, substance)
                  .set(tables::ADQUISI::FitoToxi, "III")
                  .set(tables::ADQUISI::Precio, 2.0)
                  .set(tables::ADQUISI::Importe, qty * 2)
                  .set(tables::ADQUISI::PorIVA, 21.0)
                  .set(tables::ADQUISI::IVA, qty * 0.42)
                  .set(tables::ADQUISI::ImpTotal, qty * 2.42));
  }
  // Queda is Queda1 minus qty, so queda1 20 with qty 2 leaves 18. Fecha1, Nombre1 and Nif1 are
  // what the by-product group line prints as "Adquirido el … a …".
  void supply(const char* reg, const char* lote, Date when, double qty, double queda1) {
    add("SUMINIS", Row()
                       .set("NifOper", "B30000001")
                       .set("Concepto", QStringLiteral("PRODUCTO ") + reg)
                       .set("NRegistro", reg)
                       .set("Lote", lote)
                       .set("Fecha", when)
                       .set("Cantidad", qty)
                       .set("Queda1", queda1)
                       .set("Queda", queda1 - qty)
                       .set("Fecha1", Date::fromYmd(2023, 12, 1))
                       .set("Nombre1", "FABRICANTE SA")
                       .set("Nif1", "A11111111"));
  }
};

// Counts texts that are exactly a dd-mm-yyyy date of that year: length 10, a hyphen third and the
// year last. A date inside a longer text, such as the title's "Desde el …" range, is not counted,
// so the count equals the dated rows.
int rowsDated(const QStringList& t, int year) {
  return static_cast<int>(std::count_if(t.begin(), t.end(), [year](const QString& s) {
    return s.size() == 10 && s.endsWith(QString::number(year)) && s.at(2) == u'-';
  }));
}

}  // namespace

// Four lots are stored: February, June and November of the year for two sellers, and one from the
// year before. With only a from date the whole year is kept (3 rows). March to December keeps June
// and November (2). Seller B99999991 keeps February and November (2). An empty nif with its entry
// still set falls back to all three and to the plain title.
TEST(Registers, TheListWithAmountsSelectsDatesOnlyWhenBothAreGivenAndTheParty) {
  Registers s;
  s.lotOf("B99999991", Date::fromYmd(2024, 2, 1), 10);
  s.lotOf("B99999992", Date::fromYmd(2024, 6, 1), 20);
  s.lotOf("B99999991", Date::fromYmd(2024, 11, 1), 30);
  s.lotOf("B99999991", Date::fromYmd(2023, 6, 1), 40);
  const Date mar = Date::fromYmd(2024, 3, 1), dec = Date::fromYmd(2024, 12, 1);
  // The seller entry is laid out as a name padded to 50 characters followed by the tax number; the
  // seller title shows that name without its padding.
  const QString entry = QStringLiteral("VENDEDOR UNO").leftJustified(50) + QStringLiteral("B99999991");
  const struct {
    const char* name;
    ListFilters f;
    int rows;
    QString title;
  } cases[] = {
      {"the year", {2024, {}, {}, {}, {}, false}, 3, "ADQUISICIÓN DE PRODUCTOS FITOSANITARIOS ( Año 2024 )"},
      {"only from: the whole year", {2024, mar, {}, {}, {}, false}, 3, "ADQUISICIÓN DE PRODUCTOS FITOSANITARIOS ( Año 2024 )"},
      {"both dates", {2024, mar, dec, {}, {}, false}, 2,
       "ADQUISICIÓN DE PRODUCTOS FITOSANITARIOS ( Desde el 01-03-2024 al 01-12-2024 )"},
      {"a seller", {2024, {}, {}, "B99999991", entry, false}, 2, "ADQUISICIÓN FITOSANITARIOS ( Año 2024 ) a VENDEDOR UNO"},
      {"the seller cleared", {2024, {}, {}, "", entry, false}, 3, "ADQUISICIÓN DE PRODUCTOS FITOSANITARIOS ( Año 2024 )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::report::Document d = acquisitionAmountsDocument(s.s(), "ADQUISI", c.f);
    const QStringList t = texts(d);
    EXPECT_EQ(rowsDated(t, 2024), c.rows);
    // The lot from the year before never appears, whichever filter is used.
    EXPECT_EQ(rowsDated(t, 2023), 0);
    EXPECT_TRUE(t.contains(c.title));
  }
}

// Product 25001 has two supplies in the year (2 and 3), 25002 has one (1.5), and 25001 also has
// one the year before and one the year after, which must both be left out.
TEST(Registers, TheSuppliesRegisterByProductGroupsEachLotWithItsTotalAndNoGrandTotal) {
  Registers s;
  s.supply("25001", "L-A", Date::fromYmd(2024, 5, 1), 2, 20);
  s.supply("25002", "L-B", Date::fromYmd(2024, 5, 2), 1.5, 10);
  s.supply("25001", "L-A", Date::fromYmd(2024, 6, 1), 3, 18);
  s.supply("25001", "L-A", Date::fromYmd(2023, 6, 1), 9, 30);
  s.supply("25001", "L-A", Date::fromYmd(2025, 1, 2), 4, 12);  // the years either side are left out
  const QStringList t = texts(acquisitionRegisterDocument(s.s(), 2024, "SUMINIS", true));
  EXPECT_EQ(rowsDated(t, 2023) + rowsDated(t, 2025), 0);
  // The operator header is pinned in full, including the 14 spaces that end it.
  EXPECT_TRUE(t.contains(QStringLiteral("Operador : DISTRIBUCIONES SUR  -  Núm. R.O.P.O. :  ") + QString(14, u' ')));
  // The group line joins the product, its register, the lot and the supplier taken from Fecha1,
  // Nombre1 and Nif1.
  const int a = static_cast<int>(t.indexOf(QStringLiteral(" Producto : PRODUCTO 25001 - 25001      Lote :  L-A") + QString(14, u' ') +
                                           QStringLiteral("Adquirido el 01-12-2023 a FABRICANTE SA - A11111111")));
  const int b = static_cast<int>(t.indexOf(QRegularExpression(QStringLiteral(" Producto : PRODUCTO 25002.*"))));
  ASSERT_GE(a, 0);
  // b after a pins the order of the groups: 25001 comes before 25002.
  ASSERT_GT(b, a);
  // The slice from the first group line to the second holds only product 25001's rows and total.
  const QStringList first = t.mid(a, b - a);
  EXPECT_EQ(rowsDated(first, 2024), 2);
  // The first total follows its label: 2 + 3 = 5,00, printed with a decimal comma.
  EXPECT_EQ(first.at(first.indexOf(QStringLiteral("Total..............")) + 1), QStringLiteral("5,00"));
  // The last total belongs to 25002, whose single supply of 1.5 prints as 1,50.
  EXPECT_EQ(t.at(t.lastIndexOf(QStringLiteral("Total..............")) + 1), QStringLiteral("1,50"));
  // One total per group and two groups, so any extra total line fails here.
  EXPECT_EQ(t.count(QStringLiteral("Total..............")), 2);
  EXPECT_FALSE(t.contains(QStringLiteral("Total general")));
  // Not by product: no group and no total at all.
  const QStringList plain = texts(acquisitionRegisterDocument(s.s(), 2024, "SUMINIS", false));
  // The plain register still keeps only the year: the three supplies dated in it.
  EXPECT_EQ(rowsDated(plain, 2024), 3);
  EXPECT_EQ(rowsDated(plain, 2023) + rowsDated(plain, 2025), 0);
  EXPECT_FALSE(plain.contains(QStringLiteral("Total..............")));
  EXPECT_FALSE(plain.contains(QStringLiteral("Total general")));
}

// The four registers over lots and supplies whose parties' names and addresses wrap in their
// columns: their pages are pinned item by item, so that a change in how the rows are read,
// formatted, measured or wrapped cannot move, cut or restyle any of them.
TEST(Registers, TheRegistersPagesStayAsTheyArePrinted) {
  Registers s;
  // Long names and streets are mixed with short ones so that some cells wrap onto several lines
  // and others do not.
  const char* const names[] = {"COMERCIAL AGRICOLA", "SUMINISTROS Y DISTRIBUCIONES AGRARIAS DEL SUR SL", "JUAN PEREZ"};
  const char* const streets[] = {"CALLE ANCHA 4", "POLIGONO INDUSTRIAL LOS ALAMOS NAVE 14 PARCELA 7", "PLAZA MAYOR"};
  // Names cycle with i % 3 and streets with (i / 2) % 3, so a long name and a long street fall on
  // different rows. Only odd i get a RopoSumi, and every fourth i gets the longer town.
  auto party = [&](const char* table, uint32_t r, int i) {
    Cursor& c = s.c(table);
    c.go(r);
    c.replace(platform::db::RowValues()
                  .set(tables::ADQUISI::Nombre, names[i % 3])
                  .set(tables::ADQUISI::RopoSumi, i % 2 ? "ROPO-77" : "")
                  .set(tables::ADQUISI::Domicilio, streets[(i / 2) % 3])
                  .set(tables::ADQUISI::Cpostal, "41400")
                  .set(tables::ADQUISI::Localidad, i % 4 ? "ÉCIJA" : "ALCALÁ DE GUADAÍRA")
                  .set(tables::ADQUISI::Provincia, "SEVILLA"));
  };
  const char* const products[][2] = {{"FOLPET 80", "FOLPET 80% WG"}, {"AZUFRE MOJABLE", "AZUFRE 80% WP"}, {"COBRE 50", "OXICLORURO CU"}};
  // Writes 90 lots and 90 supplies. Quantities step through 1.25 × 1..9 and 0.5 × 1..11, and the
  // months are spread over the year, giving each register at least three pages.
  for (int i = 0; i < 90; ++i) {
    s.lotOf(i % 2 ? "B99999991" : "B99999992", Date::fromYmd(2024, 1 + i % 12, 1 + (i * 5) % 28), 1.25 * (1 + i % 9),
            products[i % 3][0], products[i % 3][1]);
    party("ADQUISI", s.c("ADQUISI").recno(), i);
    s.supply(i % 4 ? "25001" : "25002", i % 3 ? "L-A" : "LOTE-LARGO-B", Date::fromYmd(2024, 1 + (i * 7) % 12, 1 + i % 28),
             0.5 * (1 + i % 11), 60);
    // i + 1 gives a supply a different party from the lot written in the same pass.
    party("SUMINIS", s.c("SUMINIS").recno(), i + 1);
  }
  const struct {
    const char* name;
    platform::report::Document doc;
    std::string digest;
  } cases[] = {
      {"acquisitions", acquisitionRegisterDocument(s.s(), 2024, "ADQUISI", false), "6ca03d42c088549f"},
      {"supplies by date", acquisitionRegisterDocument(s.s(), 2024, "SUMINIS", false), "4a7e9972c43c6ae6"},
      {"supplies by product", acquisitionRegisterDocument(s.s(), 2024, "SUMINIS", true), "9f7ca0b0ba2c6668"},
      {"acquisitions with amounts", acquisitionAmountsDocument(s.s(), "ADQUISI", {2024, {}, {}, {}, {}, false}), "f16ffcd0a8f2feb0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // At least three pages make sure page breaks, and what is carried over them, are covered by
    // the digest.
    EXPECT_GE(c.doc.pages.size(), 3u);
    // The page count is printed on failure, which tells a change in pagination apart from a change
    // inside the pages.
    EXPECT_EQ(reporttest::digest(c.doc).toStdString(), c.digest) << c.doc.pages.size();
  }
  // The long seller name shows up as its own first-line text in the acquisitions register, which
  // proves that it wrapped.
  EXPECT_TRUE(texts(cases[0].doc).contains(QStringLiteral("SUMINISTROS Y DISTRIBUCIONES")));
}

// Every lot is 1.25 of quantity, so 75 lots total 93,75. Each page but the last ends with "Suma y
// sigue".
TEST(Registers, TheListWithAmountsOverThreePagesCarriesItsTotals) {
  Registers s;
  const char* const names[][2] = {{"FOLPET 80", "FOLPET 80% WG"}, {"AZUFRE MOJABLE", "AZUFRE 80% WP"},
                                  {"COBRE 50", "OXICLORURO CU"}, {"GLIFOSATO 36", "GLIFOSATO 36%"}};
  for (int i = 0; i < 75; ++i)
    s.lotOf("B99999991", Date::fromYmd(2024, 1 + i % 12, 1 + i % 28), 1.25, names[i % 4][0], names[i % 4][1]);
  const platform::report::Document d = acquisitionAmountsDocument(s.s(), "ADQUISI", {2024, {}, {}, {}, {}, false});
  ASSERT_GE(d.pages.size(), 3u);
  const QStringList t = texts(d);
  EXPECT_EQ(t.count(QStringLiteral("Suma y sigue")), static_cast<int>(d.pages.size()) - 1);
  const int grand = static_cast<int>(t.indexOf(QStringLiteral("Total general")));
  ASSERT_GE(grand, 0);
  EXPECT_EQ(t.at(grand + 1), QStringLiteral("93,75"));  // the quantities: 75 x 1,25
  // The PDF is only written when AGRO_SCREENSHOTS is set; the checks above run either way.
  if (const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS"); !folder.isEmpty()) {
    QDir().mkpath(folder);
    platform::report::writePdf(d, QDir(folder).filePath(QStringLiteral("lista-adquisiciones.pdf")));
  }
}

// The operator has two lots in the year and one the year before; the fourth lot belongs to another
// NifOper and must never be shown.
TEST(Registers, YearArrowsRescopeTheGridAndClosingScopesTheOperatorAgain) {
  Registers s;
  s.lotOf("B99999991", Date::fromYmd(2024, 2, 1), 10);
  s.lotOf("B99999991", Date::fromYmd(2024, 3, 1), 10);
  s.lotOf("B99999991", Date::fromYmd(2023, 6, 1), 10);
  s.lot("B77777777", "OTRO", "L-9", 5, 0, Date::fromYmd(2024, 1, 1));
  int seen2024 = -1, seen2023 = -1;
  QString heading;
  // The handler is set before ADQUISITODAS, which opens the dialog; it reads the grid, steps the
  // year and closes the dialog.
  testsupport::dialogs::onNextDialog([&](QDialog* d) {
    auto* grid = d->findChild<DataGrid*>(QStringLiteral("grid"));
    auto* year = d->findChild<ui::TGet*>(QStringLiteral("yearField"));
    heading = d->windowTitle();
    seen2024 = grid->model()->rowCount();
    QList<QToolButton*> arrows = year->findChildren<QToolButton*>();
    // Sorting by vertical position makes index 1 the lower arrow whatever order findChildren
    // returns; clicking it drops the grid from the year's 2 lots to the 1 of the year before.
    std::sort(arrows.begin(), arrows.end(), [](QToolButton* x, QToolButton* y) { return x->y() < y->y(); });
    ASSERT_EQ(arrows.size(), 2);
    QTest::mouseClick(arrows[1], Qt::LeftButton);
    seen2023 = grid->model()->rowCount();
    d->accept();
  });
  ADQUISITODAS(s.s(), 2024, "ADQUISI", nullptr);
  EXPECT_EQ(heading, QStringLiteral("Todas las adquisiciones de productos fitisanitarios del operador B30000001 - DISTRIBUCIONES SUR"));
  EXPECT_EQ(seen2024, 2);
  EXPECT_EQ(seen2023, 1);
  // After closing, ADQUISI is scoped to the operator over every year: its three lots, and not the
  // other operator's one.
  EXPECT_EQ(s.c("ADQUISI").keyCount(), 3u);  // the operator's lots of every year
}

TEST(Registers, Screenshot) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  // Skipped unless AGRO_SCREENSHOTS is set; nothing here is compared.
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  QDir().mkpath(folder);
  Registers s;
  struct L {
    const char* name;
    const char* reg;
    const char* lote;
    const char* seller;
    const char* nif;
    int month;
    double qty, used, price;
  };
  const L lots[] = {{"AZUFRE MOJABLE", "25123", "AZ-2024-118", "AGROQUÍMICOS DEL SUR SA", "A41000011", 1, 500, 120, 1.85},
                    {"OXICLORURO CU", "18977", "OC-5521", "FITOSANITARIOS BÉTICA SL", "B41000022", 2, 200, 199.5, 6.4},
                    {"DELTAMETRINA", "22341", "DL-0093", "AGROQUÍMICOS DEL SUR SA", "A41000011", 3, 40, 40, 21.9},
                    {"GLIFOSATO 36 SL", "24501", "GL-7781", "DISTRIBUCIONES CAMPIÑA SL", "B14000033", 4, 1000, 310, 4.15},
                    {"MANCOZEB 80 WP", "21004", "MZ-3310", "FITOSANITARIOS BÉTICA SL", "B41000022", 5, 150, 20, 5.3},
                    {"FOLPET 80 WG", "23888", "FP-1207", "AGROQUÍMICOS DEL SUR SA", "A41000011", 6, 75, 74.2, 9.8}};
  for (const L& l : lots) {
    // The day is 3 + 2 × month, so January's lot is dated the 5th and June's the 15th.
    const uint32_t r = s.lot("B30000001", l.name, l.lote, l.qty, l.used, Date::fromYmd(2024, l.month, 3 + l.month * 2));
    Cursor& c = s.c("ADQUISI");
    c.go(r);
    // Amounts are rounded to cents: 500 × 1.85 gives Importe 925.00, and IVA is round(925 × 21) /
    // 100 = 194.25.
    const double importe = std::round(l.qty * l.price * 100) / 100, iva = std::round(importe * 21) / 100;
    c.replace(platform::db::RowValues()
                  .set(tables::ADQUISI::NRegistro, l.reg)
                  .set(tables::ADQUISI::Nombre, l.seller)
                  .set(tables::ADQUISI::Nif, l.nif)
                  .set(tables::ADQUISI::Precio, l.price)
                  .set(tables::ADQUISI::PorIVA, 21.0)
                  .set(tables::ADQUISI::Importe, importe)
                  .set(tables::ADQUISI::IVA, iva)
                  .set(tables::ADQUISI::ImpTotal, importe + iva)
                  .set(tables::ADQUISI::FitoToxi, "III")
                  .set(tables::ADQUISI::Localidad, "SEVILLA")
                  .set(tables::ADQUISI::Provincia, "SEVILLA"));
  }
  testsupport::dialogs::onNextDialog([&](QDialog* d) {
    d->resize(1280, 560);
    // The short wait lets the dialog lay out and paint at its new size before it is grabbed.
    QTest::qWait(150);
    EXPECT_TRUE(d->grab().save(QDir(folder).filePath(QStringLiteral("adquisitodas.png"))));
    d->accept();
  });
  ADQUISITODAS(s.s(), 2024, "ADQUISI", nullptr);
  platform::report::writePdf(acquisitionRegisterDocument(s.s(), 2024, "ADQUISI", false),
                             QDir(folder).filePath(QStringLiteral("registro-adquisiciones.pdf")));
  platform::report::writePdf(listCoverDocument(s.s(), 2024, "ADQUISI"), QDir(folder).filePath(QStringLiteral("portada-adquisiciones.pdf")));
}

// A seller with nothing stored prints no stray separators in the register ("-", "- ()"), a town
// without postal code no leading hyphen ("-MERIDA"); the cover of an operator without address
// neither.
TEST(Registers, EmptyPartiesPrintNothingWhereBothPartsAreEmpty) {
  Registers s;
  // The first lot has an empty seller nif.
  s.lotOf("", Date::fromYmd(2024, 2, 1), 10);
  s.lotOf("B11111111", Date::fromYmd(2024, 3, 1), 20);
  // lotOf leaves ADQUISI on the lot it wrote, so each replace below edits the lot just added. That
  // gives one town with no postal code but with a RopoSumi, and one town with postal code and
  // province.
  Cursor& l = s.c("ADQUISI");
  l.replace(platform::db::RowValues().set(tables::ADQUISI::Localidad, "MERIDA").set(tables::ADQUISI::RopoSumi, "R-7"));
  s.lotOf("B22222222", Date::fromYmd(2024, 4, 1), 30);
  l.replace(platform::db::RowValues()
                .set(tables::ADQUISI::Cpostal, "06800")
                .set(tables::ADQUISI::Localidad, "MERIDA")
                .set(tables::ADQUISI::Provincia, "BADAJOZ"));
  const QStringList t = texts(acquisitionRegisterDocument(s.s(), 2024, "ADQUISI", false));
  EXPECT_TRUE(t.contains(QStringLiteral("MERIDA")));
  EXPECT_TRUE(t.contains(QStringLiteral("06800-MERIDA (BADAJOZ)")));
  EXPECT_TRUE(t.contains(QStringLiteral("B11111111  -  R-7")));
  EXPECT_TRUE(t.contains(QStringLiteral("B22222222")));
  // A lot's seller on the group lines of the registers by product.
  const std::array<std::array<const char*, 3>, 4> sellers = {{{"FABRICANTE SA", "A11111111", " a FABRICANTE SA - A11111111"},
                                                              {"FABRICANTE SA  ", "          ", " a FABRICANTE SA"},
                                                              {"", "A11111111 ", " a A11111111"},
                                                              {"    ", "", ""}}};
  // The name and the nif are trimmed, and " - " joins them only when both are left. All blank
  // gives an empty line, not " a ".
  for (const auto& [name, nif, line] : sellers)
    EXPECT_EQ(products::yearlist::seller(QString::fromUtf8(name), QString::fromUtf8(nif)), QString::fromUtf8(line));
  const QStringList cover = texts(listCoverDocument(s.s(), 2024, "ADQUISI"));
  // Every text of the register and of the cover is checked, so a stray separator anywhere fails.
  for (const QStringList& list : {t, cover})
    for (const QString& text : list) {
      const QString x = text.trimmed();
      EXPECT_FALSE(x == QLatin1String("-") || x == QLatin1String("- ()") || x == QLatin1String("()") || x.startsWith(QLatin1String("-M")))
          << text.toStdString();
    }
}

TEST(Registers, TheCoverNamesTheListAndTheOperatorsKindOfNumber) {
  Registers s;
  // An applicator of type "2" next to the fixture's type "3" operator shows that the labels follow
  // the operator's kind.
  const uint32_t applicator = s.op("201", "APLICACIONES NORTE", "B20000001", "2");
  const struct {
    const char* table;
    uint32_t op;
    QString title, nameLabel, numberLabel, job;
  } cases[] = {
      {"ORDENES", 1, "ÓRDENES  DE  TRATAMIENTOS  FITOSANITARIOS", "Nombre Asesor Técnico", "Número R.O.P.O.",
       "Portada de la Lista de Órdenes de Tratamientos del Asesor del Técnico B30000001 - DISTRIBUCIONES SUR del año 2024"},
      {"APLICA", applicator, "APLICACIÓN  DE  TRATAMIENTOS   FITOSANITARIOS", "Nombre Aplicador", "Número Carné",
       "Portada de la Lista de Tratamientos del Aplicador B20000001 - APLICACIONES NORTE del año 2024"},
      {"ADQUISI", applicator, "ADQUISICIÓN   DE   PRODUCTOS   FITOSANITARIOS", "Nombre Aplicador", "Número Carné",
       "Portada de la Lista de Adquisiciones del Operador B20000001 - APLICACIONES NORTE del año 2024"},
      {"ADQUISI", 1, "ADQUISICIÓN   DE   PRODUCTOS   FITOSANITARIOS", "Nombre Operador", "Número R.O.P.O. ",
       "Portada de la Lista de Adquisiciones del Operador B30000001 - DISTRIBUCIONES SUR del año 2024"},
      {"SUMINIS", 1, " SUMINISTRO  DE   PRODUCTOS   FITOSANITARIOS", "Nombre Operador", "Número R.O.P.O. ",
       "Portada de la Lista de Suministro del Operador B30000001 - DISTRIBUCIONES SUR del año 2024"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job.toStdString());
    // The cover reads the positioned operator, so each case moves OPERADOR first. Case ORDENES
    // uses record 1, the fixture's operator.
    s.position("OPERADOR", c.op);
    const platform::report::Document d = listCoverDocument(s.s(), 2024, c.table);
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pages[0].orientation, platform::report::Orientation::Landscape);
    EXPECT_EQ(d.name, c.job);
    const QStringList t = d.pages[0].texts();
    // Exact matches, so the spacing inside the titles and the trailing space of "Número R.O.P.O. "
    // are pinned too.
    for (const QString& text : {c.title, c.nameLabel, c.numberLabel, QStringLiteral("AÑO     2024")}) EXPECT_TRUE(t.contains(text)) << text.toStdString();
  }
}
