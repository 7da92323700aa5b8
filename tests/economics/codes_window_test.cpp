// The codes window driven through its widgets: a new group, a concept in it and a supplier,
// the refusals of the fixed groups and supplier, and the machinery pane that follows group 004.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <functional>

#include "economics/economics.h"
#include "holdings/holdings_testing.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/hotkeys.h"
#include "platform/gui/screen_fit.h"
#include "support/child.h"
#include "support/dialogs.h"
#include "support/laptop_screen.h"
#include "ui/tget.h"

using namespace holdingstest;
using namespace testsupport::dialogs;
using Kind = testsupport::Shown::Kind;
using platform::gui::DataGrid;

namespace {

QPushButton* button(QDialog* dlg, const char* name) {
  auto* b = dlg->findChild<QPushButton*>(QString::fromLatin1(name));
  EXPECT_NE(b, nullptr) << name;
  return b;
}

// Opens `name`'s dialog from the window and lets `fill` work in it.
void inDialog(QDialog* window, const char* name, std::function<void(QDialog*)> fill) {
  onNextDialog(std::move(fill), window);
  click(window, name, MustBe::Anything);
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
      type(d, "Codigo", QStringLiteral("05"), Typing::Replace);
      EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("El código debe tener tres dígitos"));
      type(d, "Codigo", QStringLiteral("003"), Typing::Replace);
      EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("Ese código ya existe. Introduzca otro."));
      type(d, "Codigo", QStringLiteral("005"), Typing::Replace);
      type(d, "NomCodigo", QStringLiteral("Semillas"), Typing::Replace);
      click(d, "btnAccept", MustBe::Anything);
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
      type(d, "Concepto", QStringLiteral("Semilla de trigo"), Typing::Replace);
      click(d, "btnAccept", MustBe::Anything);
    });
    EXPECT_EQ(rows(w, "conceptsGrid"), 1);
    EXPECT_TRUE(button(w, "btnConceptEdit")->isEnabled());

    // A supplier: "000" is taken, "P01" is saved with its usual group.
    inDialog(w, "btnSupplierNew", [&](QDialog* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Alta de nuevo proveedor"));
      type(d, "Codigo", QStringLiteral("000"), Typing::Replace);
      EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("Ese código ya existe. Introduzca otro."));
      type(d, "Codigo", QStringLiteral("p01"), Typing::Replace);
      type(d, "Nombre", QStringLiteral("Semillas Batlle"), Typing::Replace);
      auto* group = d->findChild<QComboBox*>(QStringLiteral("Grupo"));
      group->setCurrentIndex(group->findText(QStringLiteral("005 - Semillas")));
      click(d, "btnAccept", MustBe::Anything);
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
    click(w, "btnGroupDelete", MustBe::Anything);
    EXPECT_EQ(f.fakes.prompter.lastText(),
              QStringLiteral(" Los grupos de Gastos/Ingresos 001, 002, 003 y 004 no se pueden eliminar "));
    EXPECT_EQ(rows(w, "groupsGrid"), 5);

    // Group 004 shows the machinery pane; a machine without entries shows no total.
    toGroup(w, "004");
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("machineryPane"))->isVisibleTo(w));
    EXPECT_FALSE(w->findChild<QWidget*>(QStringLiteral("btnRegister"))->isVisibleTo(w));
    EXPECT_FALSE(button(w, "btnLogNew")->isEnabled());  // no machines yet
    inDialog(w, "btnConceptNew", [](QDialog* d) {
      type(d, "Concepto", QStringLiteral("Tractor"), Typing::Replace);
      click(d, "btnAccept", MustBe::Anything);
    });
    EXPECT_TRUE(button(w, "btnLogNew")->isEnabled());
    EXPECT_FALSE(button(w, "btnLogEdit")->isEnabled());
    EXPECT_FALSE(w->findChild<QLabel*>(QStringLiteral("totalLabel"))->isVisibleTo(w));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("machineLabel"))->text(), QStringLiteral("1 - Tractor"));
    inDialog(w, "btnLogNew", [](QDialog* d) {
      type(d, "Concepto", QStringLiteral("Cambio de aceite"), Typing::Replace);
      type(d, "Importe", QStringLiteral("120,5"), Typing::Replace);
      click(d, "btnAccept", MustBe::Anything);
    });
    EXPECT_TRUE(button(w, "btnLogEdit")->isEnabled());
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("totalLabel"))->text(), QStringLiteral("   120,50"));
    toGroup(w, "003");
    EXPECT_FALSE(w->findChild<QWidget*>(QStringLiteral("machineryPane"))->isVisibleTo(w));

    // The supplier order by code is stored; the fixed supplier cannot be deleted.
    QTest::mouseClick(w->findChild<QRadioButton*>(QStringLiteral("orderByCode")), Qt::LeftButton);
    click(w, "btnSupplierDelete", MustBe::Anything);
    EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral(" El proveedor 000 no se puede eliminar "));
    click(w, "btnSupplierExit", MustBe::Anything);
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

// On a laptop's screen the window opens with every caption whole, the machinery pane's too: a
// button or label narrower than its text cuts the caption off.
// The machinery group shows its pane within the screen too, with a machine of a long name and
// its total, and the window needs no scrolling sideways for it.
AGRO_LAPTOP_TEST(CodesWindow, CaptionsShowWholeAtFirstOpeningOnALaptop) {
  Farm f;
  f.fakes.screen.value = {testsupport::laptop::kWidth, testsupport::laptop::kHeight};
  f.add("CONCEPTO", Row().set("NExplota", "   1").set("NCodigo", "004").set("NConcepto", "  1")
                        .set("Concepto", "Atomizador arrastrado 2000 l con barra"));
  f.add("ALMACEN", Row().set("NExplota", "   1").set("NCodigo", "004").set("NConcepto", "  1")
                       .set("Fecha", Date::fromYmd(2022, 3, 14)).set("Concepto", "Cambio de neumáticos traseros")
                       .set("Importe", 123456.78));
  QStringList cut;
  const auto check = [&cut](QDialog* w) {
    for (QWidget* c : w->findChildren<QWidget*>()) {
      auto* label = qobject_cast<QLabel*>(c);
      const bool caption = qobject_cast<QAbstractButton*>(c) || (label && !label->text().isEmpty() && !label->wordWrap());
      if (caption && c->isVisible() && c->width() < c->sizeHint().width())
        cut << QStringLiteral("%1: %2 de ancho, su texto pide %3").arg(c->objectName()).arg(c->width()).arg(c->sizeHint().width());
    }
  };
  onNextDialog([&](QDialog* w) {
    QTest::qWait(300);  // the screen fit has settled
    check(w);
    toGroup(w, "004");
    QTest::qWait(50);
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("machineryPane"))->isVisible());
    QTest::qWait(300);
    check(w);
    if (w->findChild<QScrollArea*>()) cut << QStringLiteral("la ventana necesita desplazarse con el grupo 004");
    if (w->frameGeometry().width() > testsupport::laptop::kWidth || w->minimumSizeHint().width() > testsupport::laptop::kWidth)
      cut << QStringLiteral("la ventana pide %1 de ancho con el grupo 004").arg(w->minimumSizeHint().width());
    w->accept();
  });
  economics::BROWCODIGAS(f.s(), 2022, nullptr);
  return cut;
}
