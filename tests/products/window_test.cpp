// The operators-and-products window driven through its widgets: an applicator, a catalogue
// product and a lot entered through the dialogs, found in the panels and the tables; the
// panels by type, the shared type-ahead text and the six-product stop box.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "data/tables.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/hotkeys.h"
#include "products/browoper.h"
#include "products/dialogs.h"
#include "products/operator_logic.h"
#include "products/window_logic.h"
#include "products_testing.h"
#include "support/dialogs.h"
#include "ui/tget.h"

using namespace productstest;
using namespace testsupport::dialogs;
using platform::gui::DataGrid;

namespace {

// Clears the field, types the keys and leaves with Tab, so the field's own check runs on the new
// text.
void retype(QDialog* dlg, const char* field, const QString& keys) {
  auto* g = dlg->findChild<ui::TGet*>(QString::fromLatin1(field));
  ASSERT_NE(g, nullptr) << field;
  g->setFocus(Qt::TabFocusReason);
  g->selectAll();
  QTest::keyClick(g, Qt::Key_Delete);
  QTest::keyClicks(g, keys);
  QTest::keyClick(g, Qt::Key_Tab);
}

DataGrid* grid(QWidget& w, const char* name) { return w.findChild<DataGrid*>(QString::fromLatin1(name)); }
bool shown(QWidget& w, const char* name) { return w.findChild<QWidget*>(QString::fromLatin1(name))->isVisible(); }

}  // namespace

