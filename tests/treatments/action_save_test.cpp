// A new order or application is one save: its header, enclosure rows, breakdown, the operator's
// counter and the lots it uses. A station killed in the middle of any write of it while another
// station works, then the start with the folder to itself: the record is there whole with the
// counter moved on and the lots lowered, or none of it is and the next record takes the same
// number.
#include <gtest/gtest.h>

#include "data/action_cut.h"
#include "treatments_testing.h"

using namespace treatmentstest;
using treatments::Kind;

// args: folder, n, kind (O or A), holding, firm, enc1, enc2, lot1, lot2.
AGRO_CHILD(new_record_cut) {
  return actioncut::station(args, [&](storetest::ChildStation& st) -> std::function<bool()> {
    auto num = [&](size_t i) { return static_cast<uint32_t>(std::stoul(args.at(i))); };
    const Farm::Rows rows{num(3), num(4), num(5), num(6), num(7), num(8)};
    const Kind kind = args.at(2) == "O" ? Kind::Order : Kind::Application;
    treatments::OrderRecord r = Farm::newApplication(st.store, rows, QDateTime(QDate(2026, 5, 4), QTime(10, 0)));
    if (kind == Kind::Order) {
      st.store.cursor(alias::OPERADOR).go(rows.firm);
      r = treatments::newRecord(Kind::Order, 2026,
                                {st.store.cursor(alias::EXPLOTA), st.store.cursor(alias::OPERADOR), st.store.cursor(alias::PATRON),
                                 st.store.cursor(alias::CUADERNO)},
                                {}, {rows.enc1, rows.enc2}, {}, QDateTime(QDate(2026, 5, 4), QTime(10, 0)));
    }
    auto t = Farm::tables(st.store, kind);
    return [=, &st]() mutable {
      const treatments::SaveOutcome o = treatments::SALVARORDENTRATAMIENTO(
          st.store.services(), t, r, true, QStringLiteral("   1"),
          [&](const std::vector<uint32_t>& lots, const std::vector<double>& q) {
            return products::lowerLots(st.store, lots, true, QStringLiteral("APLICA"), q).tell;
          });
      return o.saved;
    };
  });
}

namespace {

int live(storetest::Folder& f, std::string_view table) {
  data::OwnCursor c(f.s().workspace(), table);
  int n = 0;
  for (c->goTop(); !c->eof(); c->skip()) ++n;
  return n;
}

class NewRecordCut : public ::testing::TestWithParam<Kind> {};

TEST_P(NewRecordCut, TheRecordItsRowsCounterAndLotsAreOneSave) {
  const Kind kind = GetParam();
  const bool application = kind == Kind::Application;
  Farm farm;
  farm.s().closeAll();
  const Farm::Rows n = farm.rows();
  std::vector<std::string> args{application ? "A" : "O"};
  for (uint32_t v : {n.holding, n.firm, n.enc1, n.enc2, n.lot1, n.lot2}) args.push_back(std::to_string(v));
  int undone = 0;
  actioncut::cutAtEveryWrite(
      farm, "new_record_cut", args, {"OPERADOR", farm.adviser, "Nombre"}, [&](storetest::Folder& f, bool through) {
        const int headers = live(f, application ? "APLICA" : "ORDENES");
        EXPECT_TRUE(headers == 1 || (!through && headers == 0)) << headers;
        EXPECT_EQ(live(f, application ? "APLICAR" : "ORDENESR"), 2 * headers);
        EXPECT_EQ(live(f, "APLICADE"), application ? 4 * headers : 0);
        Cursor& op = f.c("OPERADOR");
        op.go(n.firm);
        EXPECT_EQ(op.trimmed("NOrden") == QLatin1String("20260007"), headers == 0) << op.trimmed("NOrden").toStdString();
        Cursor& lots = f.c("ADQUISI");
        for (uint32_t lot : {n.lot1, n.lot2}) {
          lots.go(lot);
          EXPECT_EQ(lots.num("Utiliza") > 0, application && headers == 1);
          EXPECT_EQ(lots.num("Queda"), 50.0 - lots.num("Utiliza"));
        }
        undone += headers == 0;
      });
  EXPECT_GT(undone, 3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NewRecordCut, ::testing::Values(Kind::Order, Kind::Application),
                         [](const auto& info) { return info.param == Kind::Order ? "Order" : "Application"; });

}  // namespace

// args: folder, n, application recno. Saves the finished application again and posts it.
AGRO_CHILD(posting_cut) {
  return actioncut::station(args, [&](storetest::ChildStation& st) -> std::function<bool()> {
    st.prompter.answers = {true};
    auto t = Farm::tables(st.store, Kind::Application);
    t.header.go(static_cast<uint32_t>(std::stoul(args.at(2))));
    treatments::OrderRecord r = treatments::loadRecord(Kind::Application, 2026, t);
    return [=, &st]() mutable {
      const treatments::SaveOutcome o = treatments::SALVARORDENTRATAMIENTO(st.store.services(), t, r, true, QStringLiteral("   1"), {});
      return o.posted;
    };
  });
}

namespace {

// The posting's register rows and the record's mark of posted: one save.
TEST(ActionSave, APostingsRowsAndItsMarkAreOneSave) {
  Farm farm;
  treatments::OrderRecord r = farm.newApplication();
  r.fecha = Date::fromYmd(2026, 12, 10);
  ASSERT_TRUE(farm.save(r).saved);
  const uint32_t recno = r.recno;
  farm.s().closeAll();
  int undone = 0;
  actioncut::cutAtEveryWrite(farm, "posting_cut", {std::to_string(recno)}, {"OPERADOR", farm.adviser, "Nombre"},
                             [&](storetest::Folder& f, bool through) {
                               const int rows = live(f, "CUADER1");
                               EXPECT_TRUE(rows == 4 || (!through && rows == 0)) << rows;
                               Cursor& h = f.c("APLICA");
                               h.go(recno);
                               EXPECT_EQ(h.get(tables::APLICA::Anotar), rows == 4);
                               undone += rows == 0;
                             });
  EXPECT_GT(undone, 3);
}

}  // namespace
