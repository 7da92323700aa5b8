// The holdings window of the register and products editions: the year step, the holding's
// surface kept as the sum of its plots, and the type-ahead filter, which leaves with the window.
#include <gtest/gtest.h>

#include <QTest>

#include "holdings/browfincasges.h"
#include "holdings_testing.h"
#include "platform/gui/data_grid.h"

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

}  // namespace