TEST(OperatorsWindow, ApplicatorProductAndLotThroughTheDialogs) {
  Shop s;
  s.fakes.clock.current = QDateTime(QDate(2026, 6, 14), QTime(9, 30));
  // The window is opened for 2026, the same year as the fake clock.
  products::OperatorsWindow w(s.s(), 2026, 2026);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // No operator: only operators and catalogue.
  EXPECT_FALSE(shown(w, "panelLots"));
  EXPECT_FALSE(shown(w, "panelOrders"));
  EXPECT_TRUE(shown(w, "panelCatalogue"));
  EXPECT_EQ(w.findChild<QLabel*>("typeLabel")->text(), QStringLiteral("(Vendedor/Distribuidor)"));

  onNextDialog([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Alta de nuevo Operador"));
    // Choosing the second type makes the operator an applicator, so the type label and the lot and
    // application panels change after the save.
    d->findChild<QRadioButton*>("Tipo2")->setChecked(true);
    // A two-character code is refused as too short, and the Aceptar below leaves the dialog open
    // until the code is typed again.
    type(d, "Codigo", "12");  // refused: short
    type(d, "Nombre", "TRATAMIENTOS DEL ALJARAFE SL");
    // Typed in lowercase, the tax number is stored in uppercase.
    type(d, "Nif", "b41000002");
    accept(d);
    EXPECT_TRUE(d->isVisible());
    retype(d, "Codigo", "201");
    accept(d, AfterAccept::MustClose);
  }, isA<products::OperatorsWindow>);
  click(w, "btnOperatorNew", MustBe::Anything);
  EXPECT_EQ(s.fakes.prompter.shown.at(0).text, products::kCodeShort);
  EXPECT_EQ(s.column("OPERADOR", "Codigo"), QStringList{"201"});
  EXPECT_EQ(s.column("OPERADOR", "Nif"), QStringList{"B41000002"});
  EXPECT_EQ(s.column("OPERADOR", "NOrden"), QStringList{"20260000"});
  EXPECT_TRUE(shown(w, "panelLots"));
  EXPECT_TRUE(shown(w, "panelApplications"));
  EXPECT_EQ(w.findChild<QLabel*>("typeLabel")->text(), QStringLiteral("(Aplicador Profesional)"));
  EXPECT_TRUE(w.windowTitle().startsWith("Productos fitosanitarios y Adquisición-Aplicación"));

  onNextDialog([](QDialog* d) {
    type(d, "Codigo", "F1");
    type(d, "Concepto", "AZUFRE MOJABLE");
    type(d, "NRegistro", "25123");
    type(d, "LitrosCal", "1000");
    type(d, "CMXHL", "0,5");
    // CMXH is computed rather than typed; from 0,5 and 1000 it is stored as 5.0.
    EXPECT_FALSE(d->findChild<ui::TGet*>("CMXH")->isEnabled());
    type(d, "Precio", "12.5");
    accept(d, AfterAccept::MustClose);
  }, isA<products::OperatorsWindow>);
  click(w, "btnProductNew", MustBe::Anything);
  EXPECT_EQ(s.column("PRODUFI", "Concepto"), QStringList{"AZUFRE MOJABLE"});
  EXPECT_EQ(grid(w, "catalogueGrid")->model()->rowCount(), 1);
  EXPECT_DOUBLE_EQ(s.c("PRODUFI").num("CMXH"), 5.0);

  onNextDialog([](QDialog* d) {
    type(d, "Lote", "L-2026-07");
    type(d, "Cantidad", "100");
    type(d, "PorIVA", "21");
    // No price is typed for the lot. The total of 1512.50 matches 100 x 12.5 = 1250 plus 21% VAT
    // of 262.50.
    accept(d, AfterAccept::MustClose);
  }, isA<products::OperatorsWindow>);
  click(w, "btnLotNew", MustBe::Anything);
  EXPECT_EQ(s.column("ADQUISI", "Lote"), QStringList{"L-2026-07"});
  EXPECT_EQ(grid(w, "lotsGrid")->model()->rowCount(), 1);
  Cursor& lot = s.c("ADQUISI");
  EXPECT_DOUBLE_EQ(lot.num("ImpTotal"), 1512.50);
  EXPECT_EQ(lot.trimmed("NifOper"), QStringLiteral("B41000002"));

  // The shared type-ahead text: a and z in the catalogue, then u in the lots.
  grid(w, "catalogueGrid")->setFocus();
  // The type-ahead text is shared by the window, so letters typed in one grid and then another add
  // up to "AZU".
  QTest::keyClicks(grid(w, "catalogueGrid"), "az");
  grid(w, "lotsGrid")->setFocus();
  QTest::keyClick(grid(w, "lotsGrid"), Qt::Key_U);
  EXPECT_EQ(w.filterText(), QStringLiteral("AZU"));
  // AZU still matches the lot of AZUFRE MOJABLE; adding X matches nothing, and Delete brings the
  // lot back.
  EXPECT_EQ(grid(w, "lotsGrid")->model()->rowCount(), 1);
  QTest::keyClick(grid(w, "lotsGrid"), Qt::Key_X);
  EXPECT_EQ(grid(w, "lotsGrid")->model()->rowCount(), 0);
  QTest::keyClick(grid(w, "lotsGrid"), Qt::Key_Delete);
  EXPECT_EQ(grid(w, "lotsGrid")->model()->rowCount(), 1);
  w.accept();
}

