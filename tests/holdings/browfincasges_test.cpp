// The holdings window of the register and products editions: the year step, the holding's
// surface kept as the sum of its plots, the type-ahead filter, which leaves with the window, and
// the SIGPAC viewer's buttons and surface totals of the active plot.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <memory>
#include <QToolButton>

#include "holdings/browfincas.h"
#include "holdings/browfincasges.h"
#include "holdings_testing.h"
#include "platform/gui/data_grid.h"
#include "support/dialogs.h"
#include "ui/tget.h"

using namespace holdingstest;
using holdings::HoldingsRegisterWindow;

namespace {

TEST(HoldingsRegisterWindow, YearStepsDownStopAt2000) {
  struct Case {
    int year, direction, expected;
    bool refused;
  } cases[] = {{2021, +1, 2022, false}, {2000, -1, 2000, true}, {2001, -1, 2000, false}, {1990, +1, 1991, false}};
  for (const Case& c : cases) {
    const holdings::YearStep s = holdings::stepYear(c.year, c.direction);
    EXPECT_EQ(s.year, c.expected) << c.year;
    EXPECT_EQ(s.refused, c.refused) << c.year;
  }
  EXPECT_EQ(holdings::stepYear(2000, -1).message, QStringLiteral("Año 1999 fuera de rango"));
}

// The year field carries arrows that step the year the window opens the register for; below
// 2000 the step is refused with the message, and a year typed in takes effect when the field is left.
TEST(HoldingsRegisterWindow, TheYearArrowsAndATypedYearChangeTheYear) {
  Farm f;
  f.holding(1, "LOS OLIVOS");
  f.activate(1);
  HoldingsRegisterWindow w(f.s(), 2022, 2001, QString(), nullptr);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  auto* year = w.findChild<ui::TGet*>(QStringLiteral("field603"));
  ASSERT_NE(year, nullptr);
  ASSERT_TRUE(year->hasSpinner());
  QToolButton* up = nullptr;
  QToolButton* down = nullptr;
  for (QToolButton* b : year->findChildren<QToolButton*>()) (b->arrowType() == Qt::UpArrow ? up : down) = b;
  ASSERT_TRUE(up && down && up->isVisible());
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(w.year(), 2002);
  EXPECT_EQ(year->text().trimmed(), QStringLiteral("2002"));
  QTest::mouseClick(down, Qt::LeftButton);
  QTest::mouseClick(down, Qt::LeftButton);
  EXPECT_EQ(w.year(), 2000);
  EXPECT_TRUE(f.fakes.prompter.shown.empty());
  QTest::mouseClick(down, Qt::LeftButton);
  EXPECT_EQ(w.year(), 2000);
  EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("Año 1999 fuera de rango"));

  // Typed: a year from 2000 on is taken when the field is left; 1999 is refused and kept there.
  year->setFocus();
  year->selectAll();
  QTest::keyClicks(year, QStringLiteral("2019"));  // typed full: the field is left
  EXPECT_EQ(w.year(), 2019);
  year->setFocus();
  year->selectAll();
  QTest::keyClicks(year, QStringLiteral("1999"));
  EXPECT_TRUE(year->hasFocus());
  EXPECT_EQ(w.year(), 2019);
  EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("Año 1999 fuera de rango"));
}

