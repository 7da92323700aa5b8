// The economics reports run against a started folder: what they select through GASTOS2 and
// PRODU2, the cursors they leave as they found them, the empty-set messages, the balances over
// campaigns computed without touching SALDO, and the invoice of a stored sale with its logo.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "../platform/report/report_testing.h"
#include "data/tables.h"
#include "economics/economics.h"
#include "economics/reports.h"
#include "holdings/browfincas.h"
#include "holdings/holdings_testing.h"
#include "platform/db/table.h"
#include "platform/gui/resources.h"
#include "support/child.h"
#include "support/dialogs.h"
#include "ui/tget.h"

using namespace holdingstest;
using namespace testsupport::dialogs;
using namespace economics;
namespace rp = platform::report;
namespace al = tables::alias;
using Kind = testsupport::Shown::Kind;
using platform::db::RowValues;
using Gas = tables::GASTOS;
using Pr = tables::PRODU;

namespace {

// A farm whose store previews into a recording output.
struct ReportFarm : Farm {
  // Every preview and print lands in this recorder; the tests read previewed and printed back from
  // it.
  reporttest::RecordingOutput print;
  // Closes the store the Farm opened and opens a new one on the same folder, whose services print
  // into the recorder.
  ReportFarm() {
    store->closeAll();
    platform::Services sv = fakes.services();
    sv.print = &print;
    store = std::make_unique<data::Store>(path(), sv, storetest::installation());
    // ABREFI runs before any cursor is taken.
    store->ABREFI();
    // The windows get the same services, so their reports reach the recorder as well.
    ui::setServices(sv);
    holding(2, "Cortijo El Alamo");
    plot(2, 1, "OLIVAR", 1);
    plot(2, 2, "VIÑA", 2);
    plot(2, 3, "HUERTA", 3);
    s().cursor(al::PROVEEDO)
        .append(RowValues()
                    .set(tables::PROVEEDO::NExplota, "   1")
                    .set(tables::PROVEEDO::Codigo, "A01")
                    .set(tables::PROVEEDO::Nombre, "Cooperativa San Isidro")
                    .set(tables::PROVEEDO::Nif, "F41000002")
                    .set(tables::PROVEEDO::Cpostal, "41400")
                    .set(tables::PROVEEDO::Localidad, "Écija"));
  }
  // Adds one GASTOS row of holding 2 with supplier A01 and Importe equal to Total. It returns the
  // record number so a test can go back to the row.
  uint32_t entry(int p, int campaign, Date date, const char* group, int tipo, double total) {
    return add("GASTOS", Row()
                             .set("NExplota", n4(2).c_str())
                             .set("NParcela", n3(p).c_str())
                             .set("CAMPANA", n4(campaign).c_str())
                             .set("Fecha", date)
                             .set("Codigo", group)
                             .set("Proveedo", "A01")
                             .set("Concepto", "APUNTE")
                             .set("Tipo", tipo)
                             .set("Importe", total)
                             .set("Total", total));
  }
  // The latest previewed document; at least one report must have been previewed.
  const rp::Document& last() { return print.previewed.back(); }
  // All texts of the latest preview, page after page, for contains and count checks.
  QStringList texts() {
    QStringList out;
    for (const rp::Page& p : last().pages) out << p.texts();
    return out;
  }
};

// Options for the campaign summary with preview on, so the report lands in previewed.
ReportOptions campaignSummary() {
  ReportOptions o;
  o.preview = true;
  return o;
}

}  // namespace

// Plot 1 has 40 on the last included day, 1000 a day later and income of 25.50. Plot 2 has 7.
TEST(ExpenseReports, SelectThroughTheSecondCursorAndLeaveThePaneAsItWas) {
  ReportFarm f;
  f.entry(1, 2022, Date::fromYmd(2022, 3, 31), "003", 1, 40);   // on the "to" date
  f.entry(1, 2022, Date::fromYmd(2022, 4, 1), "003", 1, 1000);  // after it
  f.entry(1, 2022, Date::fromYmd(2022, 2, 1), "001", 2, 25.5);
  f.entry(2, 2022, Date::fromYmd(2022, 2, 1), "001", 1, 7);     // another plot
  f.activate(2, 1);
  // The pane is set up as a window would leave it: ordered, scoped to the key of holding 2, plot 1
  // and campaign 2022, and on its second row. The report must leave all three as they were.
  Cursor& pane = f.s().cursor(al::GASTOS);
  pane.setOrder(1);
  pane.setScope(Value::ofChar(n4(2) + n3(1) + n4(2022)));
  pane.goTop();
  pane.skip();
  const uint32_t paneRow = pane.recno();

  ReportOptions o = campaignSummary();
  o.betweenDates = true;
  o.from = Date::fromYmd(2022, 1, 1);
  o.to = Date::fromYmd(2022, 3, 31);
  // Runs from 1 January to 31 March on plot 1. The 40 of 31 March counts, the 1000 of 1 April does
  // not, and plot 2's 7 stays out, leaving 25.50 − 40 = −14.50.
  REPORTEGAST(f.s(), o, reportPlace(f.s(), 2022));
  ASSERT_EQ(f.print.previewed.size(), 1u);
  const QStringList texts = f.texts();
  EXPECT_TRUE(texts.contains(QStringLiteral("003 Combustible")));
  EXPECT_TRUE(texts.contains(QStringLiteral("40,00")));
  EXPECT_FALSE(texts.contains(QStringLiteral("1.000,00")));
  EXPECT_TRUE(texts.contains(QStringLiteral("-14,50")));  // income 25.50 - expenses 40
  EXPECT_FALSE(texts.contains(QStringLiteral("7,00")));
  EXPECT_EQ(f.last().name, QStringLiteral("Resumen Gastos / Ingresos"));

  // Every plot, by supplier, as a listing of the expenses.
  o.allPlots = true;
  // The dates still apply, so the 1000 of 1 April stays out of this listing as well.
  o.listing = true;
  o.bySupplier = true;
  REPORTEPROVEEDO(f.s(), o, reportPlace(f.s(), 2022));
  const QStringList listing = f.texts();
  EXPECT_TRUE(listing.contains(QStringLiteral("Proveedor A01-Cooperativa San Isidro - F41000002")));
  EXPECT_TRUE(listing.contains(QStringLiteral("Todas las fincas")));
  EXPECT_TRUE(listing.contains(QStringLiteral("47,00")));  // 40 + 7, the income left out
  EXPECT_TRUE(listing.contains(QStringLiteral("% IVA")));

  // The reports read through GASTOS2, which ends on order 1 without scope, while the pane keeps
  // its row and scope.
  Cursor& second = f.s().cursor(al::GASTOS2);
  EXPECT_EQ(second.order(), 1);
  EXPECT_FALSE(second.hasScope());
  EXPECT_EQ(pane.recno(), paneRow);
  EXPECT_TRUE(pane.hasScope());
}

