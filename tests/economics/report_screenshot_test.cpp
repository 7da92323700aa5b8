// The report dialogs as pictures and the economics printouts as PDF files, written to the
// folder named by AGRO_SCREENSHOTS (skipped without it): for looking at, not for asserting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include "economics/economics.h"
#include "economics/reports.h"
#include "holdings/holdings_testing.h"
#include "platform/gui/resources.h"
#include "support/screenshots.h"
#include "platform/report/painter.h"

using namespace holdingstest;
using namespace economics;
namespace rp = platform::report;

namespace {


// Sets up holding 2 with two plots and two suppliers, and makes plot 1 active. The clock is fixed
// so anything dated from it prints the same on each run.
struct Sample : Farm {
  Sample() {
    fakes.clock.current = QDateTime(QDate(2023, 5, 15), QTime(10, 0));
    add("EXPLOTA", Row().set("NExplota", "   2").set("Nombre", "HERMANOS GARCÍA ROMERO, S.C.").set("Nif", "J41000001")
                       .set("Domicilio", "Cortijo El Álamo, Ctra. A-453 km 7").set("Cpostal", "41400").set("Localidad", "Écija")
                       .set("Provincia", "Sevilla").set("Telefono1", "955000111").set("Telefono2", "600111222")
                       .set("Mail", "administracion@cortijoelalamo.example").set("NombreRe", "Antonio García Romero")
                       .set("FactuCoL", true));
    plot(2, 1, "OLIVAR DE LA LOMA", 12.5);
    plot(2, 2, "VIÑA DEL ARROYO", 4.2);
    add("PROVEEDO", Row().set("NExplota", "   1").set("Codigo", "C01").set("Nombre", "Cooperativa Olivarera San Isidro")
                        .set("Nif", "F41000002").set("Domicilio", "Avenida de Andalucía, 12").set("Cpostal", "41400")
                        .set("Localidad", "Écija").set("Provincia", "Sevilla"));
    add("PROVEEDO", Row().set("NExplota", "   1").set("Codigo", "S01").set("Nombre", "Suministros Agrícolas del Genil")
                        .set("Nif", "B41000003"));
    // The reports below take holding 2 and plot 1 from this activation.
    activate(2, 1);
  }
  // Writes one GASTOS row of campaign 2022 for holding 2 and the given plot. Amount, VAT and total
  // are worked out here; for example 20 × 8.5 = 170, with 10 % VAT of 17, gives a total of 187.
  // Tipo 1 rows also get a note in Observa1.
  void expense(int p, Date date, const char* group, const char* supplier, const char* what, int tipo, double qty, double price,
               double vatPct) {
    const double amount = qty * price, vat = amount * vatPct / 100;
    add("GASTOS", Row().set("NExplota", "   2").set("NParcela", n3(p).c_str()).set("CAMPANA", "2022").set("Fecha", date)
                      .set("Codigo", group).set("Proveedo", supplier).set("Concepto", what).set("Tipo", tipo).set("Precio", price)
                      .set("Cantidad", qty).set("Importe", amount).set("PorIVA", vatPct).set("IVA", vat).set("Total", amount + vat)
                      .set("NombrePr", "Suministros Agrícolas del Genil").set("NifPr", "B41000003")
                      .set("Observa1", tipo == 1 ? "Factura pendiente de conformar" : ""));
  }
};

// Writes the PDF and checks only that the file appeared; its content is left for looking at.
void keepPdf(const rp::Document& doc, const QString& path) {
  rp::writePdf(doc, path);
  EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
}

}  // namespace

