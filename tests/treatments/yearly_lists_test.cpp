// The yearly lists of orders and applications: what the summary and the application book select
// and how they print, and the windows' year arrows and closing as the operators window sees them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>

#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/report/painter.h"
#include "platform/report/report_testing.h"
#include "products/browoper.h"
#include "support/dialogs.h"
#include "treatments/treatments.h"
#include "treatments/yearly_lists.h"
#include "treatments_testing.h"
#include "ui/tget.h"

using namespace treatmentstest;
using platform::gui::DataGrid;
using products::ListFilters;

namespace {

using O = tables::ORDENES;
using D = tables::APLICADE;

QStringList texts(const platform::report::Document& d) {
  QStringList out;
  for (const auto& p : d.pages) out << p.texts();
  return out;
}

// The application book as its button hands it to the preview: the farm's store is opened again
// with `out` as its print output (declared before the farm, so that it outlives the store).
platform::report::Document pressBookButton(Farm& f, reporttest::RecordingOutput& out, int year, bool byProduct) {
  // The store is reopened only when its print output is not yet `out`, so a second call in the
  // same test reuses the store and its cursors as they are.
  if (f.s().services().print != &out) {
    // The new store starts with its own cursors, so the operator's record number is kept here and
    // restored after opening; without it the book would not be printed for the firm or adviser the
    // test selected.
    const uint32_t op = f.s().cursor(alias::OPERADOR).recno();
    platform::Services services = f.fakes.services();
    services.print = &out;
    // The old store is destroyed before the new one is built on the same path, so the two never
    // exist at once.
    f.store.reset();
    f.store = std::make_unique<data::Store>(f.path(), services, storetest::installation());
    f.store->ABREFI();
    f.s().cursor(alias::OPERADOR).go(op);
  }
  // Cleared so that the size check below counts only this call's previews; with two calls on one
  // output, the second would otherwise see two.
  out.previewed.clear();
  treatments::IMPRIMELIBROAPLICA(f.s(), year, byProduct);
  // On failure the prompter's last text is printed, which shows any message given in place of a
  // preview.
  EXPECT_EQ(out.previewed.size(), 1u) << f.fakes.prompter.lastText().toStdString();
  // An empty Document is returned when nothing was previewed, so the caller's checks fail on
  // missing texts instead of reading past an empty list.
  return out.previewed.empty() ? platform::report::Document{} : out.previewed.front();
}

// An order of the adviser: number, date, holding (number and tax number), six amounts of 1.25.
void addOrder(Farm& f, const char* number, Date date, const char* nexplota, const char* nifEx) {
  // Every order carries the adviser's tax number and is marked finished; its six amounts of 1.25
  // add up to 7.50, the per-order total the summary test counts.
  f.s().cursor(alias::ORDENES).append(RowValues()
                                          .set(O::NifAse, "33333333P")
                                          .set(O::NOrden, number)
                                          .set(O::FOrden, date)
                                          .set(O::NExplota, nexplota)
                                          .set(O::NombreEx, QStringLiteral("FINCA ") + nexplota)
                                          .set(O::NifEx, nifEx)
                                          .set(O::Terminar, true)
                                          .set(O::Importe1, 1.25)
                                          .set(O::Importe2, 1.25)
                                          .set(O::Importe3, 1.25)
                                          .set(O::Importe4, 1.25)
                                          .set(O::Importe5, 1.25)
                                          .set(O::Importe6, 1.25));
}

// A breakdown row of the firm's application.
void addBreakdown(Farm& f, const char* number, const char* hora, Date date, const char* reg, const char* lote, double qty,
                  const char* nif = "B23000001") {
  // The seller is given a name and a date but no tax number, which the book prints as "Adquirido
  // el 05-01-2021 a DISTRIBUIDORA" with no separator; the product name is "PRODUCTO " followed by
  // its registration number.
  f.s().cursor(alias::APLICADE).append(RowValues()
                                           .set(D::NifOper, nif)
                                           .set(D::NOrden, number)
                                           .set(D::Hora, hora)
                                           .set(D::FOrden, date)
                                           .set(D::FitoNom, QStringLiteral("PRODUCTO ") + reg)
                                           .set(D::FitoNum, reg)
                                           .set(D::Lote, lote)
                                           .set(D::FitoCan, qty)
                                           .set(D::NombreAd, "DISTRIBUIDORA")
                                           .set(D::FechaAd, Date::fromYmd(2021, 1, 5)));
}

// The year field holds two tool buttons; sorting them by their vertical position puts the upper
// one first, so `up` picks index 0 and down picks index 1. Any other count gives nullptr.
QToolButton* arrow(ui::TGet* field, bool up) {
  QList<QToolButton*> b = field->findChildren<QToolButton*>();
  std::sort(b.begin(), b.end(), [](QToolButton* x, QToolButton* y) { return x->y() < y->y(); });
  return b.size() == 2 ? b[up ? 0 : 1] : nullptr;
}

}  // namespace