// Each pairing of listing and all campaigns has its own message, shown under the warning title,
// and nothing is previewed.
TEST(ExpenseReports, AnEmptySetSoundsLowAndSaysSoAndCanariasSaysIgic) {
  ReportFarm f;
  f.activate(2, 1);
  const struct {
    bool listing, allCampaigns;
    const char* message;
  } cases[] = {{false, false, "Explotación sin Ingresos/Gastos en esta Campaña"},
               {false, true, "Finca sin Ingresos/Gastos en esas fechas"},
               {true, false, "Empresa sin Ingresos/Gastos en esta Campaña"},
               {true, true, "Empresa sin Gastos/Ingresos"}};
  for (const auto& c : cases) {
    ReportOptions o = campaignSummary();
    o.listing = c.listing;
    o.betweenDates = true;
    o.allCampaigns = c.allCampaigns;
    o.from = Date::fromYmd(2022, 1, 1);
    o.to = Date::fromYmd(2022, 12, 31);
    // Tones are cleared so each case sees exactly one, whose first value is 80.
    f.fakes.sound.tones.clear();
    REPORTEGAST(f.s(), o, reportPlace(f.s(), 2022));
    ASSERT_FALSE(f.fakes.prompter.shown.empty());
    EXPECT_EQ(f.fakes.prompter.shown.back().text, QString::fromUtf8(c.message));
    EXPECT_EQ(f.fakes.prompter.shown.back().title, QStringLiteral(" ¡¡¡ Atención !!!"));
    ASSERT_EQ(f.fakes.sound.tones.size(), 1u);
    EXPECT_EQ(f.fakes.sound.tones[0].first, 80);
  }
  EXPECT_TRUE(f.print.previewed.empty());

  // A set whose rows all fall outside the dates still prints, with empty sums.
  f.entry(1, 2022, Date::fromYmd(2022, 6, 1), "003", 1, 40);
  // Marking the holding as Canarias switches the listing's tax labels to IGIC, while the summary
  // keeps IVA.
  Cursor& h = f.s().cursor(al::EXPLOTA);
  data::saveFields(f.s().services(), h, RowValues().set(tables::EXPLOTA::Canarias, true));
  ReportOptions o = campaignSummary();
  o.betweenDates = true;
  o.from = Date::fromYmd(2022, 1, 1);
  o.to = Date::fromYmd(2022, 3, 31);
  // The June entry lies outside January to March. The set is not empty, so the summary prints, but
  // without the 40.
  REPORTEGAST(f.s(), o, reportPlace(f.s(), 2022));
  ASSERT_EQ(f.print.previewed.size(), 1u);
  EXPECT_TRUE(f.texts().contains(QStringLiteral("IVA")));  // the summary keeps "IVA"
  EXPECT_FALSE(f.texts().contains(QStringLiteral("40,00")));
  // Without dates the June entry is in range for the listing.
  o.betweenDates = false;
  o.listing = true;
  REPORTEGAST(f.s(), o, reportPlace(f.s(), 2022));
  EXPECT_TRUE(f.texts().contains(QStringLiteral("% IGIC")));
  EXPECT_TRUE(f.texts().contains(QStringLiteral("I.G.I.C.")));
}

