// The operators hub on the screen it runs on, with each operator type in turn, for looking at:
// run under a real display with AGRO_SCREENSHOTS set (skipped without it). Each type stays on
// screen for AGRO_HOLD_MS milliseconds after a line on the error output names it, so that the
// whole screen can be taken from outside; the window is also saved there as hub-<type>.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QRadioButton>
#include <QTest>

#include "data/tables.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/screen_fit.h"
#include "products/browoper.h"
#include "products_testing.h"
#include "support/dialogs.h"
#include "support/screenshots.h"

using namespace productstest;

TEST(HubScreenshots, EachOperatorType) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  testsupport::useResourceLibrary();
  platform::gui::ScreenFit fit;
  Shop shop;
  if (const QScreen* s = QGuiApplication::primaryScreen()) shop.fakes.screen.value = s->size();
  shop.op("101", "ASESORES AGRICOLAS DEL GUADALQUIVIR", "B41000001", "1");
  shop.op("201", "TRATAMIENTOS FITOSANITARIOS DEL SUR", "B41000002", "2");
  shop.op("301", "DISTRIBUCIONES AGRARIAS ANDALUZAS", "B41000003", "3");
  shop.product("P1", "AZUFRE MOJABLE", "11111", "III");
  shop.product("P2", "OXICLORURO CU", "22222", "II ");
  shop.lot("B41000002", "AZUFRE MOJABLE", "L1", 10, 2);
  shop.lot("B41000003", "OXICLORURO CU", "L2", 10, 9.5);
  shop.add("EXPLOTA", data::Row().set("NExplota", "   7").set("Nombre", "CORTIJO DE LA VEGA ALTA"));
  shop.add("PATRON", data::Row().set("Nombre", "INVIERNO OLIVAR COBRE"));
  products::OperatorsWindow w(shop.s(), 2026, 2026);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto* ops = w.findChild<platform::gui::DataGrid*>(QStringLiteral("operatorsGrid"));
  const std::pair<int, const char*> types[] = {{0, "adviser"}, {1, "applicator"}, {2, "distributor"}};
  for (const auto& [row, name] : types) {
    QTest::mouseClick(ops->viewport(), Qt::LeftButton, Qt::NoModifier, ops->visualRect(ops->model()->index(row, 3)).center());
    testsupport::holdAndSave(w, QDir(folder).filePath(QStringLiteral("hub-%1.png").arg(QLatin1String(name))),
                             QStringLiteral("hub %1 shown").arg(QLatin1String(name)));
  }
  w.accept();
}

// The hub opened on empty tables, then given its rows: the columns fitted while the grids were
// empty take what the rows need (hub-after-empty.png, held as above).
TEST(HubScreenshots, RowsAddedToEmptyGrids) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  testsupport::useResourceLibrary();
  platform::gui::ScreenFit fit;
  Shop shop;
  if (const QScreen* s = QGuiApplication::primaryScreen()) shop.fakes.screen.value = s->size();
  products::OperatorsWindow w(shop.s(), 2026, 2026);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::qWait(300);
  shop.op("201", "TRATAMIENTOS FITOSANITARIOS DEL SUR", "B41000002", "2");
  shop.product("P1", "AZUFRE MOJABLE", "11111", "III");
  shop.product("P2", "OXICLORURO DE COBRE 50", "22222", "II ");
  shop.lot("B41000002", "AZUFRE MOJABLE", "L1", 10, 2);
  shop.c("OPERADOR").goTop();
  for (auto* g : w.findChildren<platform::gui::DataGrid*>()) g->refresh();
  w.ACTUALIZAOPER();
  testsupport::holdAndSave(w, QDir(folder).filePath(QStringLiteral("hub-after-empty.png")), QStringLiteral("hub after empty shown"));
  w.accept();
}

// Two products chosen with Ctrl+click in the catalogue, one of them coloured by its toxicity and
// near its expiry, with the toxicity colouring whole rows (hub-two-chosen.png, held as above).
TEST(HubScreenshots, TwoChosenProducts) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  testsupport::useResourceLibrary();
  platform::gui::ScreenFit fit;
  Shop shop;
  if (const QScreen* s = QGuiApplication::primaryScreen()) shop.fakes.screen.value = s->size();
  shop.op("101", "ASESORES AGRICOLAS DEL GUADALQUIVIR", "B41000001", "1");
  shop.product("P1", "AZUFRE MOJABLE", "11111", "III");
  shop.product("P2", "OXICLORURO CU", "22222", "II ");
  shop.product("P3", "GLIFOSATO 36", "33333", "Ia ");
  shop.product("P4", "MANCOZEB 80", "44444", "IV ");
  products::OperatorsWindow w(shop.s(), 2026, 2026);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.findChild<QAbstractButton*>(QStringLiteral("checkToxi"))->click();
  auto* cat = w.findChild<platform::gui::DataGrid*>(QStringLiteral("catalogueGrid"));
  for (int row : {0, 2})
    QTest::mouseClick(cat->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      cat->visualRect(cat->model()->index(row, 3)).center());
  w.findChild<platform::gui::DataGrid*>(QStringLiteral("operatorsGrid"))->setFocus();
  testsupport::holdAndSave(w, QDir(folder).filePath(QStringLiteral("hub-two-chosen.png")), QStringLiteral("hub two chosen shown"));
  w.accept();
}

// A new user's first operator, an adviser, added into the open hub (hub-adviser-added.png, held
// as above).
TEST(HubScreenshots, AdviserAdded) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  testsupport::useResourceLibrary();
  platform::gui::ScreenFit fit;
  Shop shop;
  if (const QScreen* s = QGuiApplication::primaryScreen()) shop.fakes.screen.value = s->size();
  shop.product("P1", "AZUFRE MOJABLE", "11111", "III");
  shop.add("EXPLOTA", data::Row().set("NExplota", "   7").set("Nombre", "CORTIJO DE LA VEGA ALTA DEL GUADALQUIVIR"));
  products::OperatorsWindow w(shop.s(), 2026, 2026);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::qWait(300);
  testsupport::dialogs::onNextDialog([](QDialog* d) {
    d->findChild<QRadioButton*>(QStringLiteral("Tipo1"))->setChecked(true);
    testsupport::dialogs::type(d, "Codigo", "101");
    testsupport::dialogs::type(d, "Nombre", "ASESORES AGRICOLAS Y TECNICOS DEL GUADALQUIVIR SL");
    testsupport::dialogs::type(d, "Nif", "B41000001");
    testsupport::dialogs::accept(d, testsupport::dialogs::AfterAccept::MustClose);
  }, testsupport::dialogs::isA<products::OperatorsWindow>);
  testsupport::dialogs::click(w, "btnOperatorNew", testsupport::dialogs::MustBe::Anything);
  QTest::qWait(500);  // the size printed is the one the window settles at
  testsupport::holdAndSave(w, QDir(folder).filePath(QStringLiteral("hub-adviser-added.png")),
                           QStringLiteral("hub adviser added shown %1x%2").arg(w.frameGeometry().width()).arg(w.frameGeometry().height()));
  w.accept();
}