// Orders: 0012 (1 March, tax number 12345678Z), 0013 (1 June, 87654321X), 0014 (1 September,
// 12345678Z), all in 2022, plus 0001/2023, which no 2022 case may show.
TEST(YearlyLists, TheSummarySelectsByYearDatesAndHolding) {
  Farm f;
  f.s().cursor(alias::OPERADOR).go(f.adviser);
  addOrder(f, "20220012", Date::fromYmd(2022, 3, 1), "   1", "12345678Z");
  addOrder(f, "20220013", Date::fromYmd(2022, 6, 1), "   2", "87654321X");
  addOrder(f, "20220014", Date::fromYmd(2022, 9, 1), "   1", "12345678Z");
  addOrder(f, "20230001", Date::fromYmd(2023, 1, 9), "   1", "12345678Z");
  // `mar` holds 1 February and `jul` 1 July, so the two-date range takes 0012 (1 March) and 0013
  // (1 June) but not 0014 (1 September).
  const Date mar = Date::fromYmd(2022, 2, 1), jul = Date::fromYmd(2022, 7, 1);
  // Each filter is built as {year, from, to, holding tax number, unused here, last flag}; with the
  // last flag false, the loop also checks that no grand total is printed.
  const struct {
    const char* name;
    ListFilters filters;
    QStringList numbers;
  } cases[] = {
      {"the whole year, in the order entered", {2022, {}, {}, {}, {}, false}, {"0012/2022", "0013/2022", "0014/2022"}},
      {"only from: the whole year", {2022, mar, {}, {}, {}, false}, {"0012/2022", "0013/2022", "0014/2022"}},
      {"both dates", {2022, mar, jul, {}, {}, false}, {"0012/2022", "0013/2022"}},
      {"both dates and a holding", {2022, mar, jul, "12345678Z", {}, false}, {"0012/2022"}},
      {"a holding cleared: the whole year", {2022, {}, {}, "", {}, false}, {"0012/2022", "0013/2022", "0014/2022"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An order number such as "20220012" prints as "0012/2022": nine characters with a slash.
    // Dates like "01-03-2022" have ten characters and no slash, so the filter below keeps order
    // numbers only, in printed order.
    const QStringList t = texts(treatments::orderSummaryDocument(f.s(), "ORDENES", c.filters));
    QStringList numbers;
    for (const QString& s : t)
      if (s.contains(u'/') && s.size() == 9) numbers << s;
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_FALSE(t.contains(QStringLiteral("Total general")));
  }
  // With their treatment dates, which the summary prints whole in their column.
  Cursor& o = f.s().cursor(alias::ORDENES);
  // Every order, the 2023 one included, gets the same treatment date, so any date selection must
  // come from the order date and year and not from this column.
  for (o.goTop(); !o.eof(); o.skip()) o.replace(RowValues().set(O::Fecha, Date::fromYmd(2022, 12, 28)));
  const platform::report::Document d = treatments::orderSummaryDocument(f.s(), "ORDENES", {2022, {}, {}, {}, {}, true});
  // The PDF is written only when the screenshots folder is set, and the checks below run either
  // way.
  if (const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS"); !folder.isEmpty())
    platform::report::writePdf(d, QDir(folder).filePath(QStringLiteral("resumen-ordenes.pdf")));
  EXPECT_EQ(d.name, QStringLiteral("RESUMEN DE ÓRDENES DE TRATAMIENTOS FITOSANITARIOS ( Año 2022 ) - INGENIERO ASESOR"));
  const QStringList t = texts(d);
  EXPECT_TRUE(t.contains(QStringLiteral("Asesor Técnico : INGENIERO ASESOR  -  Núm. R.O.P.O. :  ROPO-1001     ")));
  // Six amounts of 1,25 an order; three orders.
  EXPECT_EQ(t.count(QStringLiteral("7,50")), 3);
  // indexOf returns a qsizetype, which is narrowed to int for the arithmetic below; -1 means the
  // label is missing.
  const int at = static_cast<int>(t.indexOf(QStringLiteral("Total general")));
  ASSERT_GE(at, 0);
  // The grand total is the item after its label: 3 × 7,50 = 22,50, so the 2023 order's 7,50 is
  // left out.
  EXPECT_EQ(t.at(at + 1), QStringLiteral("22,50"));
}

TEST(YearlyLists, TheBookSelectsByTheYearOfTheDateAndGroupsByProductAndLot) {
  reporttest::RecordingOutput out;
  Farm f;
  f.s().cursor(alias::OPERADOR).go(f.firm);
  // Application 0003/2022 was dated in 2021: its rows belong to the 2021 book.
  addBreakdown(f, "20220003", "10:00:00", Date::fromYmd(2021, 12, 30), "25001", "L-A", 2);
  // Application 0009/2021 has two rows, one for each product, and they fall into different groups
  // of the product book.
  addBreakdown(f, "20210009", "09:00:00", Date::fromYmd(2021, 5, 3), "25002", "L-B", 1.5);
  addBreakdown(f, "20210009", "09:00:00", Date::fromYmd(2021, 5, 3), "25001", "L-A", 3);
  // Dated in 2022, so the 2021 book must leave it out although its product and lot match.
  addBreakdown(f, "20220004", "11:00:00", Date::fromYmd(2022, 1, 2), "25001", "L-A", 7);
  // Another operator's, whose tax number differs in the case of a letter only.
  addBreakdown(f, "20210077", "08:00:00", Date::fromYmd(2021, 6, 1), "25001", "L-A", 4, "b23000001");

  // Plain order: by date, with no lot totals.
  const QStringList plain = texts(pressBookButton(f, out, 2021, false));
  // Row 0077's operator tax number is "b23000001", and it is not printed, so the operator match
  // tells letter case apart.
  EXPECT_FALSE(plain.contains(QStringLiteral("0077/2021")));
  EXPECT_TRUE(plain.contains(QStringLiteral("0003/2022")));
  EXPECT_TRUE(plain.contains(QStringLiteral("0009/2021")));
  EXPECT_FALSE(plain.contains(QStringLiteral("0004/2022")));
  EXPECT_FALSE(plain.contains(QStringLiteral("Total..............")));

  // The second call finds the store already printing to `out` and does not reopen it.
  const platform::report::Document byProduct = pressBookButton(f, out, 2021, true);
  EXPECT_EQ(byProduct.name, QStringLiteral("REGISTRO DE APLICACIÓN DE DE PRODUCTOS FITOSANITARIOS ( Año 2021 ) - TRATAMIENTOS DEL SUR SL"));
  const QStringList t = texts(byProduct);
  // The product heading goes on past the registration number with the purchase details, hence the
  // trailing ".*".
  const int first = static_cast<int>(t.indexOf(QRegularExpression(QStringLiteral(" Producto : PRODUCTO 25001 - 25001.*"))));
  const int second = static_cast<int>(t.indexOf(QRegularExpression(QStringLiteral(" Producto : PRODUCTO 25002 - 25002.*"))));
  ASSERT_GE(first, 0);
  // Product 25001's group comes before 25002's.
  ASSERT_GT(second, first);
  // The seller without a tax number: its name alone, no separator after it.
  EXPECT_TRUE(t[first].endsWith(QStringLiteral("  Adquirido el 05-01-2021 a DISTRIBUIDORA")));
  // The lot's rows oldest first, then its total; the next lot; no grand total.
  const QStringList group1 = t.mid(first, second - first);
  EXPECT_LT(group1.indexOf(QStringLiteral("03-05-2021")), group1.indexOf(QStringLiteral("30-12-2021")));
  const int total1 = static_cast<int>(group1.indexOf(QStringLiteral("Total..............")));
  ASSERT_GE(total1, 0);
  // 3 + 2 = 5,00. Counting the other operator's 4 would give 9,00, and counting 0004/2022's 7
  // would give 12,00.
  EXPECT_EQ(group1.at(total1 + 1), QStringLiteral("5,00"));
  // The last lot total belongs to 25002/L-B, whose single row holds 1.5.
  const int total2 = static_cast<int>(t.lastIndexOf(QStringLiteral("Total..............")));
  EXPECT_EQ(t.at(total2 + 1), QStringLiteral("1,50"));
  EXPECT_FALSE(t.contains(QStringLiteral("Total general")));
}

// Both orders of a book whose names, addresses and crops wrap in their columns, lots that start
// groups, and a few rows of other years: the pages are pinned item by item, so that a change in
// how the rows are read, formatted, measured or wrapped cannot move, cut or restyle any of them.
TEST(YearlyLists, TheBooksPagesStayAsTheyArePrinted) {
  reporttest::RecordingOutput out;
  Farm f;
  f.s().cursor(alias::OPERADOR).go(f.firm);
  const char* const names[] = {"COBRE", "AZUFRE MOJ. 80", "GLIFOSATO 36 SL", "FOLPET"};
  const char* const holders[] = {"FINCA LOS OLIVOS", "COOPERATIVA AGRICOLA SAN ISIDRO LABRADOR DE LA VEGA", "HNOS. PEREZ"};
  const char* const streets[] = {"CALLE MAYOR 1", "CAMINO DE LAS HUERTAS DEL RIO SIN NUMERO PARAJE", "PLAZA ESPAÑA 3"};
  const char* const crops[] = {"OLIVAR", "VIÑEDO DE VINO", "CITRICOS"};
  // 180 rows, three to an application number; i % 30 == 29 (i = 29, 59, …, 179) puts six of them
  // in 2020, where the 2021 book must skip them.
  for (int i = 0; i < 180; ++i) {
    const int year = i % 30 == 29 ? 2020 : 2021;
    char number[16], hora[16];
    // For example, i = 0 gives "20210001" and i = 29 gives "20200010".
    std::snprintf(number, sizeof number, "%d%04d", year, 1 + i / 3);
    std::snprintf(hora, sizeof hora, "%02d:%02d:00", 8 + i % 9, i % 60);
    f.s().cursor(alias::APLICADE).append(RowValues()
                                             .set(D::NifOper, "B23000001")
                                             .set(D::NOrden, number)
                                             .set(D::Hora, hora)
                                             .set(D::FOrden, Date::fromYmd(year, 1 + (i * 7) % 12, 1 + (i * 11) % 28))
                                             .set(D::FitoNom, names[i % 4])
                                             .set(D::FitoNum, QString::number(25001 + i % 4))
                                             .set(D::FitoToxi, i % 2 ? "Xn" : "")
                                             .set(D::Lote, i % 5 ? "L-A" : "LOTE-B-2021")
                                             .set(D::FitoCan, 0.25 * (i % 37) - (i % 41 == 0 ? 3 : 0))
                                             .set(D::Dosis, 1.5 + i % 3)
                                             .set(D::DesEqui, i % 3 ? "PULVERIZA." : "ATOMIZADOR")
                                             .set(D::Provin, "23")
                                             .set(D::Municipio, QString::number(100 + i % 7))
                                             .set(D::Poligono, QString::number(1 + i % 4))
                                             .set(D::Parcela, QString::number(10 + i % 13))
                                             .set(D::Recinto, QString::number(1 + i % 2))
                                             .set(D::NombreEx, holders[i % 3])
                                             .set(D::NifEx, "12345678Z")
                                             .set(D::Domicilio, streets[(i / 2) % 3])
                                             .set(D::Cpostal, "23400")
                                             .set(D::Localidad, "ÚBEDA")
                                             .set(D::Provincia, "JAÉN")
                                             .set(D::Cultivo, crops[(i / 3) % 3])
                                             .set(D::Plaga, i % 4 ? "REPILO" : "MOSCA Y PRAYS")
                                             .set(D::NombreAd, "DISTRIBUIDORA")
                                             .set(D::FechaAd, Date::fromYmd(2021, 1, 5)));
  }
  const platform::report::Document plain = pressBookButton(f, out, 2021, false);
  const platform::report::Document byProduct = pressBookButton(f, out, 2021, true);
  // At least four pages each, so page breaks and repeated headings are part of what the digests
  // pin.
  ASSERT_GE(plain.pages.size(), 4u);
  ASSERT_GE(byProduct.pages.size(), 4u);
  // Long texts wrap within their columns rather than being cut.
  const QStringList t = texts(plain);
  EXPECT_TRUE(t.contains(QStringLiteral("CAMINO DE LAS HUERTAS")));
  // The 47-character street never appears as one text item, so it was split across lines and not
  // printed on a single line.
  EXPECT_FALSE(t.contains(QStringLiteral("CAMINO DE LAS HUERTAS DEL RIO SIN NUMERO PARAJE")));
  // Each digest covers a whole document, so a different digest means a change somewhere in its
  // pages.
  EXPECT_EQ(reporttest::digest(plain).toStdString(), "051d9591514a190c");
  EXPECT_EQ(reporttest::digest(byProduct).toStdString(), "e63741516a748751");
}

// Orders: two in 2026 for holdings 1 and 2, and one in 2025 for holding 1.
TEST(YearlyLists, YearArrowsRescopeAndClosingGivesTheHubItsHoldingBack) {
  Farm f;
  treatments::registerOpeners();
  f.s().cursor(alias::OPERADOR).go(f.adviser);
  addOrder(f, "20260001", Date::fromYmd(2026, 3, 1), "   1", "12345678Z");
  addOrder(f, "20260002", Date::fromYmd(2026, 4, 1), "   2", "87654321X");
  addOrder(f, "20250001", Date::fromYmd(2025, 4, 1), "   1", "12345678Z");
  products::OperatorsWindow hub(f.s(), 2026, 2026);
  hub.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&hub));
  DataGrid* orders = hub.findChild<DataGrid*>(QStringLiteral("ordersGrid"));
  // The hub's panel follows the active holding and does not filter by year: holding 1's orders of
  // 2026 and 2025.
  ASSERT_EQ(orders->model()->rowCount(), 2);  // holding 1's orders of every year
  int seen2026 = -1, seen2025 = -1, afterTyping = -1;
  // The handler is set before the button is clicked, and the checks after the click read the
  // counts it records, so the click returns only after the handler has run.
  testsupport::dialogs::onNextDialog(
      [&](QDialog* d) {
        auto* grid = d->findChild<DataGrid*>(QStringLiteral("grid"));
        auto* year = d->findChild<ui::TGet*>(QStringLiteral("yearField"));
        // The window opens on 2026 and shows both 2026 orders, whatever their holding.
        seen2026 = grid->model()->rowCount();
        // The lower arrow moves the year down to 2025, where only 0001/2025 remains.
        QTest::mouseClick(arrow(year, false), Qt::LeftButton);
        seen2025 = grid->model()->rowCount();
        // A typed year changes only what the printouts select.
        year->setFocus();
        year->selectAll();
        QTest::keyClicks(year, QStringLiteral("2026"));
        // Tab leaves the field so that the typed value is taken; the grid still holds the single
        // 2025 row.
        QTest::keyClick(year, Qt::Key_Tab);
        afterTyping = grid->model()->rowCount();
        d->accept();
      },
      &hub);
  testsupport::dialogs::click<QToolButton>(hub, "btnOrdersAll");
  EXPECT_EQ(seen2026, 2);
  EXPECT_EQ(seen2025, 1);
  EXPECT_EQ(afterTyping, 1);
  // The orders panel shows the active holding's orders again, every year of them.
  EXPECT_EQ(orders->model()->rowCount(), 2);
  // After closing, the orders cursor is back on holding 1 and not left on the last row the window
  // showed.
  EXPECT_EQ(f.s().cursor(alias::ORDENES).get(O::NExplota), QStringLiteral("   1"));
  hub.accept();
}

// Opened on orders not treated yet (no treatment date in sight), the hub's orders grid and the
// yearly window's still hold a whole date in their date columns: the one an order gets later
// shows uncut.
TEST(YearlyLists, DateColumnsHoldAWholeDateBeforeAnyIsSet) {
  Farm f;
  treatments::registerOpeners();
  f.s().cursor(alias::OPERADOR).go(f.adviser);
  addOrder(f, "20260001", Date::fromYmd(2026, 3, 1), "   1", "12345678Z");
  products::OperatorsWindow hub(f.s(), 2026, 2026);
  hub.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&hub));
  // Every date of the first row shows whole in its column.
  auto datesWhole = [](DataGrid* grid, const char* which) {
    int dates = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
      const QModelIndex cell = grid->model()->index(0, c);
      if (!QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d{4}$")).match(cell.data().toString()).hasMatch()) continue;
      ++dates;
      QStyleOptionViewItem option;
      option.initFrom(grid);
      option.font = grid->font();
      // The column must be at least as wide as the width the delegate asks for that cell with the
      // grid's font; a narrower column cuts the date.
      EXPECT_GE(grid->columnWidth(c), grid->itemDelegate()->sizeHint(option, cell).width())
          << which << ", " << grid->model()->headerData(c, Qt::Horizontal).toString().toStdString();
    }
    return dates;
  };
  // The treatment date is set only after the window is open, so the columns were sized while no
  // order had one.
  auto treat = [&f] {
    Cursor& orders = f.s().cursor(alias::ORDENES);
    orders.goTop();
    orders.replace(RowValues().set(O::Fecha, Date::fromYmd(2026, 12, 28)));
  };
  int inWindow = 0;
  testsupport::dialogs::onNextDialog(
      [&](QDialog* d) {
        auto* grid = d->findChild<DataGrid*>(QStringLiteral("grid"));
        treat();
        // Refreshing and processing events lets the grid read the new value and lay it out before
        // it is measured.
        grid->refresh();
        QApplication::processEvents();
        inWindow = datesWhole(grid, "ventana del año");
        if (const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS"); !folder.isEmpty())
          d->grab().save(QDir(folder).filePath(QStringLiteral("ordenes-del-ano.png")));
        d->accept();
      },
      &hub);
  testsupport::dialogs::click<QToolButton>(hub, "btnOrdersAll");
  // The order date and the treatment date.
  EXPECT_EQ(inWindow, 2);  // the order's date and its treatment date
  DataGrid* orders = hub.findChild<DataGrid*>(QStringLiteral("ordersGrid"));
  // The hub's grid is refreshed after the window closes so that it shows the treatment date set
  // inside it.
  orders->refresh();
  QApplication::processEvents();
  EXPECT_EQ(datesWhole(orders, "centro de operadores"), 2);
  hub.accept();
}

