// Pictures of the production and expense dialogs with a realistic sale, written to the folder
// named by AGRO_SCREENSHOTS (skipped without it): for looking at, not for asserting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QScreen>
#include <QTest>

#include "economics/code_dialogs.h"
#include "economics/economics.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/screen_fit.h"
#include "support/screenshots.h"
#include "holdings/holdings_testing.h"

using namespace holdingstest;

namespace {

// Groups, products, machines with their log and suppliers, as a farm keeps them.
void seedCodes(Farm& f) {
  // Each row belongs to holding "   1", written as three right-aligned characters like every
  // NExplota in these tests; these three groups give the codes window more rows than the ones the
  // dialogs use.
  f.add("CODIGOS", Row().set("NExplota", "   1").set("Codigo", "005").set("NomCodigo", "Semillas y plantones"));
  f.add("CODIGOS", Row().set("NExplota", "   1").set("Codigo", "006").set("NomCodigo", "Seguros agrarios"));
  f.add("CODIGOS", Row().set("NExplota", "   1").set("Codigo", "010").set("NomCodigo", "Subvenciones PAC"));
  // The one product of group 001 is numbered "  2". It is given a dose, registration, price and
  // target so that the product dialog opens with its fields filled.
  f.add("CONCEPTO", Row().set("NExplota", "   1").set("NCodigo", "001").set("NConcepto", "  2").set("Concepto", "CUPROSAN 50 WP")
                        .set("MACTIVA", "Oxicloruro de cobre 50%").set("NRegistro", "12345").set("CMXHL", 0.3).set("LitrosCal", 1000.0)
                        .set("CMXH", 3.0).set("Precio", 8.5).set("Objeto", "Repilo").set("FitoToxi", "III"));
  // The three machines become concepts 1 to 3 of group 004, in the order listed, so "Tractor John
  // Deere 6120M" is concept 1.
  const char* machines[] = {"Tractor John Deere 6120M", "Atomizador arrastrado 2000 l", "Remolque basculante 8 t"};
  for (int i = 0; i < 3; ++i)
    f.add("CONCEPTO", Row().set("NExplota", "   1").set("NCodigo", "004").set("NConcepto", n3(i + 1).c_str()).set("Concepto", machines[i]));
  // This is the log of machine 1: year, month, description, counter reading and amount for each
  // job.
  const std::tuple<int, int, const char*, const char*, double> log[] = {
      {2022, 3, "Revisión de los 500 h", "512 h", 285.40}, {2022, 6, "Cambio de neumáticos traseros", "730 h", 1240.00},
      {2022, 9, "Filtros y aceite", "905 h", 146.75}, {2022, 10, "Reparación del elevador", "960 h", 412.30}};
  // Each job is dated on the 14th of its month and goes to group 004, concept "  1", the tractor
  // whose dialog is taken last.
  for (const auto& [y, m, what, counter, amount] : log)
    f.add("ALMACEN", Row().set("NExplota", "   1").set("NCodigo", "004").set("NConcepto", "  1").set("Fecha", Date::fromYmd(y, m, 14))
                         .set("Concepto", what).set("Contador", counter).set("Importe", amount).set("Observa1", "Taller Hermanos Ruiz"));
  // Each supplier row holds code, name, tax number, group and phone, in the order read back below.
  const char* suppliers[][5] = {{"C01", "Cooperativa Olivarera San Isidro", "F23000011", "010", "953550120"},
                                {"A01", "Agroquímicos del Guadalquivir, S.L.", "B41000002", "001", "954120330"},
                                {"G01", "Gasóleos y Lubricantes La Loma", "B23000045", "003", "953771002"},
                                {"T01", "Talleres Hermanos Ruiz", "B23000099", "004", "953660145"},
                                {"S01", "Viveros Sierra Sur", "B18000321", "005", "958441210"}};
  // All five suppliers share one address, town and payment note; only the five listed values
  // differ.
  for (const auto& sup : suppliers)
    f.add("PROVEEDO", Row().set("NExplota", "   1").set("Codigo", sup[0]).set("Nombre", sup[1]).set("Nif", sup[2]).set("Grupo", sup[3])
                          .set("Telefono1", sup[4]).set("Domicilio", "Polígono Industrial Los Olivos, nave 4").set("Cpostal", "23700")
                          .set("Localidad", "Linares").set("Provincia", "Jaén").set("Observa1", "Pago a 60 días"));
}

}  // namespace

