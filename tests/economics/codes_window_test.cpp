// The codes window driven through its widgets: a new group, a concept in it and a supplier,
// the refusals of the fixed groups and supplier, and the machinery pane that follows group 004.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "economics/economics.h"
#include "holdings/holdings_testing.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/hotkeys.h"
#include "ui/tget.h"

using namespace holdingstest;
using Kind = testsupport::Shown::Kind;
using platform::gui::DataGrid;

namespace {

void onNextDialog(std::function<void(QDialog*)> fill, QDialog* over = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, fill, over] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible() || dlg == over) return;
    timer->stop();
    timer->deleteLater();
    fill(dlg);
  });
  timer->start();
}

void type(QDialog* dlg, const char* field, const QString& keys) {
  auto* g = dlg->findChild<ui::TGet*>(QString::fromLatin1(field));
  ASSERT_NE(g, nullptr) << field;
  dlg->activateWindow();
  g->setFocus(Qt::TabFocusReason);
  g->selectAll();
  QTest::keyClicks(g, keys);
  QTest::keyClick(g, Qt::Key_Tab);
}

QPushButton* button(QDialog* dlg, const char* name) {
  auto* b = dlg->findChild<QPushButton*>(QString::fromLatin1(name));
  EXPECT_NE(b, nullptr) << name;
  return b;
}

void click(QDialog* dlg, const char* name) { QTest::mouseClick(button(dlg, name), Qt::LeftButton); }

// Opens `name`'s dialog from the window and lets `fill` work in it.
void inDialog(QDialog* window, const char* name, std::function<void(QDialog*)> fill) {
  onNextDialog(std::move(fill), window);
  click(window, name);
}

// Moves the groups grid to the group with that code.
void toGroup(QDialog* w, const char* code) {
  auto* grid = w->findChild<DataGrid*>(QStringLiteral("groupsGrid"));
  for (int row = 0; row < grid->model()->rowCount(); ++row)
    if (grid->model()->index(row, 0).data().toString().trimmed() == QLatin1String(code)) {
      grid->setCurrentIndex(grid->model()->index(row, 0));
      return;
    }
  ADD_FAILURE() << "no group " << code;
}

int rows(QDialog* w, const char* grid) { return w->findChild<DataGrid*>(QString::fromLatin1(grid))->model()->rowCount(); }

}  // namespace

