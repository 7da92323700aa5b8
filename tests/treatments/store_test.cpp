// Saving orders and applications: the first save with its enclosure rows, breakdown, counter
// and lot use; later saves, the posting into the register; and every lock refused on the way.
#include <gtest/gtest.h>

#include "platform/db/table.h"
#include "treatments_testing.h"

using namespace treatmentstest;
using treatments::Kind;
using Tones = std::vector<std::pair<int, int>>;

// args: folder, table, what ("record <n>" or "append"), ready file, release file.
AGRO_CHILD(treatments_hold) {
  try {
    auto t = platform::db::Table::open(platform::findFile(args.at(0), args.at(1) + ".DBF"), platform::db::OpenMode::Shared);
    const std::string& what = args.at(2);
    bool ok = true;
    if (what.rfind("record ", 0) == 0) ok = t->lock(static_cast<uint32_t>(std::stoul(what.substr(7))));
    if (what == "append") ok = t->lockHeader();
    if (!ok) return 2;
    storetest::touch(args.at(3));
    return storetest::waitForFile(args.at(4), 120) ? 0 : 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

namespace treatmentstest {

OtherCopy::OtherCopy(const std::string& folder, std::string_view table, const std::string& what) {
  static int serial = 0;
  ++serial;
  ready_ = folder + "/.t-ready-" + std::to_string(serial);
  release_ = folder + "/.t-release-" + std::to_string(serial);
  pid_ = testsupport::startChild("treatments_hold", {folder, std::string(table), what, ready_, release_});
  ok_ = storetest::waitForFile(ready_);
}

void OtherCopy::release() {
  if (pid_ < 0) return;
  storetest::touch(release_);
  testsupport::waitChild(pid_);
  pid_ = -1;
}

}  // namespace treatmentstest

namespace {

using Bd = tables::APLICADE;
using Reg = tables::CUADER1;
using App = tables::APLICA;
const Tones kFailTones = {{400, 2}, {200, 2}};

struct BdRow {
  QString identifi, fitoNum;
  double fitoCan, importe, dosis;
};
std::vector<BdRow> breakdown(Farm& f) {
  data::OwnCursor c(f.s().workspace(), Bd::kName);
  std::vector<BdRow> out;
  for (c->goTop(); !c->eof(); c->skip())
    out.push_back({c->trimmed(Bd::Identifi), c->trimmed(Bd::FitoNum), c->get(Bd::FitoCan), c->get(Bd::Importe), c->get(Bd::Dosis)});
  return out;
}

int questions(Farm& f) {
  int n = 0;
  for (const auto& s : f.fakes.prompter.shown) n += s.kind == testsupport::Shown::Question;
  return n;
}

TEST(ApplicationSave, FirstSaveWritesEverythingOnceThenPostingWritesTheRegister) {
  Farm f;
  treatments::OrderRecord r = f.newApplication();
  ASSERT_EQ(r.numePro, 2);
  ASSERT_EQ(r.numeRec, 2);
  EXPECT_DOUBLE_EQ(r.superTra, 4);
  EXPECT_DOUBLE_EQ(r.productSlots[0].cantidad, 8);  // 2 per ha on 4 ha
  EXPECT_DOUBLE_EQ(r.productSlots[0].importe, 40);
  EXPECT_EQ(r.nOrden, QStringLiteral("20260008"));
  EXPECT_EQ(r.applicator.nif.trimmed(), QStringLiteral("66666666C"));  // the firm's chosen person is shown
  EXPECT_EQ(r.desEqui, QStringLiteral("ATOMIZADOR"));

  // A first save with a treatment date: finished, never posted, no question.
  r.fecha = Date::fromYmd(2026, 12, 10);
  const treatments::SaveOutcome first = f.save(r);
  EXPECT_TRUE(first.saved);
  EXPECT_EQ(questions(f), 0);
  EXPECT_EQ(f.count(App::kName), 1);
  EXPECT_EQ(f.count(tables::APLICAR::kName), 2);
  EXPECT_EQ(f.count(Reg::kName), 0);
  Cursor& h = f.s().cursor(alias::APLICA);
  EXPECT_TRUE(h.get(App::Terminar));
  EXPECT_FALSE(h.get(App::Anotar));
  // The firm is stored, not the person shown; the person apart.
  EXPECT_EQ(h.trimmed(App::NifApli), QStringLiteral("B23000001"));
  EXPECT_EQ(h.trimmed(App::NifAplix), QStringLiteral("66666666C"));
  EXPECT_DOUBLE_EQ(h.get(App::Importe), 40 + 10);
  data::OwnCursor rows(f.s().workspace(), tables::APLICAR::kName);
  rows->goTop();
  EXPECT_EQ(rows->trimmed(tables::APLICAR::NifAse), QStringLiteral("B23000001"));

  const std::vector<BdRow> bd = breakdown(f);
  ASSERT_EQ(bd.size(), 4u);
  EXPECT_EQ(bd[0].identifi, QStringLiteral("1-1"));
  EXPECT_DOUBLE_EQ(bd[0].fitoCan, 2);
  EXPECT_DOUBLE_EQ(bd[0].importe, 10);
  EXPECT_DOUBLE_EQ(bd[0].dosis, 2);
  EXPECT_DOUBLE_EQ(bd[2].fitoCan, 6);
  EXPECT_DOUBLE_EQ(bd[2].importe, 30);
  EXPECT_DOUBLE_EQ(bd[2].dosis, 2);
  EXPECT_DOUBLE_EQ(bd[1].fitoCan, 0.5);  // 0.5 per ha of the second lot on 1 ha

  // Counter moved on; lots consumed once.
  Cursor& op = f.s().cursor(alias::OPERADOR);
  op.go(f.firm);
  EXPECT_EQ(op.get(tables::OPERADOR::NOrden), QStringLiteral("20260008"));
  EXPECT_DOUBLE_EQ(f.lotLeft(f.lot1), 42);
  EXPECT_DOUBLE_EQ(f.lotLeft(f.lot2), 48);

  // A later save asks; Yes posts one register row per enclosure and product.
  f.fakes.prompter.answers = {true};
  const treatments::SaveOutcome second = f.save(r);
  EXPECT_EQ(second.postedRows, 4);
  EXPECT_TRUE(second.posted);
  EXPECT_EQ(f.count(Reg::kName), 4);
  EXPECT_TRUE(f.fakes.prompter.lastText().contains(QStringLiteral("se han anotado   4 registros correspondientes a esta aplicación")));
  data::OwnCursor reg(f.s().workspace(), Reg::kName);
  reg->goTop();
  EXPECT_EQ(reg->get(Reg::Hora), r.hora);
  EXPECT_EQ(reg->get(Reg::Fecha), r.fecha);
  EXPECT_EQ(reg->trimmed(Reg::NifApli), QStringLiteral("B23000001"));

  // Saved again: no question, nothing posted twice, one breakdown, no second consumption.
  const int asked = questions(f);
  EXPECT_TRUE(f.save(r).saved);
  EXPECT_EQ(questions(f), asked);
  EXPECT_EQ(f.count(Reg::kName), 4);
  EXPECT_EQ(breakdown(f).size(), 4u);
  EXPECT_DOUBLE_EQ(f.lotLeft(f.lot1), 42);

  // Blanking the date of a posted record: not finished, still posted.
  r.fecha = Date{};
  f.save(r);
  h.go(r.recno);
  EXPECT_FALSE(h.get(App::Terminar));
  EXPECT_TRUE(h.get(App::Anotar));
}

TEST(ApplicationSave, NoToThePostingAsksAgainAndAnIssueDateOfLastYearKeepsOneBreakdown) {
  Farm f;
  treatments::OrderRecord r = f.newApplication();
  ASSERT_TRUE(f.save(r).saved);
  r.fecha = Date::fromYmd(2026, 12, 12);
  r.fOrden = Date::fromYmd(2025, 12, 30);
  f.fakes.prompter.answers = {false, false};
  f.save(r);
  f.save(r);
  EXPECT_EQ(questions(f), 2);
  EXPECT_EQ(f.count(Reg::kName), 0);
  EXPECT_EQ(breakdown(f).size(), 4u);
}

TEST(ApplicationSave, ARefusedStockCheckWritesNothing) {
  Farm f;
  treatments::OrderRecord r = f.newApplication();
  EXPECT_FALSE(f.save(r, false).saved);
  EXPECT_EQ(f.count(App::kName), 0);
  EXPECT_EQ(f.count(Bd::kName), 0);
  EXPECT_DOUBLE_EQ(f.lotLeft(f.lot1), 50);
}

// Each lock of a first save refused in turn: no header, no rows, no stock used.
TEST(ApplicationSave, AFirstSaveWithAnyLockRefusedLeavesNothingBehind) {
  for (std::string_view table : {tables::APLICAR::kName, tables::APLICADE::kName, tables::APLICA::kName}) {
    Farm f;
    treatments::OrderRecord r = f.newApplication();
    OtherCopy other(f.path(), table, "append");
    ASSERT_TRUE(other.holding());
    EXPECT_FALSE(f.save(r).saved) << table;
    EXPECT_EQ(f.count(App::kName), 0) << table;
    EXPECT_EQ(f.count(tables::APLICAR::kName), 0) << table;
    EXPECT_EQ(f.count(Bd::kName), 0) << table;
    EXPECT_DOUBLE_EQ(f.lotLeft(f.lot1), 50) << table;
    EXPECT_EQ(f.fakes.sound.tones, kFailTones) << table;
    EXPECT_EQ(f.fakes.prompter.lastText(), data::kCannotAdd) << table;
    // Once the other copy lets go, the same record saves whole.
    other.release();
    EXPECT_TRUE(f.save(r).saved) << table;
    EXPECT_EQ(f.count(tables::APLICAR::kName), 2) << table;
  }
}

TEST(ApplicationSave, ARefusedCounterLockOnlySoundsAndTheCounterNeverGoesBack) {
  Farm f;
  {
    treatments::OrderRecord r = f.newApplication();
    OtherCopy other(f.path(), tables::OPERADOR::kName, "record " + std::to_string(f.firm));
    ASSERT_TRUE(other.holding());
    EXPECT_TRUE(f.save(r).saved);
    EXPECT_EQ(f.fakes.sound.tones, kFailTones);
  }
  Cursor& op = f.s().cursor(alias::OPERADOR);
  op.go(f.firm);
  EXPECT_EQ(op.get(tables::OPERADOR::NOrden), QStringLiteral("20260007"));
  // A lower number typed by the user leaves the counter where it was.
  treatments::OrderRecord r = f.newApplication();
  r.nOrden = QStringLiteral("20260003");
  ASSERT_TRUE(f.save(r).saved);
  op.go(f.firm);
  EXPECT_EQ(op.get(tables::OPERADOR::NOrden), QStringLiteral("20260007"));
  // The number is not unique: the save still goes through.
  auto t = f.tables(Kind::Application);
  EXPECT_TRUE(treatments::numberInUse(t, Kind::Application, QStringLiteral("B23000001"), QStringLiteral("20260003")));
  EXPECT_FALSE(treatments::numberInUse(t, Kind::Application, QStringLiteral("B23000001"), QStringLiteral("20260099")));
}

TEST(ApplicationSave, ABreakdownRowAnotherCopyHoldsStopsTheWholeLaterSave) {
  Farm f;
  treatments::OrderRecord r = f.newApplication();
  ASSERT_TRUE(f.save(r).saved);
  r.observa = QStringLiteral("CAMBIADO");
  f.fakes.sound.tones.clear();
  {
    OtherCopy other(f.path(), Bd::kName, "record 3");
    ASSERT_TRUE(other.holding());
    EXPECT_FALSE(f.save(r).saved);
  }
  EXPECT_EQ(f.fakes.sound.tones, kFailTones);
  EXPECT_EQ(f.fakes.prompter.lastText(), data::kCannotDelete);
  EXPECT_EQ(breakdown(f).size(), 4u);
  EXPECT_EQ(storetest::fileRecords(f.path(), "APLICADE"), 4u);  // nothing deleted, nothing added
  Cursor& h = f.s().cursor(alias::APLICA);
  h.go(r.recno);
  EXPECT_EQ(h.trimmed(App::Observa), QString());
  EXPECT_TRUE(f.save(r).saved);
  EXPECT_EQ(breakdown(f).size(), 4u);
}

TEST(ApplicationSave, ARefusedRegisterLockLeavesTheRecordUnpostedAndTheRetryWritesOnlyWhatIsMissing) {
  Farm f;
  treatments::OrderRecord r = f.newApplication();
  ASSERT_TRUE(f.save(r).saved);
  r.fecha = Date::fromYmd(2026, 12, 12);
  {
    OtherCopy other(f.path(), Reg::kName, "append");
    ASSERT_TRUE(other.holding());
    f.fakes.prompter.answers = {true};
    const treatments::SaveOutcome o = f.save(r);
    EXPECT_EQ(o.postedRows, 0);
    EXPECT_FALSE(o.posted);
  }
  EXPECT_EQ(f.count(Reg::kName), 0);

  // An interrupted posting left one of the four rows: the retry adds the other three only.
  Cursor& reg = f.s().cursor(alias::CUADER1);
  reg.append(RowValues()
                 .set(Reg::CAMPANA, "2026")
                 .set(Reg::NExplota, "   1")
                 .set(Reg::NParcela, "  1")
                 .set(Reg::NRecinto, "  2")
                 .set(Reg::Identifi, "1-2")
                 .set(Reg::Identi2, "A")
                 .set(Reg::NOrden, r.nOrden)
                 .set(Reg::Hora, r.hora)
                 .set(Reg::FitoNum, r.productSlots[1].nRegistro));
  f.fakes.prompter.answers = {true};
  const treatments::SaveOutcome o = f.save(r);
  EXPECT_EQ(o.postedRows, 3);
  EXPECT_TRUE(o.posted);
  EXPECT_EQ(f.count(Reg::kName), 4);
  EXPECT_TRUE(f.fakes.prompter.lastText().contains(QStringLiteral("anotado   3 registros")));
}

TEST(ApplicationSave, ATreatmentDateOutsideTheCampaignIsNotPosted) {
  Farm f;
  treatments::OrderRecord r = f.newApplication();
  ASSERT_TRUE(f.save(r).saved);
  r.fecha = Date::fromYmd(2023, 5, 1);
  EXPECT_TRUE(f.save(r).saved);
  EXPECT_EQ(questions(f), 0);
  EXPECT_EQ(f.count(Reg::kName), 0);
  EXPECT_EQ(f.fakes.prompter.shown.back().kind, testsupport::Shown::Stop);
}

TEST(OrderSave, AnOrderStoresNoLotAndItsRowsCarryTheAdviser) {
  Farm f;
  Cursor& op = f.s().cursor(alias::OPERADOR);
  op.go(f.adviser);
  Cursor& l = f.s().cursor(alias::ADQUISI);
  l.go(f.lot1);
  // Even a line carrying lot columns leaves an order's lot fields blank.
  const QStringList lines{treatments::lotRowLine(l)};
  treatments::OrderRecord r = treatments::newRecord(
      Kind::Order, 2026, {f.s().cursor(alias::EXPLOTA), op, f.s().cursor(alias::PATRON), f.s().cursor(alias::CUADERNO)}, lines,
      {f.enc2}, {}, f.fakes.clock.now());
  EXPECT_EQ(r.productSlots[0].lote, QString());
  EXPECT_EQ(r.adviser.nif.trimmed(), QStringLiteral("33333333P"));
  EXPECT_EQ(r.applicator.nif.trimmed(), QStringLiteral("55555555B"));
  EXPECT_EQ(r.cultivo.trimmed(), QStringLiteral("OLIVAR"));
  ASSERT_TRUE(f.save(r).saved);
  Cursor& h = f.s().cursor(alias::ORDENES);
  EXPECT_EQ(h.trimmed(tables::ORDENES::Lote1), QString());
  EXPECT_EQ(h.trimmed(tables::ORDENES::NifApli), QStringLiteral("55555555B"));
  EXPECT_EQ(f.count(Bd::kName), 0);
  data::OwnCursor rows(f.s().workspace(), tables::ORDENESR::kName);
  rows->goTop();
  EXPECT_EQ(rows->trimmed(tables::ORDENESR::NifAse), QStringLiteral("33333333P"));
  op.go(f.adviser);
  EXPECT_EQ(op.get(tables::OPERADOR::NOrden), QStringLiteral("20260042"));
  EXPECT_DOUBLE_EQ(f.lotLeft(f.lot1), 50);  // orders use no stock

  // Reopened: the labels come from its enclosure rows.
  auto t = f.tables(Kind::Order);
  const treatments::OrderRecord back = treatments::loadRecord(Kind::Order, 2026, t);
  EXPECT_EQ(back.enclosureLabels, QStringList{QStringLiteral("1-2           3.0000 Has.")});
  EXPECT_EQ(back.numePro, 1);
  EXPECT_EQ(back.nOrden, r.nOrden);
}

TEST(OrderSave, NoEnclosureChosenGivesABlankCropAndSharesNothing) {
  Farm f;
  Cursor& op = f.s().cursor(alias::OPERADOR);
  op.go(f.adviser);
  Cursor& l = f.s().cursor(alias::ADQUISI);
  l.go(f.lot1);
  treatments::OrderRecord r = treatments::newRecord(
      Kind::Order, 2026, {f.s().cursor(alias::EXPLOTA), op, f.s().cursor(alias::PATRON), f.s().cursor(alias::CUADERNO)},
      {treatments::lotRowLine(l)}, {}, {}, f.fakes.clock.now());
  EXPECT_EQ(r.cultivo, QString());
  EXPECT_EQ(r.numeRec, 0);
  EXPECT_DOUBLE_EQ(r.productSlots[0].cantidad, 0);
  ASSERT_TRUE(f.save(r).saved);
  r.fecha = Date::fromYmd(2026, 12, 1);
  f.fakes.prompter.answers = {true};
  const treatments::SaveOutcome o = f.save(r);
  EXPECT_EQ(o.postedRows, 0);
  EXPECT_TRUE(o.posted);  // nothing was due, so nothing is missing
}

}  // namespace
