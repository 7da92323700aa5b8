// A new or deleted plot and its holding's totals are one save: a station killed in the middle of
// any write of it while another station works, then the start with the folder to itself: the
// holding's surface is the sum of its plots', the plot there or not.
#include <gtest/gtest.h>

#include "data/action_cut.h"
#include "holdings/browfincasges.h"
#include "holdings/plot_logic.h"
#include "holdings_testing.h"

using namespace holdingstest;

// args: folder, n, holding recno. A new plot of 7.5 ha on holding 1.
AGRO_CHILD(new_plot_cut) {
  return actioncut::station(args, [&](storetest::ChildStation& st) -> std::function<bool()> {
    st.store.cursor("EXPLOTA").go(static_cast<uint32_t>(std::stoul(args.at(2))));
    const holdings::Holdings h(st.store);
    holdings::Fields p = holdings::newPlotFields(h.parcelas, n4(1));
    holdings::at(p, "Nombre") = Value::ofChar("NUEVA");
    holdings::at(p, "Superficie") = Value::ofNum(7.5);
    data::ShownRow shown;
    return [=, &st]() mutable {
      return holdings::savePlot(h, p, shown);
    };
  });
}

// args: folder, n, plot recno. The plot deleted, its holding's totals following.
AGRO_CHILD(delete_plot_cut) {
  return actioncut::station(args, [&](storetest::ChildStation& st) -> std::function<bool()> {
    st.prompter.answers = {true};
    st.store.cursor("PARCELAS").go(static_cast<uint32_t>(std::stoul(args.at(2))));
    return [=, &st]() mutable {
      const data::DeleteOutcome o = holdings::deletePlot(st.store, QStringLiteral("Finca: BAJA"));
      return o == data::DeleteOutcome::Deleted;
    };
  });
}

namespace {

// Holding 1 (the folder's own) with plots of 2.5 and 12.5 ha, its totals written, and holding 2
// for the second station; the folder closed. The plots' records by number in `plots`.
struct TwoPlots {
  uint32_t holding = 0, other = 0, plots[2] = {0, 0};
};
void twoPlots(Farm& f, TwoPlots& t) {
  t.other = f.holding(2, "LA VEGA");
  t.plots[0] = f.plot(1, 1, "ALTA", 2.5);
  t.plots[1] = f.plot(1, 2, "BAJA", 12.5);
  f.activate(1);
  t.holding = f.c("EXPLOTA").recno();
  ASSERT_TRUE(holdings::CALCULAPARCELAS(f.s()));
  f.s().closeAll();
}

// Holding 1's live plots as the start left them: how many, their surface, and every plot's count.
struct PlotsOfOne {
  int n = 0, all = 0;
  double sum = 0;
};
PlotsOfOne plotsOfOne(storetest::Folder& f) {
  PlotsOfOne out;
  Cursor& plots = f.c("PARCELAS");
  for (plots.goTop(); !plots.eof(); plots.skip(), ++out.all)
    if (plots.trimmed("NExplota").trimmed() == QLatin1String("1")) out.sum += plots.num("Superficie"), ++out.n;
  return out;
}

double holdingSurface(storetest::Folder& f, uint32_t holding) {
  Cursor& h = f.c("EXPLOTA");
  h.go(holding);
  return h.num("Superficie");
}

TEST(ActionSave, ANewPlotAndItsHoldingsTotalsAreOneSave) {
  Farm f;
  TwoPlots t;
  ASSERT_NO_FATAL_FAILURE(twoPlots(f, t));
  int undone = 0;
  actioncut::cutAtEveryWrite(f, "new_plot_cut", {std::to_string(t.holding)}, {"EXPLOTA", t.other, "Nombre"},
                             [&](storetest::Folder& f, bool through) {
                               const PlotsOfOne p = plotsOfOne(f);
                               ASSERT_GT(p.all, 0) << f.c("PARCELAS").table().recordCount();
                               EXPECT_TRUE(p.n == 3 || (!through && p.n == 2)) << p.n;
                               EXPECT_EQ(holdingSurface(f, t.holding), p.sum);
                               undone += p.n == 2;
                             });
  EXPECT_GT(undone, 3);
}

TEST(ActionSave, ADeletedPlotAndItsHoldingsTotalsAreOneSave) {
  Farm f;
  TwoPlots t;
  ASSERT_NO_FATAL_FAILURE(twoPlots(f, t));
  int undone = 0;
  actioncut::cutAtEveryWrite(f, "delete_plot_cut", {std::to_string(t.plots[1])}, {"EXPLOTA", t.other, "Nombre"},
                             [&](storetest::Folder& f, bool through) {
                               const PlotsOfOne p = plotsOfOne(f);
                               EXPECT_TRUE(p.n == 1 || (!through && p.n == 2)) << p.n;
                               EXPECT_EQ(holdingSurface(f, t.holding), p.sum);
                               undone += p.n == 2;
                             });
  EXPECT_GT(undone, 3);
}

}  // namespace