// There is income of 100 on plot 1 in 2022, income of 50 on plot 2 in campaign 2021 but dated
// 2022, and an expense of 30 on plot 3.
TEST(ExpenseReports, TheDatedGeneralListNumbersAndNegatesExpenses) {
  ReportFarm f;
  f.entry(1, 2022, Date::fromYmd(2022, 1, 10), "001", 2, 100);
  f.entry(2, 2021, Date::fromYmd(2022, 1, 11), "001", 2, 50);  // another plot and campaign
  f.entry(3, 2022, Date::fromYmd(2022, 1, 12), "003", 1, 30);
  f.activate(2, 1);
  GeneralListOptions o;
  o.from = Date::fromYmd(2022, 1, 1);
  o.to = Date::fromYmd(2022, 12, 31);
  // The dated list takes every plot and campaign whose date falls inside the range: 100 + 50 − 30
  // = 120, with the expense shown as −30.
  REPORTELISTADOGENERAL(f.s(), o, reportPlace(f.s(), 2022));
  QStringList t = f.texts();
  EXPECT_TRUE(t.contains(QStringLiteral("-30,00")));
  EXPECT_TRUE(t.contains(QStringLiteral("120,00")));  // income minus expenses
  EXPECT_TRUE(t.contains(QStringLiteral("Listado general de los Gastos - Ingresos ( Del 01-01-2022 Al 31-12-2022 ) de 2-Cortijo El Alamo")));
  // Choice 2 leaves only the expense, shown as 30,00 with G and number 3, and no number 1.
  o.choice = 2;
  REPORTELISTADOGENERAL(f.s(), o, reportPlace(f.s(), 2022));
  t = f.texts();
  EXPECT_TRUE(t.contains(QStringLiteral("   3")));  // right-aligned in four
  EXPECT_FALSE(t.contains(QStringLiteral("   1")));
  EXPECT_TRUE(t.contains(QStringLiteral("30,00")));
  EXPECT_TRUE(t.contains(QStringLiteral("G")));
  // Entries either side of the dates are neither listed nor numbered.
  f.entry(1, 2022, Date::fromYmd(2021, 12, 31), "001", 2, 7);
  f.entry(1, 2022, Date::fromYmd(2023, 1, 1), "001", 2, 9);
  // Back to choice 1, now with one entry a day before the range and one a day after it.
  o.choice = 1;
  REPORTELISTADOGENERAL(f.s(), o, reportPlace(f.s(), 2022));
  t = f.texts();
  // Only numbers 1 to 3 appear, so the out-of-range entries take no number, and their dates are
  // not printed.
  for (const char* number : {"   1", "   2", "   3"}) EXPECT_TRUE(t.contains(QString::fromLatin1(number))) << number;
  EXPECT_FALSE(t.contains(QStringLiteral("   4")));
  EXPECT_FALSE(t.contains(QStringLiteral("31-12-2021")));
  EXPECT_FALSE(t.contains(QStringLiteral("01-01-2023")));
}

TEST(ProductionReports, TheSummaryAndTheListingOfTheCampaign) {
  ReportFarm f;
  f.add("PRODU", Row().set("NExplota", "   2").set("NParcela", "  1").set("CAMPANA", "2022").set("Fecha", Date::fromYmd(2022, 10, 1))
                     .set("Proveedo", "A01").set("Producto", "ACEITUNA").set("Calidad", "PICUAL").set("CantiBru", 1000.0)
                     .set("Cantidad", 900.0).set("Importe", 450.0).set("Jornales", 4.0).set("Jornales2", 6.0));
  f.add("PRODU", Row().set("NExplota", "   2").set("NParcela", "  1").set("CAMPANA", "2022").set("Fecha", Date::fromYmd(2022, 12, 31))
                     .set("Proveedo", "A01").set("Producto", "ACEITUNA").set("Calidad", "PICUAL").set("CantiBru", 500.0)
                     .set("Cantidad", 400.0).set("Importe", 200.0).set("Jornales3", 5.0).set("FPago", Date::fromYmd(2023, 1, 5)));
  f.activate(2, 1);
  ReportOptions o = campaignSummary();
  // Two harvests on plot 1: gross 1000 + 500 = 1500, net 1300, yield 1300 / 1500 = 86.67 %, amount
  // 650 at 650 / 1300 = 0.50 a unit, and 4 + 6 + 5 = 15 days.
  REPORTEPRODU(f.s(), o, reportPlace(f.s(), 2022));
  QStringList t = f.texts();
  for (const char* v : {"1.500,00", "86,67", "1.300,00", "0,50", "650,00", "15", "100,00"})
    EXPECT_EQ(t.count(QString::fromUtf8(v)), 2) << v;  // the row and the totals
  EXPECT_EQ(f.last().name, QStringLiteral("Resumen Producción"));

  o.listing = true;
  o.bySupplier = true;
  // The listing by buyer heads each buyer with its code and name, and leaves PRODU2 on order 1
  // afterwards.
  REPORTEPROVEPRO(f.s(), o, reportPlace(f.s(), 2022));
  t = f.texts();
  EXPECT_TRUE(t.contains(QStringLiteral("Almacenista A01-Cooperativa San Isidro")));
  EXPECT_TRUE(t.contains(QStringLiteral("ACEITUNA PICUAL")));
  EXPECT_TRUE(t.contains(QStringLiteral("P")));
  EXPECT_EQ(f.s().cursor(al::PRODU2).order(), 1);

  // A single day on plot 2, which has no harvest, so the message is shown instead of a report.
  ReportOptions none = campaignSummary();
  none.betweenDates = true;
  none.allCampaigns = true;
  none.from = none.to = Date::fromYmd(2022, 1, 1);
  f.activate(2, 2);
  REPORTEPRODU(f.s(), none, reportPlace(f.s(), 2022));
  EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("Finca sin producción en esas fechas"));
}