TEST(CodesWindow, AGroupAConceptAndASupplierAddedAndTheFixedCodesRefused) {
  Farm f;
  f.fakes.prompter.answers = {true, true, true, true};  // the delete questions, should they come first
  int wipeSuspended = 0;
  onNextDialog([&](QDialog* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Mantenimiento de datos de Grupos de gastos/ingresos, Conceptos "
                                               "asociados, Proveedores y Maquinaria"));
    wipeSuspended = platform::gui::HotKeys::wipeSuspensions();
    EXPECT_EQ(rows(w, "groupsGrid"), 4);
    // Captions cut to their first letters ("S", "Ex") tell the user nothing: each says its action.
    for (const auto& [button, caption] : {std::pair{"btnGroupExit", "       Salir"}, std::pair{"btnConceptExit", "       Salir"},
                                          std::pair{"btnGroupExport", "     Exportar"}})
      EXPECT_EQ(w->findChild<QPushButton*>(QString::fromLatin1(button))->text(), QString::fromLatin1(caption)) << button;
    // Group 001 opened first: its register button shows, the machinery pane does not.
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("btnRegister"))->isVisibleTo(w));
    EXPECT_FALSE(w->findChild<QWidget*>(QStringLiteral("machineryPane"))->isVisibleTo(w));

    // A new group: a short code and a code in use are refused, then "005" is saved.
    inDialog(w, "btnGroupNew", [&](QDialog* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Alta de nuevo Grupo de Gastos/Ingresos"));
      type(d, "Codigo", QStringLiteral("05"));
      EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("El código debe tener tres dígitos"));
      type(d, "Codigo", QStringLiteral("003"));
      EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("Ese código ya existe. Introduzca otro."));
      type(d, "Codigo", QStringLiteral("005"));
      type(d, "NomCodigo", QStringLiteral("Semillas"));
      click(d, "btnAccept");
      EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(rows(w, "groupsGrid"), 5);
    EXPECT_EQ(f.c("CODIGOS").text("Codigo"), QStringLiteral("005"));
    // The new group has no concepts: only "Nuevo" of its pane works.
    EXPECT_EQ(rows(w, "conceptsGrid"), 0);
    EXPECT_FALSE(button(w, "btnConceptEdit")->isEnabled());
    EXPECT_TRUE(button(w, "btnConceptNew")->isEnabled());

    inDialog(w, "btnConceptNew", [](QDialog* d) {
      EXPECT_EQ(d->objectName(), QStringLiteral("CONCEPTO"));  // the plain template
      type(d, "Concepto", QStringLiteral("Semilla de trigo"));
      click(d, "btnAccept");
    });
    EXPECT_EQ(rows(w, "conceptsGrid"), 1);
    EXPECT_TRUE(button(w, "btnConceptEdit")->isEnabled());

    // A supplier: "000" is taken, "P01" is saved with its usual group.
    inDialog(w, "btnSupplierNew", [&](QDialog* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Alta de nuevo proveedor"));
      type(d, "Codigo", QStringLiteral("000"));
      EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("Ese código ya existe. Introduzca otro."));
      type(d, "Codigo", QStringLiteral("p01"));
      type(d, "Nombre", QStringLiteral("Semillas Batlle"));
      auto* group = d->findChild<QComboBox*>(QStringLiteral("Grupo"));
      group->setCurrentIndex(group->findText(QStringLiteral("005 - Semillas")));
      click(d, "btnAccept");
    });
    EXPECT_EQ(rows(w, "suppliersGrid"), 2);

    // The fixed group: the stop box, then both fields read-only.
    toGroup(w, "002");
    inDialog(w, "btnGroupEdit", [&](QDialog* d) {
      EXPECT_EQ(f.fakes.prompter.lastText(),
                QStringLiteral(" Los grupos de Gastos/Ingresos 001, 002, 003 y 004 no se pueden modificar "));
      EXPECT_TRUE(d->findChild<ui::TGet*>(QStringLiteral("Codigo"))->isReadOnly());
      EXPECT_TRUE(d->findChild<ui::TGet*>(QStringLiteral("NomCodigo"))->isReadOnly());
      d->reject();
    });
    // Nor can it be deleted.
    click(w, "btnGroupDelete");
    EXPECT_EQ(f.fakes.prompter.lastText(),
              QStringLiteral(" Los grupos de Gastos/Ingresos 001, 002, 003 y 004 no se pueden eliminar "));
    EXPECT_EQ(rows(w, "groupsGrid"), 5);

    // Group 004 shows the machinery pane; a machine without entries shows no total.
    toGroup(w, "004");
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("machineryPane"))->isVisibleTo(w));
    EXPECT_FALSE(w->findChild<QWidget*>(QStringLiteral("btnRegister"))->isVisibleTo(w));
    EXPECT_FALSE(button(w, "btnLogNew")->isEnabled());  // no machines yet
    inDialog(w, "btnConceptNew", [](QDialog* d) {
      type(d, "Concepto", QStringLiteral("Tractor"));
      click(d, "btnAccept");
    });
    EXPECT_TRUE(button(w, "btnLogNew")->isEnabled());
    EXPECT_FALSE(button(w, "btnLogEdit")->isEnabled());
    EXPECT_FALSE(w->findChild<QLabel*>(QStringLiteral("totalLabel"))->isVisibleTo(w));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("machineLabel"))->text(), QStringLiteral("1 - Tractor"));
    inDialog(w, "btnLogNew", [](QDialog* d) {
      type(d, "Concepto", QStringLiteral("Cambio de aceite"));
      type(d, "Importe", QStringLiteral("120,5"));
      click(d, "btnAccept");
    });
    EXPECT_TRUE(button(w, "btnLogEdit")->isEnabled());
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("totalLabel"))->text(), QStringLiteral("   120.50"));
    toGroup(w, "003");
    EXPECT_FALSE(w->findChild<QWidget*>(QStringLiteral("machineryPane"))->isVisibleTo(w));

    // The supplier order by code is stored; the fixed supplier cannot be deleted.
    QTest::mouseClick(w->findChild<QRadioButton*>(QStringLiteral("orderByCode")), Qt::LeftButton);
    click(w, "btnSupplierDelete");
    EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral(" El proveedor 000 no se puede eliminar "));
    click(w, "btnSupplierExit");
  });
  f.s().workspace().select("EXPLOTA");
  economics::BROWCODIGAS(f.s(), 2022, nullptr);
  EXPECT_GT(wipeSuspended, 0);
  EXPECT_EQ(platform::gui::HotKeys::wipeSuspensions(), 0);
  EXPECT_EQ(f.s().workspace().selected(), "EXPLOTA");
  EXPECT_EQ(f.c("FRECU2").num("ProveOrd"), 1);
  EXPECT_TRUE(f.column("CODIGOS", "Codigo").contains(QStringLiteral("005")));
  EXPECT_TRUE(f.column("CONCEPTO", "Concepto").contains(QStringLiteral("Semilla de trigo")));
  EXPECT_TRUE(f.column("PROVEEDO", "Codigo").contains(QStringLiteral("P01")));
  EXPECT_TRUE(f.column("PROVEEDO", "Grupo").contains(QStringLiteral("005")));
  EXPECT_EQ(f.numbers("ALMACEN", "Importe"), (std::vector<double>{120.5}));
  EXPECT_EQ(f.column("ALMACEN", "NConcepto"), (QStringList{QStringLiteral("1")}));
}