// Both holdings windows save nothing themselves: Escape after a refused year leaves at once,
// without asking whether to leave without saving.
TEST(HoldingsRegisterWindow, EscapeAfterARefusedYearLeavesWithoutAQuestion) {
  Farm f;
  f.holding(1, "LOS OLIVOS");
  f.activate(1);
  for (const bool registerEdition : {true, false}) {
    SCOPED_TRACE(registerEdition ? "PLEXIRA/QUINDAR" : "TARNELO");
    f.fakes.prompter.shown.clear();
    std::unique_ptr<QDialog> w;
    if (registerEdition) w = std::make_unique<HoldingsRegisterWindow>(f.s(), 2022, 2022, QString(), nullptr);
    else w = std::make_unique<holdings::HoldingsWindow>(f.s(), 2022);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* year = w->findChild<ui::TGet*>(QStringLiteral("field603"));
    year->setFocus();
    year->selectAll();
    QTest::keyClicks(year, QStringLiteral("1990"));
    ASSERT_TRUE(year->hasFocus());  // refused, kept in the field
    ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
    QTest::keyClick(year, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    for (const auto& shown : f.fakes.prompter.shown)
      EXPECT_NE(shown.text, QStringLiteral("¿Desea salir sin guardar los cambios?"));
  }
}

TEST(HoldingsRegisterWindow, HoldingSurfaceIsTheSumOfItsPlotsWhateverTheFilter) {
  Farm f;
  f.holding(1, "LOS OLIVOS");
  f.holding(2, "LA VEGA");
  f.plot(1, 1, "ALTA", 4);
  f.plot(1, 2, "BAJA", 6);
  f.plot(2, 1, "OTRA", 50);
  f.activate(1);
  ASSERT_TRUE(holdings::CALCULAPARCELAS(f.s()));
  f.plot(1, 3, "NUEVA", 2.5);
  f.activate(1);
  ASSERT_TRUE(holdings::CALCULAPARCELAS(f.s()));
  const std::vector<double> surfaces = f.numbers("EXPLOTA", "Superficie");
  ASSERT_GE(surfaces.size(), 2u);
  EXPECT_EQ(surfaces[0], 12.5);
  EXPECT_EQ(surfaces[1], 0);  // another holding's plots are not this one's
}

TEST(HoldingsRegisterWindow, TypedFilterFindsHoldingsAndLeavesWithTheWindow) {
  Farm f;
  f.holding(1, "LOS OLIVOS", true);
  f.holding(2, "LA VEGA");
  f.holding(3, "EL PINAR", true);
  Cursor& all = f.c("EXPLOTA");
  for (all.goTop(); !all.eof(); all.skip()) all.put("Texto", all.text("Nombre").trimmed() + (all.logical("NoExenta") ? " GIP" : ""));
  f.activate(1);
  {
    HoldingsRegisterWindow w(f.s(), 2022, 2021, QStringLiteral("GIP"), nullptr);
    w.show();
    auto* grid = w.findChild<platform::gui::DataGrid*>(QStringLiteral("holdingsGrid"));
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    QTest::keyClicks(grid, QStringLiteral("vega"));
    QStringList shown;
    Cursor& h = f.c("EXPLOTA");
    const uint32_t at = h.recno();
    for (h.goTop(); !h.eof(); h.skip()) shown << h.text("Nombre").trimmed();
    h.go(at);
    EXPECT_EQ(shown, QStringList{"LA VEGA"});
    QTest::keyClick(grid, Qt::Key_Delete);
    QTest::keyClicks(grid, QStringLiteral("gip"));
    shown.clear();
    for (h.goTop(); !h.eof(); h.skip()) shown << h.text("Nombre").trimmed();
    EXPECT_EQ(shown, (QStringList{"LOS OLIVOS", "EL PINAR"}));
    QTest::keyClick(grid, Qt::Key_Delete);
    QTest::keyClicks(grid, QStringLiteral("vega"));
    w.stepYear(+1);
    w.accept();
    EXPECT_EQ(w.year(), 2022);
  }
  Cursor& h = f.c("EXPLOTA");
  EXPECT_FALSE(h.hasFilter());
  EXPECT_EQ(h.text("Nombre").trimmed(), QStringLiteral("LA VEGA"));  // still the caller's active holding
}

TEST(HoldingsRegisterWindow, SigpacButtonsAndTotalsFollowThePlotAndTheEnclosure) {
  Farm f;
  RecordingPrint print;
  platform::Services services = f.fakes.services();
  services.print = &print;
  rewire(f, services);
  f.holding(1, "LOS OLIVOS");
  f.plot(1, 1, "ALTA", 4);
  f.plot(1, 2, "BAJA", 6);
  f.enclosure(1, 1, 1, true, 1.5, 1.25);  // parcel 301
  f.enclosure(1, 1, 2, true, 2, 2);       // parcel 302
  f.activate(1);
  HoldingsRegisterWindow w(f.s(), 2022, 2022, QString(), nullptr);
  w.resize(1300, 700);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto visible = [&w](const char* name) { return w.findChild<QWidget*>(QString::fromLatin1(name))->isVisible(); };
  auto label = [&w](const char* name) { return w.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
  const QString printable = QStringLiteral(
      "http://sigpac.mapa.gob.es/fega/serviciosvisorsigpac/PrintDocument.aspx?layer=parcela&id=41,91,0,0,12,%1"
      "&visibleLayers=parcela;recinto;arboles&etiquetas=true");
  const QString information = QStringLiteral("http://sigpac.mapa.gob.es/fega/serviciosvisorsigpac/layerinfo.aspx?layer=parcela&id=41,91,0,0,12,%1");

  // The plot's first enclosure gives the addresses; both totals show.
  EXPECT_TRUE(visible("btnSigpac"));
  EXPECT_TRUE(visible("btnSigpac2"));
  EXPECT_EQ(w.printableAddress().toString(), printable.arg(301));
  EXPECT_EQ(label("totalCultivated"), QStringLiteral("3.2500"));
  EXPECT_EQ(label("totalSigpac"), QStringLiteral("3.5000"));

  // Moving to the second enclosure rebuilds them from it; the buttons hand them to the desktop.
  auto* enclosures = w.findChild<platform::gui::DataGrid*>(QStringLiteral("enclosuresGrid"));
  enclosures->setFocus();
  enclosures->setCurrentIndex(enclosures->model()->index(1, 1));
  EXPECT_EQ(w.informationAddress().toString(), information.arg(302));
  testsupport::dialogs::click<QToolButton>(w, "btnSigpac");
  testsupport::dialogs::click<QToolButton>(w, "btnSigpac2");
  EXPECT_EQ(f.fakes.shell.opened, (std::vector<QString>{printable.arg(302), information.arg(302)}));

  // A plot without enclosures: no buttons, no addresses, no totals.
  auto* plots = w.findChild<platform::gui::DataGrid*>(QStringLiteral("plotsGrid"));
  plots->setFocus();
  plots->setCurrentIndex(plots->model()->index(1, 1));
  EXPECT_FALSE(visible("btnSigpac"));
  EXPECT_FALSE(visible("btnSigpac2"));
  EXPECT_TRUE(w.printableAddress().isEmpty());
  EXPECT_FALSE(visible("totalCultivated"));
  EXPECT_FALSE(visible("totalSigpacCaption"));

  // Back on the first plot, from its first enclosure again.
  plots->setCurrentIndex(plots->model()->index(0, 1));
  EXPECT_EQ(w.printableAddress().toString(), printable.arg(301));
  EXPECT_TRUE(visible("totalSigpac"));

  testsupport::dialogs::click<QToolButton>(w, "btnPrinter");
  EXPECT_EQ(print.setUps, std::vector<QString>{QStringLiteral("Elegir impresora")});
  EXPECT_TRUE(f.fakes.prompter.shown.empty());  // no "not available yet" left
}

}  // namespace