// This test writes two pictures: the production dialog on an existing entry, then a blank expense
// dialog.
TEST(EconomicsScreenshots, ProductionAndExpenseDialogs) {
  // Without the folder there is nowhere to write, so the whole test is skipped rather than failed.
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  Farm f;
  // A fixed clock keeps dates shown in the dialogs the same on every run.
  f.fakes.clock.current = QDateTime(QDate(2022, 11, 8), QTime(10, 0));
  f.holding(2, "HERMANOS GARCÍA ROMERO, S.C.");
  f.plot(2, 1, "OLIVAR DE LA LOMA", 12.5);
  // The supplier C01 named by the production entry below is given a blank group.
  f.add("PROVEEDO", Row().set("NExplota", "   1").set("Codigo", "C01").set("Nombre", "Cooperativa Olivarera San Isidro").set("Grupo", "   "));
  // The breakdown is kept consistent: 1000 at 90 % gives 900 and 500 at 80 % gives 400, so 1300
  // net of 1500 gross is the 86.67 % stored as Rendto.
  f.add("PRODU", Row()
                     .set("NExplota", "   2").set("NParcela", "  1").set("CAMPANA", "2022")
                     .set("Fecha", Date::fromYmd(2022, 11, 7)).set("Proveedo", "C01").set("Producto", "ACEITUNA")
                     .set("Calidad", "HOJIBLANCA").set("Calidad2", "ALMAZARA").set("Calidad3", "GRUESA")
                     .set("Concepto", "Entrega de aceituna de molino, campaña 2022/2023")
                     .set("CantiBru", 1500.0).set("CantiBru1", 1000.0).set("CantiBru2", 500.0)
                     .set("Rendto1", 90.0).set("Rendto2", 80.0).set("Cantidad1", 900.0).set("Cantidad2", 400.0)
                     .set("Rendto", 86.67).set("Precio", 0.62).set("Jornales", 2.0).set("PreJor", 55.0)
                     .set("Jornales2", 3.0).set("PreJor2", 60.0).set("Combusti", 35.0).set("PorDC", 2.0)
                     .set("PorIV", 10.0).set("PorIR", 2.0).set("NumFactu", "          14"));
  // The code and supplier lists are loaded once the rows are in, so the dialogs can show C01 and
  // the codes.
  holdings::CARGACODIGOS(f.s());
  holdings::CARGAPROVEEDO(f.s());
  // Holding 2, plot 1 becomes the active one, which the entry above belongs to.
  f.activate(2, 1);
  // The PRODU cursor is placed on the only entry, which the edit call below opens.
  f.c("PRODU").setOrder(1);
  f.c("PRODU").goTop();
  // Capture is armed before the call, because PRODU blocks inside its dialog until it closes.
  testsupport::shootNextDialog(QDir(folder).filePath(QStringLiteral("production_dialog.png")));
  // false opens the current entry for change; 2022 is the campaign, matching the entry's CAMPANA.
  economics::PRODU(f.s(), QStringLiteral("Modificar apunte de producción"), false, 2022, nullptr);
  testsupport::shootNextDialog(QDir(folder).filePath(QStringLiteral("expense_dialog.png")));
  // true opens a blank new entry, so this picture shows the empty expense form.
  economics::GASTOS(f.s(), QStringLiteral("Alta de nuevo apunte"), true, 2022, nullptr);
}

