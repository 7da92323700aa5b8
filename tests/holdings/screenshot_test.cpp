// Pictures of the holdings window and its dialogs filled with a realistic holding, written to
// the folder named by AGRO_SCREENSHOTS (skipped without it): for looking at, not for asserting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "holdings/browfincas.h"
#include "holdings/explo_dialog.h"
#include "holdings/holding_logic.h"
#include "holdings/plot_dialogs.h"
#include "holdings_testing.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/resources.h"
#include "platform/text/codepage.h"

using namespace holdingstest;

namespace {

// Text as the tables hold it (Windows-1252).
Value t(const char* utf8) { return Value::ofChar(platform::text::encode(QString::fromUtf8(utf8))); }

// Holding 2 gets full details, four plots, and enclosures, expenses and production on plot 1. The
// other four holdings only fill the holdings list.
void fill(Farm& f) {
  Cursor& e = f.c("EXPLOTA");
  f.holding(2, "HERMANOS GARCÍA ROMERO, S.C.", true);
  e.replace({{"Nif", t("J41234567")}, {"LocaEx", t("CARMONA")},
             {"DomiEx", t("CORTIJO LAS MONJAS, CTRA. A-380 KM 4")}, {"CpostalEx", t("41410")},
             {"ProvinEx", t("SEVILLA")}, {"TeleEx1", t("954140022")},
             {"MailEx", t("lasmonjas@correo.example")}, {"Anotacion", t("S")},
             {"NomApli1", t("ANTONIO GARCÍA ROMERO")}, {"NifApli1", t("28765432K")},
             {"CarApli1", t("AND-41-2231")}, {"TipApli1", t("Cualificado")},
             {"NomAse1", t("ROCÍO MÁRQUEZ LEÓN")}, {"NifAse1", t("30123987P")},
             {"RopoAse1", t("41/7718")}, {"TipoEx", t("PI   -Producción integrada")}});
  f.holding(3, "AGRÍCOLA VALDEOLIVAS, S.L.");
  f.holding(4, "JUAN JOSÉ PÉREZ MORALES");
  f.holding(5, "SAT NUESTRA SEÑORA DE GRACIA");
  f.holding(6, "FINCA EL ALAMILLO");
  struct Plot {
    int n;
    const char* name;
    double surface;
    int plants;
  };
  for (const Plot& p : {Plot{1, "OLIVAR LAS MONJAS", 18.4520, 3690}, Plot{2, "NARANJOS DEL ARROYO", 6.2100, 2480},
                        Plot{3, "CEREAL LA VEGUILLA", 24.0000, 0}, Plot{4, "ALMENDROS CERRO GORDO", 9.7350, 2100}}) {
    const uint32_t r = f.plot(2, p.n, p.name, p.surface);
    f.c("PARCELAS").go(r);
    f.c("PARCELAS").put("Plantas", p.plants);
    // Plot 2 is marked as having notes, so its mark shows in the picture.
    if (p.n == 2) f.c("PARCELAS").put("Anotacion", "S");
  }
  struct Enc {
    int r;
    const char* pol;
    const char* par;
    const char* rec;
    const char* crop;
    double sigpac, cultivated;
    int plants;
  };
  for (const Enc& x : {Enc{1, "14", "52", "1", "PICUAL", 7.1234, 7.1000, 1420}, Enc{2, "14", "52", "2", "PICUAL", 5.8800, 5.8800, 1176},
                       Enc{3, "14", "53", "1", "HOJIBLANCA", 3.2200, 3.1500, 630}, Enc{4, "15", "8", "3", "ARBEQUINA", 2.2286, 2.2000, 464}}) {
    const uint32_t r = f.enclosure(2, 1, x.r, true, x.sigpac, x.cultivated);
    Cursor& c = f.c("RECINTOS");
    c.go(r);
    c.replace({{"Municipio", t("24")}, {"Poligono", t(x.pol)}, {"Parcela", t(x.par)},
               {"Recinto", t(x.rec)}, {"UsoSig", t(x.crop)}, {"UsoSig1", t("OV-Olivar")},
               {"Plantas", Value::ofNum(x.plants)}, {"Localidad", t("CARMONA")},
               {"SecaRi", t("SECANO")}, {"Fecha", Value::ofDate(Date::fromYmd(2022, 1, 12))}});
  }
  struct Exp {
    int month, day, type;
    const char* text;
    const char* code;
    double price, qty, vat;
    bool paid;
  };
  for (const Exp& x : {Exp{1, 18, 1, "PODA Y DESVARETADO", "004", 45.0, 16, 0.21, true},
                       Exp{2, 3, 1, "ABONO NPK 15-15-15", "002", 0.62, 1200, 0.10, true},
                       Exp{3, 22, 1, "COBRE 50% WP", "001", 7.85, 25, 0.21, true},
                       Exp{4, 6, 1, "GASÓLEO AGRÍCOLA", "003", 1.28, 400, 0.21, false},
                       Exp{6, 30, 2, "AYUDA PAC PAGO BÁSICO", "002", 1, 2350, 0, true},
                       Exp{10, 14, 1, "DIMETOATO 40%", "001", 11.4, 12, 0.21, false}}) {
    // The row's total includes VAT. For example, 45 × 16 = 720 and 720 × 1.21 = 871.2. Unpaid rows
    // get an empty date.
    const double amount = x.price * x.qty;
    const uint32_t r = f.expense(2, 1, 2022, x.type, amount * (1 + x.vat), x.paid ? Date::fromYmd(2022, x.month, x.day) : Date());
    Cursor& c = f.c("GASTOS");
    c.go(r);
    // Importe holds the amount before VAT and IVA holds the VAT alone.
    c.replace({{"Fecha", Value::ofDate(Date::fromYmd(2022, x.month, x.day))}, {"Concepto", t(x.text)},
               {"Codigo", t(x.code)}, {"Proveedo", t("000")}, {"Precio", Value::ofNum(x.price)},
               {"Cantidad", Value::ofNum(x.qty)}, {"Importe", Value::ofNum(amount)},
               {"IVA", Value::ofNum(amount * x.vat)}});
  }
  struct Prod {
    int month, day;
    const char* variety;
    double gross, yield, price;
    bool paid;
  };
  for (const Prod& x : {Prod{11, 21, "PICUAL", 18250, 21.5, 0.78, true}, Prod{12, 2, "PICUAL", 22400, 22.1, 0.81, true},
                        Prod{12, 19, "HOJIBLANCA", 9800, 19.8, 0.74, false}}) {
    // For example, 18,250 × 0.78 = 14,235 for the first delivery. ImporNE is that amount plus 12%
    // and less 2%, which is a factor of 1.10.
    const double amount = x.gross * x.price;
    const uint32_t r = f.production(2, 1, 2022, x.gross, x.gross, amount);
    Cursor& c = f.c("PRODU");
    c.go(r);
    // The invoice number appends the day: day 21 gives "A-2022/021".
    c.replace({{"Fecha", Value::ofDate(Date::fromYmd(2022, x.month, x.day))}, {"Calidad", t(x.variety)},
               {"Calidad2", t("VUELO")}, {"Rendto", Value::ofNum(x.yield)}, {"Precio", Value::ofNum(x.price)},
               {"PorIV", Value::ofNum(12)}, {"ImporIV", Value::ofNum(amount * 0.12)}, {"PorIR", Value::ofNum(2)},
               {"ImporIR", Value::ofNum(amount * 0.02)}, {"ImporNE", Value::ofNum(amount * 1.10)},
               {"NumFactu", Value::ofChar("A-2022/0" + std::to_string(x.day))},
               {"FPago", Value::ofDate(x.paid ? Date::fromYmd(2023, 1, 10) : Date())}});
  }
}

// Pending events are processed and the test waits 50 ms so that layout and repaints finish before
// the widget is grabbed.
void save(QWidget& w, const QString& folder, const char* name) {
  QApplication::processEvents();
  QTest::qWait(50);
  EXPECT_TRUE(w.grab().save(QDir(folder).filePath(QString::fromLatin1(name))));
}

TEST(Screenshots, HoldingsWindowAndDialogs) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  // Without the folder there is nowhere to write, so the test is skipped rather than failed.
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  QDir().mkpath(folder);
  // The pictures of the resource library when AGRO_RESOURCES names the folder holding it.
  if (const QString library = qEnvironmentVariable("AGRO_RESOURCES"); !library.isEmpty()) {
    EXPECT_TRUE(platform::gui::loadResourceLibrary(library));
  }
  Farm f;
  fill(f);
  f.activate(2, 1);
  // The window opens on campaign 2022, the campaign of the filled rows.
  holdings::HoldingsWindow w(f.s(), 2022);
  w.resize(1580, 940);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto* plots = w.findChild<platform::gui::DataGrid*>(QStringLiteral("plotsGrid"));
  plots->setFocus();
  // Plot 3 is added to the shared selection and the grid refreshed, so the picture shows a
  // selected row.
  holdings::shared().selection.toggle(holdings::selectionText(QStringLiteral("  3"), QStringLiteral("CEREAL LA VEGUILLA") + QString(32, QLatin1Char(' '))), 3);
  plots->refresh();
  save(w, folder, "holdings_window.png");