TEST(OperatorsWindow, ContractDataShowsTheOperatorAndStoresTheSlots) {
  Shop s;
  const uint32_t app = s.op("201", "TRATAMIENTOS DEL SUR", "B41000002", "2");
  // The extra row makes a write to the wrong operator visible: it is checked to stay empty below.
  s.add("OPERADOR", Row());  // another row, so that the write must land on the positioned one
  s.c("OPERADOR").go(app);
  s.c("OPERADOR").put(tables::OPERADOR::RopoOper, "ROPO-123");

  onNextDialog([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Datos adicionales empresa o aplicador profesional"));
    // Empty representative and first applicator show the operator's own data.
    EXPECT_EQ(d->findChild<ui::TGet*>("NombreRe")->text().trimmed(), QStringLiteral("TRATAMIENTOS DEL SUR"));
    EXPECT_EQ(d->findChild<ui::TGet*>("CarApli1")->text().trimmed(), QStringLiteral("ROPO-123"));
    type(d, "NomApli2", "LUIS PEREZ");
    // Typed in lowercase, the NIF is stored in uppercase.
    type(d, "NifApli2", "x1234567l");
    d->findChild<QRadioButton*>("Aplica2")->setChecked(true);
    d->findChild<QRadioButton*>("Maquina3")->setChecked(true);
    d->findChild<QComboBox*>("TipApli2")->setCurrentText(QStringLiteral("Fumigador"));
    type(d, "DesEqui3", "ATOMIZADOR 2000");
    type(d, "Cuba3", "2000");
    accept(d, AfterAccept::MustClose);
  }, isA<products::OperatorsWindow>);
  ASSERT_TRUE(products::DATOSADICIONALESCONTRATO(s.s(), nullptr));

  using Op = tables::OPERADOR;
  Cursor& op = s.c("OPERADOR");
  op.go(app);
  EXPECT_EQ(op.trimmed(Op::NombreRe), QStringLiteral("TRATAMIENTOS DEL SUR"));
  EXPECT_EQ(op.trimmed(Op::NifRe), QStringLiteral("B41000002"));
  EXPECT_EQ(op.trimmed(Op::NomApli1), QStringLiteral("TRATAMIENTOS DEL SUR"));
  EXPECT_EQ(op.trimmed(Op::NomApli2), QStringLiteral("LUIS PEREZ"));
  EXPECT_EQ(op.trimmed(Op::NifApli2), QStringLiteral("X1234567L"));
  // Text fields are stored padded to the field's width.
  EXPECT_EQ(op.get(Op::TipApli2), QStringLiteral("Fumigador").leftJustified(Op::TipApli2.width));
  // The chosen radio buttons are stored as their numbers: Aplica2 gives 2 and Maquina3 gives 3.
  EXPECT_EQ(op.get(Op::Aplica), 2);
  EXPECT_EQ(op.get(Op::Maquina), 3);
  EXPECT_EQ(op.trimmed(Op::DesEqui3), QStringLiteral("ATOMIZADOR 2000"));
  EXPECT_EQ(op.get(Op::Cuba3), 2000);
  // The other operator's row stays empty.
  op.go(app + 1);
  EXPECT_TRUE(op.trimmed(Op::NombreRe).isEmpty());

  // Cancel writes nothing.
  op.go(app);
  onNextDialog([](QDialog* d) {
    retype(d, "NomApli2", "OTRO");
    d->reject();
  }, isA<products::OperatorsWindow>);
  EXPECT_FALSE(products::DATOSADICIONALESCONTRATO(s.s(), nullptr));
  EXPECT_EQ(s.c("OPERADOR").trimmed(Op::NomApli2), QStringLiteral("LUIS PEREZ"));
}

TEST(OperatorsWindow, DataWipeKeyOffWhileOpenAndPrinterSetUpWithoutPrinter) {
  Shop s;
  // The counter goes up by one while the window is open and returns to this value once the window
  // is destroyed.
  const int before = platform::gui::HotKeys::wipeSuspensions();
  {
    products::OperatorsWindow w(s.s(), 2026, 2026);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(platform::gui::HotKeys::wipeSuspensions(), before + 1);
    // F12 keeps its calculator and Shift+F12 its calendar: the window binds no other meaning.
    EXPECT_EQ(platform::gui::HotKeys::actionFor(Qt::Key_F12, Qt::NoModifier), platform::gui::HotKeys::Action::DeskCalculator);
    EXPECT_EQ(platform::gui::HotKeys::actionFor(Qt::Key_F12, Qt::ShiftModifier), platform::gui::HotKeys::Action::Calendar);
    // The fakes' print output keeps no printer: the set-up says it is not available.
    QTest::mouseClick(w.findChild<QToolButton*>("btnPrinter"), Qt::LeftButton);
    EXPECT_EQ(s.fakes.prompter.lastText(), QStringLiteral("Opción no disponible todavía."));
    w.accept();
  }
  EXPECT_EQ(platform::gui::HotKeys::wipeSuspensions(), before);
}
