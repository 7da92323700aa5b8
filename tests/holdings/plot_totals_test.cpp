// A plot and its holding's totals are one save: a plot that would bring the holding's surface or
// plants beyond what the holding's fields hold is refused before anything is written, in the
// user's terms; otherwise both are written.
#include <gtest/gtest.h>

#include "data/tables.h"
#include "data/totals.h"
#include "holdings/browfincasges.h"
#include "holdings/plot_logic.h"
#include "holdings_testing.h"

using namespace holdingstest;

namespace {

// This second line is appended to every refusal message from savePlot.
const QString kNothingSaved = QStringLiteral("\nNo se ha grabado nada: corrija la superficie o las plantas de la parcela.");

// Holding 1 with plots 1 (2.5 ha) and 2 (12.5 ha, 99,999,000 plants), its totals written.
struct Plots : Farm {
  Plots() {
    holding(1, "LOS OLIVOS");
    plot(1, 1, "ALTA", 2.5);
    const uint32_t second = plot(1, 2, "BAJA", 12.5);
    c("PARCELAS").go(second);
    c("PARCELAS").put("Plantas", 99999000.0);
    activate(1);
    // The totals are written before any case runs: 15 ha and 99,999,000 plants.
    EXPECT_TRUE(holdings::CALCULAPARCELAS(s()));
  }
  double holdingNumber(const char* field) {
    // The holding is activated again so its row is read as it now stands after the save.
    activate(1);
    return c("EXPLOTA").num(field);
  }
};

TEST(PlotTotals, APlotThatWouldOverfillItsHoldingIsRefusedWhole) {
  struct Case {
    const char* what;
    bool isNew;
    double surface, plants;
    QString message;  // empty: saved
    double holdingSurface, holdingPlants;
  };
  // 999 + 12.5 = 1011.5 ha is refused. 987.4999 + 12.5 = 999.9999 just fits. A new plot gives 2.5
  // + 12.5 + 985 = 1000 ha, which is refused. 99,999,000 + 1,000 plants = 100,000,000, which is
  // refused. A new plot with 999 plants reaches exactly 99,999,999 plants and 16 ha.
  const Case cases[] = {
      {"plot 1 to 999 ha", false, 999, 0,
       QStringLiteral("La superficie total de la explotación sería 1.011,5000 ha y el programa solo puede guardar hasta "
                      "999,9999 ha.") + kNothingSaved,
       15, 99999000},
      {"plot 1 to the last that fits", false, 987.4999, 0, {}, 999.9999, 99999000},
      {"a new plot of 985 ha", true, 985, 0,
       QStringLiteral("La superficie total de la explotación sería 1.000,0000 ha y el programa solo puede guardar hasta "
                      "999,9999 ha.") + kNothingSaved,
       15, 99999000},
      {"plot 1 with 1,000 plants", false, 2.5, 1000,
       QStringLiteral("El número total de plantas de la explotación sería 100.000.000 plantas y el programa solo puede "
                      "guardar hasta 99.999.999 plantas.") + kNothingSaved,
       15, 99999000},
      {"a new plot with 999 plants", true, 1, 999, {}, 16, 99999999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plots f;
    f.activate(1, 1);
    const holdings::Holdings h(f.s());
    // A new plot starts from fresh fields with an empty shown row, while an edit starts from plot
    // 1's current row.
    holdings::Fields p = c.isNew ? holdings::newPlotFields(h.parcelas, n4(1)) : holdings::plotFieldsOf(h.parcelas);
    data::ShownRow shown = c.isNew ? data::ShownRow() : data::ShownRow(h.parcelas);
    holdings::at(p, "Superficie") = Value::ofNum(c.surface);
    holdings::at(p, "Plantas") = Value::ofNum(c.plants);
    const bool saved = holdings::savePlot(h, p, shown);
    EXPECT_EQ(saved, c.message.isEmpty());
    if (c.message.isEmpty()) {
      EXPECT_TRUE(f.fakes.prompter.shown.empty());
    } else {
      ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
      EXPECT_EQ(f.fakes.prompter.shown[0].text, c.message);
      EXPECT_EQ(f.fakes.prompter.shown[0].kind, testsupport::Shown::Stop);
      // A refusal also sounds two tones.
      EXPECT_EQ(f.fakes.sound.tones.size(), 2u);
    }
    const std::vector<double> plots = f.numbers("PARCELAS", "Superficie");
    // On refusal both plots keep their surfaces. A saved new plot adds a third surface, and a
    // saved edit replaces plot 1's.
    const std::vector<double> expected = !saved    ? std::vector<double>{2.5, 12.5}
                                         : c.isNew ? std::vector<double>{2.5, 12.5, c.surface}
                                                   : std::vector<double>{c.surface, 12.5};
    EXPECT_EQ(plots, expected);
    EXPECT_DOUBLE_EQ(f.holdingNumber("Superficie"), c.holdingSurface);
    EXPECT_DOUBLE_EQ(f.holdingNumber("Plantas"), c.holdingPlants);
  }
}

// The holding's row held by another station: the plot waits with it (nothing written), with
// the save pattern's message.
TEST(PlotTotals, AHoldingRowLockedElsewhereLeavesThePlotUnwritten) {
  Plots f;
  f.activate(1, 1);
  platform::db::Workspace other(f.path());
  platform::db::Cursor& held = other.open("EXPLOTA", "EXPLOTA");
  // The holding's row is locked from another workspace, which stands for another station.
  ASSERT_TRUE(held.table().lock(f.c("EXPLOTA").recno()));
  const holdings::Holdings h(f.s());
  holdings::Fields p = holdings::plotFieldsOf(h.parcelas);
  data::ShownRow shown(h.parcelas);
  holdings::at(p, "Superficie") = Value::ofNum(4);
  EXPECT_FALSE(holdings::savePlot(h, p, shown));
  held.table().unlock(f.c("EXPLOTA").recno());
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(f.fakes.prompter.shown[0].text, data::kCannotChange);
  // The plot keeps its 2.5 ha because the save stops before writing.
  EXPECT_EQ(f.numbers("PARCELAS", "Superficie"), (std::vector<double>{2.5, 12.5}));
}

// Plots already beyond what the holding holds (another program wrote them): the totals are not
// written, the message says why, and the holding keeps what it had.
TEST(PlotTotals, SumsTheHoldingCannotHoldLeaveItsTotalsAsTheyWere) {
  Plots f;
  f.c("PARCELAS").goTop();
  // The surface is written straight to the table without savePlot, so the sum is already 1011.5
  // ha.
  f.c("PARCELAS").put("Superficie", 999.0);
  f.activate(1);
  EXPECT_FALSE(holdings::CALCULAPARCELAS(f.s()));
  ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
  EXPECT_TRUE(f.fakes.prompter.shown[0].text.startsWith(
      QStringLiteral("La superficie total de la explotación sería 1.011,5000 ha y el programa solo puede guardar hasta "
                     "999,9999 ha.\nLa explotación conserva sus totales anteriores")));
  // The holding keeps the 15 ha written before.
  EXPECT_DOUBLE_EQ(f.holdingNumber("Superficie"), 15);
}

TEST(PlotTotals, MisfitsAreToldInTheUsersNumbers) {
  using X = tables::EXPLOTA;
  // Thousands are separated by '.' and decimals by ','.
  EXPECT_EQ(data::spanishNumber(1011.5, 4), QStringLiteral("1.011,5000"));
  EXPECT_EQ(data::spanishNumber(-1234567, 0), QStringLiteral("-1.234.567"));
  EXPECT_EQ(data::spanishNumber(0.5, 2), QStringLiteral("0,50"));
  EXPECT_FALSE(data::totalMisfit(QStringLiteral("X"), 999.9999, X::Superficie));
  // At four decimals 999.99994 rounds to 999.9999, which fits; 999.99995 rounds up to 1000.0000,
  // which does not.
  EXPECT_FALSE(data::totalMisfit(QStringLiteral("X"), 999.99994, X::Superficie));  // stored as 999.9999
  // The lower bound is −99.9999; −100 is a misfit.
  EXPECT_FALSE(data::totalMisfit(QStringLiteral("X"), -99.9999, X::Superficie));
  EXPECT_TRUE(data::totalMisfit(QStringLiteral("X"), 999.99995, X::Superficie));
  EXPECT_TRUE(data::totalMisfit(QStringLiteral("X"), -100, X::Superficie));
  // The message is the given prefix, "sería", the value in Spanish form, and the largest storable
  // value. No unit is added here.
  EXPECT_EQ(data::totalMisfit(QStringLiteral("El total"), 100000000, X::Plantas),
            QStringLiteral("El total sería 100.000.000 y el programa solo puede guardar hasta 99.999.999."));
}

}  // namespace