TEST(YearlyLists, TheBreakdownFollowsTheApplicationAndTheYear) {
  Farm f;
  f.s().cursor(alias::OPERADOR).go(f.firm);
  using A = tables::APLICA;
  auto application = [&f](const char* number, const char* hora, Date date) {
    f.s().cursor(alias::APLICA).append(RowValues()
                                           .set(A::NifApli, "B23000001")
                                           .set(A::NOrden, number)
                                           .set(A::Hora, hora)
                                           .set(A::FOrden, date)
                                           .set(A::NExplota, "   1"));
  };
  // 0001/2026 has two rows; 0002/2026, dated in 2025, one; 0001/2025 three.
  application("20260001", "09:00:00", Date::fromYmd(2026, 3, 1));
  // 0002/2026 is dated in 2025, yet the window lists it under 2026 and not under 2025, as the
  // counts below show.
  application("20260002", "10:00:00", Date::fromYmd(2025, 12, 30));
  application("20250001", "11:00:00", Date::fromYmd(2025, 4, 1));
  addBreakdown(f, "20260001", "09:00:00", Date::fromYmd(2026, 3, 1), "25001", "L-A", 1);
  addBreakdown(f, "20260001", "09:00:00", Date::fromYmd(2026, 3, 1), "25002", "L-B", 2);
  addBreakdown(f, "20260002", "10:00:00", Date::fromYmd(2025, 12, 30), "25001", "L-A", 4);
  // Three identical rows of 8, totalling 24,00.
  for (int i = 0; i < 3; ++i) addBreakdown(f, "20250001", "11:00:00", Date::fromYmd(2025, 4, 1), "25002", "L-B", 8);
  struct Seen {
    int applications, breakdown;
    QString quantity;
  };
  std::vector<Seen> seen;
  testsupport::dialogs::onNextDialog([&](QDialog* d) {
    auto* upper = d->findChild<DataGrid*>(QStringLiteral("grid"));
    auto* lower = d->findChild<DataGrid*>(QStringLiteral("breakdownGrid"));
    auto look = [&] {
      // footerText(6) is the footer of the breakdown grid's column 6, the sum of the quantities of
      // the application shown.
      seen.push_back({upper->model()->rowCount(), lower->model()->rowCount(), lower->cursorModel()->footerText(6)});
    };
    // Of the two 2026 applications, 0002/2026 comes first, with its single row of 4.
    look();  // the newest application of 2026 first: 0002/2026
    upper->setFocus();
    // Down moves to 0001/2026, and the lower grid follows it with two rows: 1 + 2 = 3,00.
    QTest::keyClick(upper, Qt::Key_Down);
    look();
    // Moving to 2025 leaves one application, 0001/2025, with three rows: 3 × 8 = 24,00.
    QTest::mouseClick(arrow(d->findChild<ui::TGet*>(QStringLiteral("yearField")), false), Qt::LeftButton);
    look();
    d->accept();
  });
  treatments::APLICADESGLOSE(f.s(), 2026, nullptr);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].applications, 2);
  EXPECT_EQ(seen[0].breakdown, 1);
  EXPECT_EQ(seen[0].quantity, QStringLiteral("4,00"));
  EXPECT_EQ(seen[1].breakdown, 2);
  EXPECT_EQ(seen[1].quantity, QStringLiteral("3,00"));
  EXPECT_EQ(seen[2].applications, 1);
  EXPECT_EQ(seen[2].breakdown, 3);
  EXPECT_EQ(seen[2].quantity, QStringLiteral("24,00"));
  // Once the window is closed, no scope is left on the breakdown cursor.
  EXPECT_FALSE(f.s().cursor(alias::APLICADE).hasScope());
}