// This test takes the codes browser with the machinery group chosen, then four dialogs reached
// from its rows.
TEST(EconomicsScreenshots, CodesWindowAndItsDialogs) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  testsupport::useResourceLibrary();
  Farm f;
  f.fakes.clock.current = QDateTime(QDate(2022, 11, 8), QTime(10, 0));
  seedCodes(f);

  // The handler runs on the browser window while BROWCODIGAS waits on it, so it must be registered
  // before that call.
  testsupport::onNextModal([folder](QDialog* w) {
    // A fixed size makes the picture the same whatever the screen.
    w->resize(1280, 800);
    auto* groups = w->findChild<platform::gui::DataGrid*>(QStringLiteral("groupsGrid"));
    groups->setCurrentIndex(groups->model()->index(3, 0));  // group 004
    // Pending events are processed so that the grids repaint on the new group before the grab.
    QTest::qWait(150);
    EXPECT_TRUE(w->grab().save(QDir(folder).filePath(QStringLiteral("codes_window.png"))));
    // Accepting closes the window and lets BROWCODIGAS return, so the dialog calls below can run.
    w->accept();
  });
  economics::BROWCODIGAS(f.s(), 2022, nullptr);

  // The dialogs on a product, a supplier and a machine's entry.
  Cursor& groups = f.c("CODIGOS");
  Cursor& concepts = f.c("CONCEPTO");
  // Both cursors use order 1. The concepts key is the group code followed by the three-character
  // number, as in "001  2".
  groups.setOrder(1);
  concepts.setOrder(1);
  groups.seek(Value::ofChar("001"));
  concepts.clearScope();
  // This lands on CUPROSAN 50 WP, group 001, concept "  2".
  concepts.seek(Value::ofChar("001  2"));
  testsupport::shootNextDialog(QDir(folder).filePath(QStringLiteral("concept_product_dialog.png")));
  economics::CONCEPTO(f.s(), QStringLiteral("Ver/Modificar Concepto de Gastos/Ingresos CUPROSAN 50 WP"), false, nullptr);
  // With group 002 current, the new-concept dialog opens in that group.
  groups.seek(Value::ofChar("002"));
  testsupport::shootNextDialog(QDir(folder).filePath(QStringLiteral("concept_fertiliser_dialog.png")));
  economics::CONCEPTO(f.s(), QStringLiteral("Alta de nuevo Concepto de Gastos/Ingresos"), true, nullptr);
  f.c("PROVEEDO").setOrder(1);
  // A01 is the chemicals supplier, in group 001.
  f.c("PROVEEDO").seek(Value::ofChar("A01"));
  testsupport::shootNextDialog(QDir(folder).filePath(QStringLiteral("supplier_dialog.png")));
  economics::PROVEEDO(f.s(), QStringLiteral("Ver/Modificar datos de proveedor"), false, nullptr);
  // Group 004 and concept "  1" put the cursors on the tractor, whose log was seeded, for a new
  // log entry.
  groups.seek(Value::ofChar("004"));
  concepts.seek(Value::ofChar("004  1"));
  testsupport::shootNextDialog(QDir(folder).filePath(QStringLiteral("machinery_dialog.png")));
  economics::ALMACEN(f.s(), QStringLiteral("Alta de nuevo apunte de maquinaria"), true, nullptr);
}

// The codes window on the screen it runs on, with the machinery group chosen
// (codes-004.png; held on screen for AGRO_HOLD_MS milliseconds after a line on the error output
// names it, so that the whole screen can be taken from outside).
TEST(EconomicsScreenshots, CodesWindowOnTheMachineryGroup) {
  // Skipped for the same reason as the tests above.
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  testsupport::useResourceLibrary();
  platform::gui::ScreenFit fit;
  Farm f;
  f.fakes.clock.current = QDateTime(QDate(2022, 11, 8), QTime(10, 0));
  // The fake screen takes the real primary screen's size, so the window is laid out for the screen
  // it is shown on; without a screen the fake keeps its own value.
  if (const QScreen* s = QGuiApplication::primaryScreen()) f.fakes.screen.value = s->size();
  seedCodes(f);
  testsupport::onNextModal([folder](QDialog* w) {
    auto* groups = w->findChild<platform::gui::DataGrid*>(QStringLiteral("groupsGrid"));
    // Row 3 is chosen before the hold so that the window shown, and saved, is on group 004.
    groups->setCurrentIndex(groups->model()->index(3, 0));  // group 004
    testsupport::holdAndSave(*w, QDir(folder).filePath(QStringLiteral("codes-004.png")), QStringLiteral("codes 004 shown"));
    // Accepting ends the modal browser once the picture is saved.
    w->accept();
  });
  economics::BROWCODIGAS(f.s(), 2022, nullptr);
}
