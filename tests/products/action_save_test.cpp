// A new supply and the lot it lowers are one save: a station killed in the middle of any write of
// it while another station works, then the start with the folder to itself: the lot's stock is
// what its live supplies say.
#include <gtest/gtest.h>

#include "data/action_cut.h"
#include "products/supplies.h"

namespace {

using namespace storetest;
using data::Row;
using platform::text::Date;
using Sup = tables::SUMINIS;

}  // namespace

// args: folder, n, operator recno, lot recno. A supply of 5 from the lot.
AGRO_CHILD(new_supply_cut) {
  return actioncut::station(args, [&](storetest::ChildStation& st) -> std::function<bool()> {
    const uint32_t lot = static_cast<uint32_t>(std::stoul(args.at(3)));
    st.store.cursor("OPERADOR").go(static_cast<uint32_t>(std::stoul(args.at(2))));
    st.store.cursor("ADQUISI").go(lot);
    products::Record f = products::newSupplyFields(st.store.cursor("ADQUISI"), st.store.cursor("OPERADOR"), Date::fromYmd(2024, 5, 2));
    f.set(Sup::Cantidad, 5.0);
    f.set(Sup::PrecioV, 12.5);
    f.set(Sup::PorIVA, 21.0);  // the operator's VAT from now on
    f.set(Sup::Nombre, "APLICACIONES NORTE");
    return [=, &st]() mutable {
      return products::saveSupply(st.store, f, true, 0, lot);
    };
  });
}

namespace {

TEST(ActionSave, ANewSupplyAndTheLotItLowersAreOneSave) {
  Folder f;
  f.start();
  const uint32_t op = f.add("OPERADOR", Row().set("Codigo", "301").set("Nombre", "DISTRIBUCIONES SUR").set("Nif", "B30000001")
                                          .set("Tipo", "3").set("PorIVA", 10.0));
  auto lotRow = [](const char* lote, double used) {
    return Row().set("NifOper", "B30000001").set("Concepto", "FOLPET 80").set("NRegistro", "25123").set("Lote", lote)
        .set("Fecha", Date::fromYmd(2024, 3, 1)).set("Cantidad", 20.0).set("Utiliza", used).set("Queda", 20.0 - used);
  };
  const uint32_t lot = f.add("ADQUISI", lotRow("L-7", 10));
  const uint32_t other = f.add("ADQUISI", lotRow("L-8", 0));
  f.add("SUMINIS", Row().set("NifOper", "B30000001").set("NRegistro", "25123").set("Lote", "L-7").set("Cantidad", 10.0));
  f.s().closeAll();
  int undone = 0;
  actioncut::cutAtEveryWrite(f, "new_supply_cut", {std::to_string(op), std::to_string(lot)}, {"ADQUISI", other, "Observa1"},
                             [&](Folder& f, bool through) {
                               Cursor& s = f.c("SUMINIS");
                               double supplied = 0;
                               int live = 0;
                               for (s.goTop(); !s.eof(); s.skip())
                                 if (s.trimmed("Lote") == QLatin1String("L-7")) supplied += s.num("Cantidad"), ++live;
                               Cursor& l = f.c("ADQUISI");
                               l.go(lot);
                               EXPECT_EQ(l.num("Utiliza"), supplied);
                               EXPECT_EQ(l.num("Queda"), 20.0 - supplied);
                               EXPECT_TRUE(live == 2 || (!through && live == 1)) << live;
                               // The operator's VAT goes with the supply, or stays with none.
                               Cursor& o = f.c("OPERADOR");
                               o.go(op);
                               if (live == 2) EXPECT_EQ(o.num("PorIVA"), 21.0);
                               if (live == 1) EXPECT_EQ(o.num("PorIVA"), 10.0);
                               EXPECT_TRUE(indextest::tagsMatchTable(s.table()));
                               undone += live == 1;
                             });
  EXPECT_GT(undone, 3);
}

}  // namespace
