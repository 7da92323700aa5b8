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

TEST(ActionSave, ANewPlotAndItsHoldingsTotalsAreOneSave) {
  Farm f;
  const uint32_t other = f.holding(2, "LA VEGA");
  f.plot(1, 1, "ALTA", 2.5);
  f.plot(1, 2, "BAJA", 12.5);
  f.activate(1);  // the folder's own holding 1
  const uint32_t holding = f.c("EXPLOTA").recno();
  ASSERT_TRUE(holdings::CALCULAPARCELAS(f.s()));
  f.s().closeAll();
  int undone = 0;
  actioncut::cutAtEveryWrite(f, "new_plot_cut", {std::to_string(holding)}, {"EXPLOTA", other, "Nombre"},
                             [&](storetest::Folder& f, bool through) {
                               Cursor& plots = f.c("PARCELAS");
                               double sum = 0;
                               int n = 0, all = 0;
                               for (plots.goTop(); !plots.eof(); plots.skip(), ++all)
                                 if (plots.trimmed("NExplota").trimmed() == QLatin1String("1")) sum += plots.num("Superficie"), ++n;
                               ASSERT_GT(all, 0) << plots.table().recordCount();
                               EXPECT_TRUE(n == 3 || (!through && n == 2)) << n;
                               Cursor& h = f.c("EXPLOTA");
                               h.go(holding);
                               EXPECT_EQ(h.num("Superficie"), sum);
                               undone += n == 2;
                             });
  EXPECT_GT(undone, 3);
}

TEST(ActionSave, ADeletedPlotAndItsHoldingsTotalsAreOneSave) {
  Farm f;
  const uint32_t other = f.holding(2, "LA VEGA");
  f.plot(1, 1, "ALTA", 2.5);
  const uint32_t plot = f.plot(1, 2, "BAJA", 12.5);
  f.activate(1);
  const uint32_t holding = f.c("EXPLOTA").recno();
  ASSERT_TRUE(holdings::CALCULAPARCELAS(f.s()));
  f.s().closeAll();
  int undone = 0;
  actioncut::cutAtEveryWrite(f, "delete_plot_cut", {std::to_string(plot)}, {"EXPLOTA", other, "Nombre"},
                             [&](storetest::Folder& f, bool through) {
                               Cursor& plots = f.c("PARCELAS");
                               double sum = 0;
                               int n = 0;
                               for (plots.goTop(); !plots.eof(); plots.skip())
                                 if (plots.trimmed("NExplota").trimmed() == QLatin1String("1")) sum += plots.num("Superficie"), ++n;
                               EXPECT_TRUE(n == 1 || (!through && n == 2)) << n;
                               Cursor& h = f.c("EXPLOTA");
                               h.go(holding);
                               EXPECT_EQ(h.num("Superficie"), sum);
                               undone += n == 2;
                             });
  EXPECT_GT(undone, 3);
}

}  // namespace
