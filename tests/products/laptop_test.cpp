// Every window and dialog of the operators-and-products window on a 1366x768 laptop: within the
// screen, and their buttons within reach (the lot dialog was taller than such a screen).
#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTest>
#include <functional>

#include "platform/gui/data_grid.h"

#include "platform/gui/screen_fit.h"
#include "products/browoper.h"
#include "products/dialogs.h"
#include "products_testing.h"
#include "support/child.h"
#include "support/dialogs.h"
#include "support/laptop_screen.h"

using namespace productstest;
namespace laptop = testsupport::laptop;

namespace {

AGRO_LAPTOP_TEST(Laptop, OperatorsWindowAndItsDialogsFitTheScreen) {
  Shop shop;
  shop.op("201", "TRATAMIENTOS DEL SUR", "B41000002", "2");
  shop.product("P1", "AZUFRE", "11111");
  shop.lot("B41000002", "AZUFRE", "L1", 10, 0);
  QStringList bad;
  {
    products::OperatorsWindow w(shop.s(), 2026, 2026);
    bad << laptop::misfitsOfWindow(w);
  }
  for (const char* table : {"OPERADOR", "PRODUFI", "ADQUISI"}) shop.c(table).goTop();
  data::Store& s = shop.s();
  const std::function<void()> opens[] = {
      [&s] { products::OPERADORES(s, 2026, QStringLiteral("Alta de nuevo Operador"), true, nullptr); },
      [&s] { products::DATOSADICIONALESCONTRATO(s, nullptr); },
      [&s] { products::PRODUFI(s, QStringLiteral("Ver/Modificar producto fitosanitario"), false, nullptr); },
      [&s] { products::ADQUISI(s, QStringLiteral("Alta de nuevo apunte de Adquisición "), true, 2026, nullptr); },
      [&s] { products::ADQUISI(s, QStringLiteral("Ver/Modificar apunte de Adquisición "), false, 2026, nullptr); },
      [&s] { products::LISTADOCUMENTOS(s, nullptr); },
  };
  for (const auto& open : opens) bad << laptop::misfitsOfDialog(open);
  return bad;
}

// The hub shows and hides its panels by the operator's type while it is on screen: moving from
// one operator to another, it keeps within the screen and every button in reach.
AGRO_LAPTOP_TEST(Laptop, OperatorsWindowKeepsFittingAsPanelsShowAndHide) {
  Shop shop;
  shop.fakes.screen.value = {laptop::kWidth, laptop::kHeight};
  shop.op("101", "ASESORES AGRICOLAS DEL GUADALQUIVIR", "B41000001", "1");
  shop.op("201", "TRATAMIENTOS FITOSANITARIOS DEL SUR", "B41000002", "2");
  shop.op("301", "DISTRIBUCIONES AGRARIAS ANDALUZAS", "B41000003", "3");
  shop.product("P1", "AZUFRE MOJABLE", "11111");
  shop.lot("B41000002", "AZUFRE MOJABLE", "L1", 10, 0);
  shop.lot("B41000003", "AZUFRE MOJABLE", "L2", 10, 0);
  shop.add("EXPLOTA", data::Row().set("NExplota", "   7").set("Nombre", "CORTIJO DE LA VEGA ALTA DEL GUADALQUIVIR"));
  shop.add("PATRON", data::Row().set("Nombre", "TRATAMIENTO DE INVIERNO EN OLIVAR CON COBRE"));
  QStringList bad;
  products::OperatorsWindow w(shop.s(), 2026, 2026);
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) return {QStringLiteral("el centro de operadores no se mostró")};
  auto* ops = w.findChild<platform::gui::DataGrid*>(QStringLiteral("operatorsGrid"));
  // From the adviser to the applicator, the distributor, and back: each change of panels.
  for (int row : {0, 1, 2, 0, 2, 1}) {
    QTest::mouseClick(ops->viewport(), Qt::LeftButton, Qt::NoModifier, ops->visualRect(ops->model()->index(row, 3)).center());
    QTest::qWait(20);
    for (const QString& m : laptop::misfits(w)) bad << QStringLiteral("operador %1: ").arg(row) + m;
  }
  w.close();
  return bad;
}

// A new user adds an operator of each type into the open hub (as the operator dialog leaves
// it): the panels of that type show, and the window with the guides, pest-management and
// template buttons stays within the screen.
AGRO_LAPTOP_TEST(Laptop, OperatorsWindowFitsAfterAddingEachOperatorType) {
  QStringList bad;
  const std::pair<const char*, const char*> types[] = {{"1", "asesor"}, {"2", "aplicador"}, {"3", "distribuidor"}};
  for (const auto& [type, name] : types) {
    Shop shop;
    shop.fakes.screen.value = {laptop::kWidth, laptop::kHeight};
    shop.product("P1", "AZUFRE MOJABLE", "11111");
    shop.add("EXPLOTA", data::Row().set("NExplota", "   7").set("Nombre", "CORTIJO DE LA VEGA ALTA DEL GUADALQUIVIR"));
    // The template's label, beside the guides and pest-management buttons, at its longest.
    shop.add("PATRON", data::Row().set("Nombre", QStringLiteral("TRATAMIENTO DE INVIERNO EN OLIVAR CON OXICLORURO DE COBRE Y MANCOZEB MOJABLE").leftJustified(80, u'W')));
    products::OperatorsWindow w(shop.s(), 2026, 2026);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return {QStringLiteral("el centro de operadores no se mostró")};
    const QString typeButton = QStringLiteral("Tipo") + QString::fromLatin1(type);
    testsupport::dialogs::onNextDialog([typeButton](QDialog* d) {
      d->findChild<QRadioButton*>(typeButton)->setChecked(true);
      testsupport::dialogs::type(d, "Codigo", typeButton.right(1) + QStringLiteral("01"));
      testsupport::dialogs::type(d, "Nombre", "ASESORES AGRICOLAS Y TECNICOS DEL GUADALQUIVIR SL");
      testsupport::dialogs::type(d, "Nif", "B41000001");
      testsupport::dialogs::type(d, "Domicilio", "AVENIDA DE LA CRUZ DEL CAMPO 112, BLOQUE 3, ESCALERA B");
      testsupport::dialogs::accept(d, testsupport::dialogs::AfterAccept::MustClose);
    }, testsupport::dialogs::isA<products::OperatorsWindow>);
    testsupport::dialogs::click(w, "btnOperatorNew", testsupport::dialogs::MustBe::Anything);
    if (shop.column("OPERADOR", "Codigo").size() != 1) bad << QStringLiteral("%1: no se añadió").arg(QString::fromLatin1(name));
    QTest::qWait(50);
    for (const QString& m : laptop::misfits(w)) bad << QString::fromLatin1(name) + QStringLiteral(": ") + m;
    w.close();
  }
  return bad;
}

}  // namespace