TEST(YearlyLists, Screenshot) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  // The test does nothing but write images and PDFs, so it runs only when a folder is given.
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  QDir().mkpath(folder);
  reporttest::RecordingOutput out;
  Farm f;
  f.s().cursor(alias::OPERADOR).go(f.firm);
  using A = tables::APLICA;
  const char* const crops[] = {"OLIVAR", "VIÑEDO", "CÍTRICOS", "ALMENDRO"};
  const char* const products[][3] = {{"CUPROCOL", "25001", "L-A"}, {"AZUFRE", "25002", "L-B"}, {"DELTAMETRINA", "22341", "DL-9"}};
  // Nine applications from 20260001 to 20260009, at 09:15 to 17:15; month 2 + i % 9 and day 3 + 2i
  // stay valid (i = 9 gives 21 February, i = 8 gives 19 October).
  for (int i = 1; i <= 9; ++i) {
    const QString number = QStringLiteral("2026%1").arg(i, 4, 10, QLatin1Char('0'));
    const QString hora = QStringLiteral("%1:15:00").arg(8 + i, 2, 10, QLatin1Char('0'));
    const Date date = Date::fromYmd(2026, 2 + i % 9, 3 + i * 2);
    f.s().cursor(alias::APLICA).append(RowValues()
                                          .set(A::NifApli, "B23000001")
                                          .set(A::NOrden, number)
                                          .set(A::Hora, hora)
                                          .set(A::FOrden, date)
                                          .set(A::Fecha, i % 3 ? date : Date())
                                          .set(A::NExplota, "   1")
                                          .set(A::NombreEx, "FINCA LOS OLIVOS")
                                          .set(A::NifEx, "12345678Z")
                                          .set(A::Cultivo, crops[i % 4])
                                          .set(A::Superficie, 4.5)
                                          .set(A::SuperTra, 4.0)
                                          .set(A::NumeRec, " 2")
                                          .set(A::NumePro, "2")
                                          .set(A::Importe, 38.5 + i)
                                          .set(A::Terminar, i % 3 != 0)
                                          .set(A::NomAplix, "PEDRO APLICADOR"));
    for (int k = 0; k < 4; ++k) {
      // (i + k) % 3 cycles the three products, so each application's four rows repeat one of them
      // and each product gets several lots' worth of rows in the book.
      const char* const* p = products[(i + k) % 3];
      f.s().cursor(alias::APLICADE).append(RowValues()
                                              .set(D::NifOper, "B23000001")
                                              .set(D::NOrden, number)
                                              .set(D::Hora, hora)
                                              .set(D::FOrden, date)
                                              .set(D::FitoNom, p[0])
                                              .set(D::FitoNum, p[1])
                                              .set(D::Lote, p[2])
                                              .set(D::FitoToxi, "III")
                                              .set(D::FitoCan, 1.5 + k)
                                              .set(D::Dosis, 0.75)
                                              .set(D::DesEqui, "ATOMIZADOR")
                                              .set(D::SuperTra, 2.0)
                                              .set(D::Provin, "23")
                                              .set(D::Municipio, "050")
                                              .set(D::Poligono, "12")
                                              .set(D::Parcela, "00045")
                                              .set(D::Recinto, QString::number(k + 1))
                                              .set(D::NombreEx, "FINCA LOS OLIVOS")
                                              .set(D::NifEx, "12345678Z")
                                              .set(D::Domicilio, "CAMINO DE LA SIERRA 4")
                                              .set(D::Cpostal, "23600")
                                              .set(D::Localidad, "MARTOS")
                                              .set(D::Provincia, "JAÉN")
                                              .set(D::Cultivo, crops[i % 4])
                                              .set(D::Plaga, "REPILO")
                                              .set(D::Importe, 9.25 + k)
                                              .set(D::NombreAd, "DISTRIBUIDORA")
                                              .set(D::NifAd, "B99999999")
                                              .set(D::FechaAd, Date::fromYmd(2026, 1, 15)));
    }
  }
  testsupport::dialogs::onNextDialog([&](QDialog* d) {
    // The window is resized and given time for the resize to settle before it is grabbed.
    d->resize(1280, 740);
    QTest::qWait(150);
    EXPECT_TRUE(d->grab().save(QDir(folder).filePath(QStringLiteral("aplicadesglose.png"))));
    d->accept();
  });
  treatments::APLICADESGLOSE(f.s(), 2026, nullptr);
  // pressBookButton reopens the store with `out` as its print output, after the application window
  // has already been shown and closed.
  platform::report::writePdf(pressBookButton(f, out, 2026, true),
                             QDir(folder).filePath(QStringLiteral("libro-aplicaciones.pdf")));
  // The same summary function serves the applications table when it is given "APLICA" in place of
  // "ORDENES".
  platform::report::writePdf(treatments::orderSummaryDocument(f.s(), "APLICA", {2026, {}, {}, {}, {}, true}),
                             QDir(folder).filePath(QStringLiteral("resumen-aplicaciones.pdf")));
}