// The production listing by plot and by buyer over harvests whose grades, buyers, amounts and
// dates vary: their pages are pinned item by item.
TEST(ProductionReports, TheListingsPagesStayAsTheyArePrinted) {
  ReportFarm f;
  const char* const grades[][3] = {{"PICUAL", "", ""}, {"HOJIBLANCA", "EXTRA", "SUELO"}, {"ARBEQUINA", "VUELO", ""}};
  // The 120 rows vary plot, date, buyer, product, grades, amounts and payment with i, so each
  // listing runs over several pages.
  for (int i = 0; i < 120; ++i)
    f.add("PRODU", Row()
                       .set("NExplota", "   2")
                       .set("NParcela", i % 4 ? "  1" : "  2")
                       .set("CAMPANA", "2022")
                       .set("Fecha", Date::fromYmd(2022, 1 + (i * 5) % 12, 1 + (i * 3) % 28))
                       .set("Proveedo", i % 3 ? "A01" : "B02")
                       .set("Producto", i % 2 ? "ACEITUNA" : "ACEITUNA MOLINO")
                       .set("Calidad", grades[i % 3][0])
                       .set("Calidad2", grades[i % 3][1])
                       .set("Calidad3", grades[i % 3][2])
                       .set("CantiBru", 100.0 + 7.5 * i)
                       .set("Rendto", 18.5 + i % 4)
                       .set("Cantidad", 90.0 + 6.25 * i)
                       .set("Precio", 0.45 + 0.01 * (i % 9))
                       .set("Importe", 40.0 + 3.1 * i)
                       .set("Jornales", 1.0 * (i % 5))
                       .set("Jornales2", 0.5 * (i % 3))
                       .set("ImporDC", 0.2 * (i % 7))
                       .set("ImporIV", 4.2 + 0.1 * i)
                       .set("ImporIR", 0.5 * (i % 2))
                       .set("ImporNE", 44.0 + 3.0 * i)
                       .set("ImporJor", 10.0 * (i % 5))
                       .set("Combusti", 2.5 * (i % 3))
                       .set("TotalGas", 10.0 * (i % 5) + 2.5 * (i % 3))
                       .set("NumFactu", QStringLiteral("F-%1").arg(1000 + i))
                       .set("FPago", i % 4 ? Date::fromYmd(2023, 1, 5) : Date()));
  f.activate(2, 1);
  ReportOptions o;
  o.listing = true;
  o.preview = true;
  o.allPlots = true;
  REPORTEPRODU(f.s(), o, reportPlace(f.s(), 2022));
  // Each document is copied out, since the next report appends to previewed.
  const rp::Document byPlot = f.last();
  REPORTEPROVEPRO(f.s(), o, reportPlace(f.s(), 2022));
  const rp::Document byBuyer = f.last();
  o.allPlots = false;
  o.betweenDates = true;
  o.from = Date::fromYmd(2022, 3, 1);
  o.to = Date::fromYmd(2022, 9, 30);
  REPORTEPRODU(f.s(), o, reportPlace(f.s(), 2022));
  const rp::Document between = f.last();
  EXPECT_GE(byPlot.pages.size(), 2u);
  // A changed digest means a changed page; replace the expected values only after the new pages
  // have been looked at.
  EXPECT_EQ(reporttest::digest(byPlot).toStdString(), "f0b755c26db58d75");
  EXPECT_EQ(reporttest::digest(byBuyer).toStdString(), "eb06e6bb0ecbf729");
  EXPECT_EQ(reporttest::digest(between).toStdString(), "fc418601fd6c4a8c");
  EXPECT_EQ(f.s().cursor(al::PRODU2).order(), 1);
}

// A listing can run to thousands of pages: its preview gets the report still being laid out, so
// the first page shows at once, and the pages are those the printer gets. The summaries are
// one page and come whole.
// The dated general list and the listing of expenses by group over entries whose concepts,
// amounts and dates vary: their pages are pinned item by item, so that a change in how the rows
// are read, formatted or measured cannot move, cut or restyle any of them.
TEST(EconomicsReports, TheListingsPagesStayAsTheyArePrinted) {
  ReportFarm f;
  const char* const concepts[] = {"ABONO", "PODA DE OLIVOS Y QUEMA RESTOS", "GASOLEO", "SEGURO AGRARIO COMBINADO 2022"};
  // There are 160 entries spread over three plots, both tipos, two groups and every month.
  for (int i = 0; i < 160; ++i) {
    const uint32_t r = f.entry(1 + i % 3, 2022, Date::fromYmd(2022, 1 + i % 12, 1 + (i * 7) % 28), i % 3 ? "001" : "003",
                               1 + i % 2, 12.5 * (i % 23) + 0.01 * i);
    // entry sets no concept, quantity or price, so the row is found by its record number and those
    // fields are replaced.
    Cursor& g = f.s().cursor(al::GASTOS);
    g.go(r);
    g.replace(RowValues().set(Gas::Concepto, concepts[i % 4]).set(Gas::Cantidad, 1.0 + i % 5).set(Gas::Precio, 2.5));
  }
  f.activate(2, 1);
  GeneralListOptions general;
  general.from = Date::fromYmd(2022, 1, 1);
  general.to = Date::fromYmd(2022, 12, 31);
  REPORTELISTADOGENERAL(f.s(), general, reportPlace(f.s(), 2022));
  const rp::Document list = f.last();
  ReportOptions o;
  o.listing = true;
  o.preview = true;
  o.allPlots = true;
  REPORTEGAST(f.s(), o, reportPlace(f.s(), 2022));
  const rp::Document expenses = f.last();
  // At least three pages each, so the digests cover page breaks as well.
  ASSERT_GE(list.pages.size(), 3u);
  ASSERT_GE(expenses.pages.size(), 3u);
  EXPECT_EQ(reporttest::digest(list).toStdString(), "80732fb0dfc32fdb");
  EXPECT_EQ(reporttest::digest(expenses).toStdString(), "3f84a08ccfddabc4");
}