  holdings::Fields h = holdings::holdingFields(f.c("EXPLOTA"));
  holdings::HoldingDialog explo(f.s(), h, holdings::HoldingForm::WithInvoices, false, QStringLiteral("Ver/Modificar Explotación    2-HERMANOS GARCÍA ROMERO, S.C."), &w);
  explo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&explo));
  save(explo, folder, "holding_dialog.png");
  // The second tab holds the staff details filled in by fill.
  explo.findChild<QTabWidget*>()->setCurrentIndex(1);
  save(explo, folder, "holding_dialog_staff.png");
  explo.close();

  holdings::Fields p = holdings::plotFieldsOf(f.c("PARCELAS"));
  holdings::PlotDialog plot(f.s(), p, QStringLiteral("Ver/Modificar datos de finca o parcela"), &w);
  plot.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
  save(plot, folder, "plot_dialog.png");
  plot.close();

  holdings::Fields r = holdings::enclosureFieldsOf(f.c("RECINTOS"));
  holdings::EnclosureDialog enc(f.s(), r, QStringLiteral("Ver/Modificar datos de recinto SIGPAC"), &w);
  enc.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&enc));
  save(enc, folder, "enclosure_dialog.png");
  // The resource library is released after the last picture.
  platform::gui::releaseResourceLibrary();
}

}  // namespace
