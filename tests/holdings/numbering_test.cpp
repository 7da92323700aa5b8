// New plots and enclosures as the windows save them: the number comes from data::saveNewNumbered
// (tested with the data layer); here, that the windows give it the right scope.
#include <gtest/gtest.h>

#include "holdings/plot_logic.h"
#include "holdings_testing.h"

using namespace holdingstest;

namespace {

TEST(Numbering, SavingTakesTheNumberUnderTheLockAndRightAligns) {
  Farm f;
  f.holding(2, "DOS");
  f.plot(2, 1, "A");
  f.registerRow("CUADERNO", 2022, 2, 1, 5);
  f.activate(2, 1);
  holdings::Fields e = holdings::newEnclosureFields(f.c("RECINTOS"), n4(2), n3(1));
  data::ShownRow added;
  ASSERT_TRUE(holdings::saveEnclosure(f.s(), e, added));
  EXPECT_EQ(f.c("RECINTOS").text("NRecinto"), QStringLiteral("  6"));
  EXPECT_EQ(f.c("RECINTOS").trimmed("Identifi"), QStringLiteral("216"));
}

// The plots pane is scoped on its holding and may be filtered by the type-ahead: a plot it
// hides keeps its number.
TEST(Numbering, APlotHiddenByThePanesFilterKeepsItsNumber) {
  Farm f;
  f.holding(2, "DOS");
  f.plot(2, 1, "OLIVAR");
  f.plot(2, 2, "VIÑA");
  f.activate(2, 1);
  f.c("PARCELAS").setFilter([](Cursor& c) { return c.trimmed("Nombre") != QStringLiteral("VIÑA"); });
  holdings::Fields p = holdings::newPlotFields(f.c("PARCELAS"), n4(2));
  holdings::setText(p, "Nombre", QStringLiteral("HUERTA"));
  data::ShownRow added;
  ASSERT_TRUE(holdings::savePlot(f.s(), p, added));
  EXPECT_EQ(holdings::trimmed(p, "NParcela"), QStringLiteral("3"));
  EXPECT_EQ(f.column("PARCELAS", "NParcela"), (QStringList{"1", "2", "3"}));
}

}  // namespace
