// User actions of several tables, each one save: a station killed in the middle of any write of
// the action while another station works, then the start with the folder to itself: the action
// is there whole or not at all, and the stock agrees with the rows that make it.
#include <gtest/gtest.h>

#include "action_cut.h"
#include "data/delete_rules.h"
#include "data/locks.h"

namespace {

using namespace storetest;
using data::Row;
using platform::text::Date;

}  // namespace

// args: folder, n, lot recno, supply recno. Deletes the supply, which gives its quantity back.
AGRO_CHILD(delete_supply_cut) {
  return actioncut::station(args, [&](storetest::ChildStation& st) -> std::function<bool()> {
    st.prompter.answers = {true};
    st.store.cursor("ADQUISI").go(static_cast<uint32_t>(std::stoul(args.at(2))));
    st.store.cursor("SUMINIS").go(static_cast<uint32_t>(std::stoul(args.at(3))));
    return [=, &st]() mutable {
      const data::DeleteOutcome o = data::BORRAREGISTRO(st.store, "SUMINIS", QStringLiteral("Registro de prueba"));
      return o == data::DeleteOutcome::Deleted;
    };
  });
}

namespace {

// The lot's quantity used is the sum of its live supplies, whatever the cut left.
TEST(ActionSave, ADeletedSupplyAndItsLotsRestockAreOneSave) {
  Folder f;
  f.start();
  const Date bought = Date::fromYmd(2026, 2, 10);
  const uint32_t lot = f.add("ADQUISI", Row().set("NifOper", "A1").set("NRegistro", "ES-1").set("Lote", "L-1").set("Fecha", bought)
                                            .set("Cantidad", 20.0).set("Utiliza", 10.0).set("Queda", 10.0));
  const uint32_t other = f.add("ADQUISI", Row().set("NifOper", "A1").set("NRegistro", "ES-2").set("Lote", "L-2")
                                              .set("Fecha", bought).set("Cantidad", 9.0).set("Queda", 9.0));
  uint32_t supply = 0;
  for (int i = 0; i < 2; ++i)
    supply = f.add("SUMINIS", Row().set("NifOper", "A1").set("NRegistro", "ES-1").set("Lote", "L-1").set("Fecha1", bought)
                                  .set("Concepto", "FOLPET").set("Cantidad", 5.0));
  f.s().closeAll();
  int undone = 0;
  actioncut::cutAtEveryWrite(
      f, "delete_supply_cut", {std::to_string(lot), std::to_string(supply)}, {"ADQUISI", other, "Lote"},
      [&](Folder& f, bool through) {
        Cursor& l = f.c("ADQUISI");
        l.go(lot);
        Cursor& s = f.c("SUMINIS");
        double supplied = 0;
        int live = 0;
        for (s.goTop(); !s.eof(); s.skip())
          if (s.trimmed("NRegistro") == QLatin1String("ES-1")) supplied += s.num("Cantidad"), ++live;
        EXPECT_EQ(l.num("Utiliza"), supplied);
        EXPECT_EQ(l.num("Queda"), 20.0 - supplied);
        // Killed after the moment it was saved, the action is whole.
        EXPECT_TRUE(live == 1 || (!through && live == 2)) << live;
        undone += live == 2;
        EXPECT_TRUE(indextest::tagsMatchTable(s.table()));
      });
  EXPECT_GT(undone, 3);
}

}  // namespace

namespace {

// A prompter that looks at the tables on disk whenever it shows something.
class LookingPrompter : public testsupport::ScriptedPrompter {
 public:
  std::function<void()> look;
  void info(const QString& text, const QString& title) override {
    if (look) look();
    ScriptedPrompter::info(text, title);
  }
};

// What a deletion says about what it saved (the lot restocked, the rows posted to the register)
// is said once the whole deletion is on disk: the tables as the message finds them are the
// tables as the deletion leaves them.
TEST(ActionSave, ADeletionSpeaksOnceItIsSavedWhole) {
  struct Case {
    const char* name;
    std::function<void(Folder&)> setup;  // leaves the row to delete current
    const char* alias;
    std::vector<std::string> tables;
  };
  const Date bought = Date::fromYmd(2026, 2, 10);
  const Case cases[] = {
      {"a supply that gives its quantity back to its lot",
       [&](Folder& f) {
         f.c("ADQUISI").go(f.add("ADQUISI", Row().set("NifOper", "A1").set("NRegistro", "ES-1").set("Lote", "L-1")
                                                .set("Fecha", bought).set("Cantidad", 20.0).set("Utiliza", 10.0).set("Queda", 10.0)));
         f.c("SUMINIS").go(f.add("SUMINIS", Row().set("NifOper", "A1").set("NRegistro", "ES-1").set("Lote", "L-1")
                                                .set("Fecha1", bought).set("Concepto", "FOLPET").set("Cantidad", 4.0)));
       },
       "SUMINIS", {"ADQUISI", "SUMINIS"}},
      {"a posted order and its enclosure rows",
       [](Folder& f) {
         const uint32_t order = f.add("ORDENES", Row().set("NifAse", "B1").set("NOrden", "20260001").set("Hora", "11:30:00")
                                                    .set("Anotar", true).set("NumePro", "2").set("NumeRec", "2"));
         for (const char* r : {"1", "2"})
           f.add("ORDENESR", Row().set("NifAse", "B1").set("NOrden", "20260001").set("Hora", "11:30:00").set("NRecinto", r));
         f.c("ORDENES").go(order);
       },
       "ORDENES", {"ORDENES", "ORDENESR"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Folder f;
    f.start();
    k.setup(f);
    const uint32_t row = f.c(k.alias).recno();
    const uint32_t lot = f.c("ADQUISI").eof() ? 0 : f.c("ADQUISI").recno();
    f.s().closeAll();
    LookingPrompter prompter;
    testsupport::RecordingSound sound;
    testsupport::FakeClock clock;
    data::Store store(f.path(), {&prompter, &sound, &clock, nullptr});
    store.ABREFI();
    store.cursor(k.alias).go(row);
    if (lot) store.cursor("ADQUISI").go(lot);
    auto onDisk = [&] {
      std::vector<std::vector<std::string>> all;
      for (const std::string& t : k.tables) all.push_back(liveRecords(f.path(), t));
      return all;
    };
    std::vector<std::vector<std::vector<std::string>>> seen;
    prompter.look = [&] { seen.push_back(onDisk()); };
    prompter.answers = {true};
    ASSERT_EQ(data::BORRAREGISTRO(store, k.alias, QStringLiteral("Registro de prueba")), data::DeleteOutcome::Deleted);
    const auto after = onDisk();
    ASSERT_FALSE(seen.empty()) << "nothing was said";
    for (const auto& s : seen) EXPECT_EQ(s, after);
    store.closeAll();
  }
}

}  // namespace