TEST(EconomicsReports, TheListingsReachThePreviewAsTheyAreLaidOutAndPrintTheSamePages) {
  ReportFarm f;
  for (int day = 1; day <= 28; ++day) f.entry(1 + day % 3, 2022, Date::fromYmd(2022, 5, day), day % 2 ? "001" : "003", 1 + day % 2, day);
  f.add("PRODU", Row().set("NExplota", "   2").set("NParcela", "  1").set("CAMPANA", "2022").set("Fecha", Date::fromYmd(2022, 10, 1))
                     .set("Proveedo", "A01").set("Producto", "ACEITUNA").set("Cantidad", 900.0).set("Importe", 450.0));
  f.activate(2, 1);
  // Every plot, with listing and preview as each case asks.
  auto options = [](bool listing, bool preview) {
    ReportOptions o;
    o.listing = listing;
    o.preview = preview;
    o.allPlots = true;
    return o;
  };
  const auto place = [&f] { return reportPlace(f.s(), 2022); };
  const struct {
    const char* what;
    bool listing;
    std::function<void(bool preview)> run;
  } cases[] = {
      {"gastos por grupo", true, [&](bool p) { REPORTEGAST(f.s(), options(true, p), place()); }},
      {"gastos por proveedor", true, [&](bool p) { REPORTEPROVEEDO(f.s(), options(true, p), place()); }},
      {"producción", true, [&](bool p) { REPORTEPRODU(f.s(), options(true, p), place()); }},
      {"producción por almacenista", true, [&](bool p) { REPORTEPROVEPRO(f.s(), options(true, p), place()); }},
      {"listado general", true, [&](bool p) {
         GeneralListOptions o;
         o.from = Date::fromYmd(2022, 1, 1);
         o.to = Date::fromYmd(2022, 12, 31);
         o.preview = p;
         REPORTELISTADOGENERAL(f.s(), o, place());
       }},
      {"resumen de gastos", false, [&](bool p) { REPORTEGAST(f.s(), options(false, p), place()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.print.previewed.clear();
    f.print.printed.clear();
    // Jobs are counted from here. A listing's preview adds one and its direct print adds none
    // more; the summary adds none at all.
    const size_t jobs = f.print.jobs;
    c.run(true);
    ASSERT_EQ(f.print.previewed.size(), 1u);
    EXPECT_EQ(f.print.jobs - jobs, c.listing ? 1u : 0u);
    c.run(false);
    ASSERT_EQ(f.print.printed.size(), 1u);
    EXPECT_EQ(f.print.jobs - jobs, c.listing ? 1u : 0u);
    // Preview and print must give the same pages, text for text.
    ASSERT_EQ(f.print.printed[0].pages.size(), f.print.previewed[0].pages.size());
    for (size_t i = 0; i < f.print.printed[0].pages.size(); ++i)
      EXPECT_EQ(f.print.printed[0].pages[i].texts(), f.print.previewed[0].pages[i].texts()) << "página " << i + 1;
    // More than five texts on the first page, so a blank first page fails.
    EXPECT_TRUE(f.print.previewed[0].pages[0].texts().size() > 5);
  }
}

// Plot 1 has income of 1000 and an expense of 400 in 2022, 12.34 of tipo 3 in 2021, and income in
// 2014 and 2013.
TEST(Balances, EightCampaignsPrintedFromSumsKeptInMemory) {
  ReportFarm f;
  f.entry(1, 2022, Date::fromYmd(2022, 5, 1), "010", 2, 1000);
  f.entry(1, 2022, Date::fromYmd(2022, 6, 1), "003", 1, 400);
  f.entry(1, 2021, Date::fromYmd(2021, 6, 1), "003", 3, 12.34);  // any Tipo but 1 is income
  f.entry(1, 2014, Date::fromYmd(2014, 6, 1), "003", 2, 777);    // Y-8: computed, never printed
  f.entry(1, 2013, Date::fromYmd(2013, 6, 1), "003", 2, 888);    // Y-9
  f.activate(2, 1);
  // There is one entry per plot, three in all. Plot 1's 2022 gives 1000 − 400 = 600 in the first
  // slot, 2021 goes in the second, and 2014 and 2013 in the ninth and tenth.
  const auto plots = expenseBalances(f.s(), 2022);
  ASSERT_EQ(plots.size(), 3u);
  EXPECT_DOUBLE_EQ(plots[0].t[0], 600);
  EXPECT_DOUBLE_EQ(plots[0].t[1], 12.34);
  EXPECT_DOUBLE_EQ(plots[0].t[8], 777);
  EXPECT_DOUBLE_EQ(plots[0].t[9], 888);
  EXPECT_EQ(plots[1].t, (std::array<double, 10>{}));

  // SALDO's record count before printing, to show the printout writes nothing there.
  const uint32_t saldoRows = storetest::fileRecords(f.path(), "SALDO");
  // The printout covers eight campaigns, back to 2015/2016, so 2014 and 2013 are summed but not
  // shown.
  SALDOTOTAL(f.s(), 2022);
  ASSERT_EQ(f.print.previewed.size(), 1u);
  const QStringList t = f.texts();
  EXPECT_TRUE(t.contains(QStringLiteral("600,00")));
  EXPECT_TRUE(t.contains(QStringLiteral("2015/2016")));
  EXPECT_FALSE(t.contains(QStringLiteral("2014/2015")));
  EXPECT_FALSE(t.contains(QStringLiteral("777,00")));
  EXPECT_FALSE(t.contains(QStringLiteral("888,00")));
  // Plot 1 in its six campaigns without entries, plots 2 and 3 in all eight, six totals.
  EXPECT_EQ(t.count(QStringLiteral("0,00")), 6 + 16 + 6);
  EXPECT_TRUE(t.contains(QStringLiteral("Saldo final por fincas y campañas ")));
  EXPECT_EQ(f.last().name, QStringLiteral("Saldo final por fincas y campañas de 2 - Cortijo El Alamo"));
  EXPECT_EQ(storetest::fileRecords(f.path(), "SALDO"), saldoRows);
  EXPECT_EQ(f.s().cursor(al::GASTOS2).order(), 1);

  // One harvest on plot 1: 900 / 1000 is a 90 % yield, and 450 / 900 is 0.50 a unit.
  f.add("PRODU", Row().set("NExplota", "   2").set("NParcela", "  1").set("CAMPANA", "2022").set("Fecha", Date::fromYmd(2022, 10, 1))
                     .set("CantiBru", 1000.0).set("Cantidad", 900.0).set("Importe", 450.0).set("Jornales", 10.0)
                     .set("ImporNE", 500.0).set("TotalGas", 200.0));
  PRODUTOTAL(f.s(), 2022);
  const QStringList p = f.texts();
  for (const char* v : {"1.000,00", "90,00", "900,00", "0,50", "450,00", "10,00", "100,00", "300,00"})
    EXPECT_TRUE(p.contains(QString::fromUtf8(v))) << v;
  EXPECT_TRUE(p.contains(QStringLiteral("% Rendimiento medio")));
}

TEST(Invoice, TheStoredSaleWithItsLogoFoundWhateverTheCase) {
  ReportFarm f;
  Cursor& h = f.s().cursor(al::EXPLOTA);
  f.activate(2, 1);
  // The holding gets a tax number and FactuCoL before the sale is stored and the pane is put on it
  // for FACTURA.
  data::saveFields(f.s().services(), h, RowValues().set(tables::EXPLOTA::Nif, "B41000001").set(tables::EXPLOTA::FactuCoL, true));
  f.add("PRODU", Row().set("NExplota", "   2").set("NParcela", "  1").set("CAMPANA", "2022").set("Fecha", Date::fromYmd(2022, 11, 7))
                     .set("Proveedo", "A01").set("Producto", "ACEITUNA").set("CantiBru", 1000.0).set("Rendto", 90.0)
                     .set("RendtoX", 10.0).set("Cantidad", 1000.0).set("Precio", 0.35).set("Importe", 350.0).set("PorDC", 2.0)
                     .set("ImporDC", 7.0).set("BaseIV", 343.0).set("PorIV", 10.0).set("ImporIV", 34.3).set("BaseIR", 377.3)
                     .set("PorIR", 2.0).set("ImporIR", 7.55).set("ImporNE", 369.75).set("FPago", Date::fromYmd(2022, 12, 1)));
  Cursor& pane = f.s().cursor(al::PRODU);
  pane.goTop();

  // The logo is saved under a lowercase name. invoiceLogo, given the tax number in upper case with
  // a trailing blank, still finds it and returns the name in upper case.
  QImage logo(40, 12, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  ASSERT_TRUE(logo.save(QString::fromStdString(f.path() + "/b41000001.bmp"), "BMP"));
  EXPECT_EQ(invoiceLogo(f.path(), QStringLiteral("B41000001 ")), QStringLiteral("B41000001.BMP"));
  // A tax number that is no plain file name names no file: the generic logo, or none.
  EXPECT_NE(invoiceLogo(f.path(), QStringLiteral("../B41000001")), QStringLiteral("../B41000001.BMP"));

  FACTURA(f.s());
  ASSERT_EQ(f.print.previewed.size(), 1u);
  const rp::Document& doc = f.last();
  EXPECT_EQ(doc.name, QStringLiteral("Factura"));
  const QStringList t = doc.pages.at(0).texts();
  EXPECT_EQ(t.count(QStringLiteral("369,75 €")), 2);  // and its second copy
  EXPECT_TRUE(t.contains(QStringLiteral("100,00")));  // yield 1 + yield 2
  EXPECT_TRUE(t.contains(QStringLiteral("Cooperativa San Isidro")));
  EXPECT_TRUE(t.contains(QStringLiteral("01-12-2022")));
  // Only pictures whose first pixel has the saved logo's blue are counted.
  int pictures = 0;
  for (const rp::Item& i : doc.pages[0].items)
    if (const auto* pic = std::get_if<rp::PictureItem>(&i); pic && pic->image.pixelColor(0, 0) == QColor(Qt::blue)) ++pictures;
  EXPECT_EQ(pictures, 2);  // the holding's own logo on both copies

  // An unreadable logo is left out and the rest prints.
  std::ofstream(f.path() + "/b41000001.bmp") << "no picture";
  // The file now holds text, so it can no longer be read as a picture.
  FACTURA(f.s());
  EXPECT_EQ(f.last().pages.at(0).texts().count(QStringLiteral("369,75 €")), 2);
}

// Pictures drawn where the invoice's logo goes, on either copy.
int logoPictures(const rp::Document& doc) {
  int n = 0;
  // Counts non-null pictures on the first page whose box is less than half as tall as it is wide.
  for (const rp::Item& i : doc.pages.at(0).items)
    if (const auto* pic = std::get_if<rp::PictureItem>(&i); pic && !pic->image.isNull() && pic->rect.height() < pic->rect.width() / 2)
      ++n;
  return n;
}

TEST(Invoice, NoLogoUnlessTheProgramFolderHoldsOne) {
  // With the resource library loaded, as in the program: its sample emblem is no firm's logo.
  const QString library = QStringLiteral(AGRO_BUILD_DIR "/resources");
  // The library is loaded only if the build has it; loaded also decides the release at the end.
  const bool loaded = QFile::exists(library + QStringLiteral("/TARNELO.rcc")) && platform::gui::loadResourceLibrary(library);
  if (loaded) {
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/pictures/") + kGenericLogo));  // the sample is there to be taken
  }
  ReportFarm f;
  f.activate(2, 1);
  data::saveFields(f.s().services(), f.s().cursor(al::EXPLOTA), RowValues().set(tables::EXPLOTA::Nif, "B41000009"));
  f.add("PRODU", Row().set("NExplota", "   2").set("NParcela", "  1").set("CAMPANA", "2022").set("Fecha", Date::fromYmd(2022, 11, 7))
                     .set("Producto", "ACEITUNA").set("Cantidad", 10.0).set("Precio", 1.0).set("Importe", 10.0).set("ImporNE", 10.0));
  f.s().cursor(al::PRODU).goTop();

  // The folder holds no file for this tax number and no generic logo, so the name is empty and no
  // logo prints.
  EXPECT_EQ(invoiceLogo(f.path(), QStringLiteral("B41000009")), QString());
  FACTURA(f.s());
  EXPECT_EQ(logoPictures(f.last()), 0);

  // The installation's generic logo, once placed, prints.
  QImage logo(52, 16, QImage::Format_RGB32);
  logo.fill(Qt::red);
  // Once saved as LOGOTIPO.BMP in the folder, the generic logo is named kGenericLogo and prints
  // once.
  ASSERT_TRUE(logo.save(QString::fromStdString(f.path() + "/LOGOTIPO.BMP"), "BMP"));
  EXPECT_EQ(invoiceLogo(f.path(), QStringLiteral("B41000009")), kGenericLogo);
  FACTURA(f.s());
  EXPECT_EQ(logoPictures(f.last()), 1);
  // Released so later tests in the same process do not see the library.
  if (loaded) platform::gui::releaseResourceLibrary();
}

// ---------------------------------------------------------------------------------------------
// The windows

namespace {

// Reads one check box setting from the first FRECU2 record, where closing a report dialog stores
// them.
bool flag(data::Store& s, const platform::db::Field<bool>& field) {
  Cursor& c = s.cursor(al::FRECU2);
  c.goTop();
  return c.get(field);
}

}  // namespace

TEST(ReportWindows, TheHoldingsWindowOpensTheReportsAndTheInvoice) {
  ReportFarm f;
  // The clock stands in 2024, while the window opens on campaign 2022.
  f.fakes.clock.current = QDateTime(QDate(2024, 5, 15), QTime(10, 0));
  f.entry(1, 2022, Date::fromYmd(2022, 3, 1), "003", 1, 40);
  f.production(2, 1, 2022, 1000, 900, 450);
  // Registered before the window, so its buttons open the economics dialogs. The last check shows
  // none of them answers with the not-available prompt.
  economics::registerOpeners();
  holdings::HoldingsWindow w(f.s(), 2022);
  w.resize(1500, 900);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

  // Runs when the expense dialog opens, inside the click below. The dates start at 1 January to 31
  // March, both frames start disabled, and while the dialog is open suppliers are ordered by code.
  onNextDialog([&f](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Imprimir Listado de Gastos/Ingresos"));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("campaignLabel"))->text(), QStringLiteral("2022/2023"));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("holdingLabel"))->text(), QStringLiteral("2-Cortijo El Alamo"));
    EXPECT_EQ(d->findChild<ui::TGet*>(QStringLiteral("dateFrom"))->text().trimmed(), QStringLiteral("01-01-2022"));
    EXPECT_EQ(d->findChild<ui::TGet*>(QStringLiteral("dateTo"))->text().trimmed(), QStringLiteral("31-03-2022"));
    EXPECT_FALSE(d->findChild<QWidget*>(QStringLiteral("dateFrame"))->isEnabled());
    EXPECT_FALSE(d->findChild<QWidget*>(QStringLiteral("listingFrame"))->isEnabled());
    EXPECT_EQ(f.s().cursor(al::PROVEEDO).order(), tables::PROVEEDO::Tag::CODIGO.number);
    d->findChild<QCheckBox*>(QStringLiteral("preview"))->setChecked(true);
    // Printing the summary keeps the dialog open.
    click(d, "btnPrint");  // the summary; the dialog stays
    EXPECT_TRUE(d->isVisible());
    // Choosing the listing enables its frame, and the listing then prints the same way.
    d->findChild<QRadioButton*>(QStringLiteral("kindListing"))->setChecked(true);
    EXPECT_TRUE(d->findChild<QWidget*>(QStringLiteral("listingFrame"))->isEnabled());
    d->findChild<QCheckBox*>(QStringLiteral("doubleLine"))->setChecked(true);
    click(d, "btnPrint");
    // The dated general list with the dialog's dates and choices.
    onNextDialog(
        [](QDialog* g) {
          // The general list dialog opens from this one as its child and takes its double line and
          // preview boxes.
          EXPECT_EQ(g->windowTitle(), QStringLiteral("Imprimir Listado General de Gastos-Ingresos"));
          EXPECT_TRUE(g->findChild<QCheckBox*>(QStringLiteral("doubleLine"))->isChecked());
          EXPECT_TRUE(g->findChild<QCheckBox*>(QStringLiteral("preview"))->isChecked());
          click(g, "btnPrint");
          click(g, "btnCancel");
        },
        d);
    click<QToolButton>(d, "btnGeneral");
    click(d, "btnCancel");
  });
  click(w, "btnExpensePrint");
  // Three previews: the summary, the listing, and the general list with the dialog's dates.
  ASSERT_EQ(f.print.previewed.size(), 3u);
  EXPECT_EQ(f.print.previewed[0].name, QStringLiteral("Resumen Gastos / Ingresos"));
  EXPECT_EQ(f.print.previewed[1].name, QStringLiteral("Listado de Gastos/Ingresos"));
  EXPECT_TRUE(f.print.previewed[2].pages.at(0).texts().contains(
      QStringLiteral("Listado general de los Gastos - Ingresos ( Del 01-01-2022 Al 31-03-2022 ) de 2-Cortijo El Alamo")));
  // Closing kept the check boxes and put the stored supplier order back (0 reads as by name).
  EXPECT_TRUE(flag(f.s(), tables::FRECU2::LDoble));
  EXPECT_FALSE(flag(f.s(), tables::FRECU2::LFila));
  EXPECT_TRUE(flag(f.s(), tables::FRECU2::Previsu));
  EXPECT_EQ(f.s().cursor(al::PROVEEDO).order(), tables::PROVEEDO::Tag::NOMBRE.number);

  // Production: Imprimir closes the dialog and prints; the dates default to the calendar year.
  onNextDialog([](QDialog* d) {
    // Here the print button closes the dialog, and the cleared double line is stored, as the check
    // after it shows.
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Imprimir Listado de Producción"));
    EXPECT_EQ(d->findChild<ui::TGet*>(QStringLiteral("dateFrom"))->text().trimmed(), QStringLiteral("01-01-2022"));
    EXPECT_EQ(d->findChild<ui::TGet*>(QStringLiteral("dateTo"))->text().trimmed(), QStringLiteral("31-12-2022"));
    d->findChild<QCheckBox*>(QStringLiteral("doubleLine"))->setChecked(false);
    click(d, "btnPrint");
    EXPECT_FALSE(d->isVisible());
  });
  click(w, "btnProductionPrint");
  ASSERT_EQ(f.print.previewed.size(), 4u);
  EXPECT_EQ(f.print.previewed[3].name, QStringLiteral("Resumen Producción"));
  EXPECT_FALSE(flag(f.s(), tables::FRECU2::LDoble));

  // The invoice button previews the invoice with no dialog.
  click(w, "btnInvoice");
  ASSERT_EQ(f.print.previewed.size(), 5u);
  EXPECT_EQ(f.print.previewed[4].name, QStringLiteral("Factura"));
  for (const auto& shown : f.fakes.prompter.shown) EXPECT_NE(shown.text, QStringLiteral("Opción no disponible todavía."));
}

// args: folder, ready file, release file. Holds the settings record as another station would.
AGRO_CHILD(economics_hold_settings) {
  // Run by name as a separate process. It opens FRECU2 shared, locks record 1, touches the ready
  // file and keeps the lock until the release file appears. It exits 0 when released, 1 on an
  // exception, 2 if the lock is refused and 3 if the release is not seen in time.
  try {
    auto t = platform::db::Table::open(platform::findFile(args.at(0), "FRECU2.DBF"), platform::db::OpenMode::Shared);
    if (!t->lock(1)) return 2;
    storetest::touch(args.at(1));
    return storetest::waitForFile(args.at(2), 120) ? 0 : 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

// While another process holds the settings record, the report still prints, a message says the
// boxes could not be kept, the last tone is {200, 2}, and LFila stays unset.
TEST(ReportWindows, CheckBoxesThatCannotBeKeptAreSaidAndTheReportsGoOn) {
  ReportFarm f;
  f.entry(1, 2022, Date::fromYmd(2022, 3, 1), "003", 1, 40);
  f.activate(2, 1);
  const std::string ready = f.path() + "/.ready", release = f.path() + "/.release";
  const int child = testsupport::startChild("economics_hold_settings", {f.path(), ready, release});
  // Waiting for the ready file makes sure the lock is held before the dialog opens.
  ASSERT_TRUE(storetest::waitForFile(ready));
  onNextDialog([](QDialog* d) {
    d->findChild<QCheckBox*>(QStringLiteral("cellLines"))->setChecked(true);
    d->findChild<QCheckBox*>(QStringLiteral("preview"))->setChecked(true);
    click(d, "btnPrint");
    click(d, "btnCancel");
  });
  economics::LISTAGASTOS(f.s(), 2022, nullptr);
  // Released only after the dialog has closed, so the save on closing meets the lock; the child
  // then exits 0.
  storetest::touch(release);
  EXPECT_EQ(testsupport::waitChild(child), 0);
  EXPECT_EQ(f.print.previewed.size(), 1u);
  ASSERT_FALSE(f.fakes.prompter.shown.empty());
  EXPECT_TRUE(f.fakes.prompter.shown.back().text.startsWith(QStringLiteral("No es posible la modificación")));
  ASSERT_GE(f.fakes.sound.tones.size(), 2u);
  EXPECT_EQ(f.fakes.sound.tones.back(), (std::pair<int, int>{200, 2}));
  EXPECT_FALSE(flag(f.s(), tables::FRECU2::LFila));
}
