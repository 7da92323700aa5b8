// A sale and the holding's invoice counter are one save: a station killed in the middle of any
// write of it while another station works, then the start with the folder to itself: the counter
// has moved on exactly when the sale is there.
#include <gtest/gtest.h>

#include "data/action_cut.h"
#include "economics/entries.h"

namespace {

using namespace storetest;
using data::Row;
using platform::text::Date;

}  // namespace

// args: folder, n, holding recno, plot recno. A sale of 1,500 kg at 0.5, invoice number proposed.
AGRO_CHILD(new_sale_cut) {
  return actioncut::station(args, [&](storetest::ChildStation& st) -> std::function<bool()> {
    Cursor& holding = st.store.cursor("EXPLOTA");
    Cursor& plot = st.store.cursor("PARCELAS");
    holding.go(static_cast<uint32_t>(std::stoul(args.at(2))));
    plot.go(static_cast<uint32_t>(std::stoul(args.at(3))));
    economics::ProductionForm p =
        economics::newProduction(st.store, economics::activePlace(holding, plot, 2022), Date::fromYmd(2022, 10, 3));
    p.f.set(tables::PRODU::Producto, "ACEITUNA");
    p.f.set(tables::PRODU::CantiBru, 1500.0);
    p.f.set(tables::PRODU::Rendto, 100.0);
    p.f.set(tables::PRODU::Precio, 0.5);
    return [=, &st]() mutable {
      const economics::SaveOutcome o = economics::saveProduction(st.store, p, true);
      return o == economics::SaveOutcome::Saved;
    };
  });
}

namespace {

TEST(ActionSave, ASaleAndTheInvoiceCounterAreOneSave) {
  Folder f;
  f.start();
  Cursor& h = f.c("EXPLOTA");
  h.goTop();
  const uint32_t holding = h.recno();
  h.replace(Row().set("FactuL", true).set("NumFactu", "           7").values());
  const uint32_t other = f.add("EXPLOTA", Row().set("NExplota", "   2").set("Nombre", "LA VEGA"));
  const uint32_t plot = f.add("PARCELAS", Row().set("NExplota", h.text("NExplota")).set("NParcela", "  1")
                                              .set("Nombre", "OLIVAR").set("Superficie", 1.0));
  f.s().closeAll();
  int undone = 0;
  actioncut::cutAtEveryWrite(f, "new_sale_cut", {std::to_string(holding), std::to_string(plot)}, {"EXPLOTA", other, "Nombre"},
                             [&](Folder& f, bool through) {
                               int sales = 0;
                               Cursor& s = f.c("PRODU");
                               for (s.goTop(); !s.eof(); s.skip()) ++sales;
                               EXPECT_TRUE(sales == 1 || (!through && sales == 0)) << sales;
                               Cursor& h = f.c("EXPLOTA");
                               h.go(holding);
                               EXPECT_EQ(h.trimmed("NumFactu").trimmed().toStdString(), sales ? "8" : "7");
                               undone += sales == 0;
                             });
  EXPECT_GT(undone, 3);
}

}  // namespace