TEST(EconomicsReportScreenshots, DialogsAndPrintouts) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  // Without the folder nothing is written, so the test is skipped rather than passed.
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  // The library of the build holds the stamp, the sample logo and the buttons' pictures.
  const QString library = QStringLiteral(AGRO_BUILD_DIR "/resources");
  // The library is loaded only when the build produced it; otherwise the printouts go without its
  // pictures.
  if (QFile::exists(library + QStringLiteral("/TARNELO.rcc"))) EXPECT_TRUE(platform::gui::loadResourceLibrary(library));
  const QDir out(folder);
  Sample f;
  f.expense(1, Date::fromYmd(2022, 2, 3), "001", "S01", "Fungicida cúprico 50 WP", 1, 20, 8.5, 10);
  f.expense(1, Date::fromYmd(2022, 2, 20), "002", "S01", "Abono complejo 15-15-15", 1, 1200, 0.62, 10);
  f.expense(1, Date::fromYmd(2022, 3, 8), "003", "S01", "Gasóleo agrícola B", 1, 300, 1.12, 21);
  f.expense(1, Date::fromYmd(2022, 3, 15), "003", "S01", "Gasóleo agrícola B", 1, 250, 1.18, 21);
  // Tipo 2 from supplier 000 with no VAT, unlike the tipo 1 purchases around it.
  f.expense(1, Date::fromYmd(2022, 3, 31), "001", "000", "Subvención sanidad vegetal", 2, 1, 240, 0);
  f.expense(2, Date::fromYmd(2022, 3, 20), "004", "S01", "Reparación del atomizador", 1, 1, 310, 21);

  // The capture is armed before LISTAGASTOS opens its dialog, since it takes whichever dialog
  // appears next.
  testsupport::shootNextDialog(out.filePath(QStringLiteral("listagas.png")));
  LISTAGASTOS(f.s(), 2022, nullptr);
  // The amounts follow computeSale's trace: 1000 at 0.35, 2 % discount, 10 % VAT and 2 %
  // withholding, for a net of 369.75. The invoice number and payment date make the invoice print
  // as paid.
  f.add("PRODU", Row().set("NExplota", "   2").set("NParcela", "  1").set("CAMPANA", "2022")
                     .set("Fecha", Date::fromYmd(2022, 11, 7)).set("Proveedo", "C01").set("Producto", "ACEITUNA")
                     .set("Calidad", "HOJIBLANCA").set("Calidad2", "ALMAZARA").set("Concepto", "Entrega de aceituna de molino, campaña 2022/2023")
                     .set("CantiBru", 1000.0).set("Rendto", 100.0).set("Cantidad", 1000.0).set("Precio", 0.35).set("Importe", 350.0)
                     .set("PorDC", 2.0).set("ImporDC", 7.0).set("BaseIV", 343.0).set("PorIV", 10.0).set("ImporIV", 34.3)
                     .set("BaseIR", 377.3).set("PorIR", 2.0).set("ImporIR", 7.55).set("ImporNE", 369.75).set("Jornales", 3.0)
                     .set("NumFactu", "          14").set("FPago", Date::fromYmd(2022, 12, 1)));
  f.add("PRODU", Row().set("NExplota", "   2").set("NParcela", "  1").set("CAMPANA", "2022")
                     .set("Fecha", Date::fromYmd(2022, 11, 21)).set("Proveedo", "C01").set("Producto", "ACEITUNA")
                     .set("Calidad", "PICUAL").set("Calidad2", "ALMAZARA").set("CantiBru", 2400.0).set("Rendto", 95.0)
                     .set("Cantidad", 2280.0).set("Precio", 0.41).set("Importe", 934.8).set("Jornales", 6.0).set("ImporNE", 934.8)
                     .set("TotalGas", 310.0));
  testsupport::shootNextDialog(out.filePath(QStringLiteral("listaprodu.png")));
  LISTAPRODU(f.s(), 2022, nullptr);

  // The invoice of the sale, paid, with its second copy.
  f.c("PRODU").setOrder(1);
  f.c("PRODU").goTop();
  // The invoice prints the sale the PRODU cursor stands on, which is why the cursor is ordered and
  // moved to the top first.
  keepPdf(invoice(f.s()), out.filePath(QStringLiteral("factura.pdf")));

  // The summary of 47 groups, and a listing.
  std::vector<SummaryLine> lines;
  // Makes codes 001 to 047. Every fifth group also carries income of 250 × its number; the others
  // carry none.
  for (int i = 1; i <= 47; ++i)
    lines.push_back({QString::number(i).rightJustified(3, u'0'), {100.0 * i, 21.0 * i, 121.0 * i}, {i % 5 ? 0 : 250.0 * i, 0, i % 5 ? 0 : 250.0 * i}});
  const SheetHeading heading{QStringLiteral("Resumen Gastos / Ingresos"), QStringLiteral("RESUMEN Gastos/Ingresos de la CAMPAÑA 2022/2023"),
                             QStringLiteral("2-HERMANOS GARCÍA ROMERO, S.C."), kAllPlots};
  // The lambda labels each code with the code, a fixed text and the code again.
  keepPdf(expenseSummaryDocument(heading, lines, [](const QString& c) { return c + QStringLiteral(" Grupo de gastos ") + c; }),
           out.filePath(QStringLiteral("resumen-gastos.pdf")));
  ReportOptions o;
  o.listing = true;
  o.cellLines = true;
  o.doubleLine = true;
  o.allPlots = true;
  keepPdf(*expenseReport(f.s(), o, reportPlace(f.s(), 2022)), out.filePath(QStringLiteral("listado-gastos.pdf")));
  // The same options by supplier, for production. Dropping the listing then gives the summary by
  // buyer.
  o.bySupplier = true;
  keepPdf(*productionReport(f.s(), o, reportPlace(f.s(), 2022)), out.filePath(QStringLiteral("listado-produccion.pdf")));
  o.listing = false;
  keepPdf(*productionReport(f.s(), o, reportPlace(f.s(), 2022)), out.filePath(QStringLiteral("resumen-almacenistas.pdf")));
  GeneralListOptions g;
  g.from = Date::fromYmd(2022, 1, 1);
  g.to = Date::fromYmd(2022, 12, 31);
  g.cellLines = true;
  keepPdf(*generalListReport(f.s(), g, reportPlace(f.s(), 2022)), out.filePath(QStringLiteral("listado-general.pdf")));

  // The production summary over campaigns with the figures of one plot.
  std::vector<PlotBalance> plots(2);
  plots[0].name = QStringLiteral("OLIVAR DE LA LOMA");
  plots[0].t[0] = 1000, plots[0].tt[0] = 900, plots[0].ttt[0] = 450, plots[0].tttt[0] = 10, plots[0].ttttt[0] = 300;
  plots[0].t[1] = 3200, plots[0].tt[1] = 2980, plots[0].ttt[1] = 1430.4, plots[0].tttt[1] = 14, plots[0].ttttt[1] = 1012.5;
  // The second plot's figures are left at zero, so only the first plot shows numbers.
  plots[1].name = QStringLiteral("VIÑA DEL ARROYO");
  keepPdf(productionBalanceDocument(plots, 2022, QStringLiteral("   2"), QStringLiteral("HERMANOS GARCÍA ROMERO, S.C.")),
           out.filePath(QStringLiteral("saldo-produccion.pdf")));
  // These balances come from the GASTOS rows added above.
  keepPdf(expenseBalanceDocument(expenseBalances(f.s(), 2022), 2022, QStringLiteral("   2"), QStringLiteral("HERMANOS GARCÍA ROMERO, S.C.")),
           out.filePath(QStringLiteral("saldo-gastos.pdf")));
}
