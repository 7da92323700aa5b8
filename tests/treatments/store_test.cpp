// Saving orders and applications: the first save with its enclosure rows, breakdown, counter
// and lot use; later saves, the posting into the register; and every lock refused on the way.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>

#include "platform/db/table.h"
#include "platform/files.h"
#include "products/lots.h"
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

// Another station using a lot: args folder, lot record, quantity. Exit code 0 when it was lowered.
AGRO_CHILD(treatments_use_lot) {
  try {
    storetest::ChildStation other(args.at(0));
    data::Store& store = other.store;
    const uint32_t lot = static_cast<uint32_t>(std::stoul(args.at(1)));
    return products::decrementLot(store.workspace(), store.services(), lot, std::stod(args.at(2))).done ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 100;
  }
}

// The first save of an application on a disk that refuses the breakdown rows: a file-size limit
// just under what the breakdown table needs, after the header and the enclosure rows went in.
// args: folder, then the Farm's holding, firm, enclosures and lots. Exit code 0 when the save was refused, undone and reported, without a crash.
AGRO_CHILD(treatments_save_on_a_full_disk) {
  try {
    storetest::ChildStation other(args.at(0));
    data::Store& store = other.store;
    std::vector<uint32_t> n;
    for (size_t i = 1; i <= 6; ++i) n.push_back(static_cast<uint32_t>(std::stoul(args.at(i))));
    treatments::OrderRecord r = Farm::newApplication(store, {n[0], n[1], n[2], n[3], n[4], n[5]}, other.clock.now());
    std::error_code ec;
    const auto limit = std::filesystem::file_size(platform::findFile(args.at(0), "APLICADE.DBF"), ec) + 1;
    rlimit lim{limit, limit};
    if (ec || setrlimit(RLIMIT_FSIZE, &lim) != 0) return 20;
    auto t = Farm::tables(store, Kind::Application);
    const treatments::SaveOutcome o =
        treatments::SALVARORDENTRATAMIENTO(store.services(), t, r, true, QStringLiteral("   1"), {});
    if (o.saved) return 21;
    if (other.prompter.shown.empty()) return 22;
    for (std::string_view table : {tables::APLICA::kName, tables::APLICAR::kName}) {
      data::OwnCursor c(store.workspace(), table);
      c->goTop();
      if (!c->eof()) return 23;  // an appended row was not undone
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 100;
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

// Each posted register row and each breakdown row takes its own enclosure's crop, and the
// spray volume per hectare is the entry's rate on every row, never a share of it.
TEST(ApplicationSave, RowsTakeTheirOwnEnclosuresCropAndTheSprayRate) {
  Farm f;
  Cursor& c = f.s().cursor(alias::CUADERNO);
  c.go(f.enc2);
  c.put(tables::CUADERNO::UsoSig, QStringLiteral("ALMENDRO"));
  treatments::OrderRecord r = f.newApplication();
  EXPECT_EQ(r.cultivo.trimmed(), QStringLiteral("ALMENDRO"));  // the header: the last enclosure's
  ASSERT_TRUE(f.save(r).saved);
  r.fecha = Date::fromYmd(2026, 12, 10);
  f.fakes.prompter.answers = {true};
  ASSERT_EQ(f.save(r).postedRows, 4);
  const QStringList crops = {"OLIVAR", "OLIVAR", "ALMENDRO", "ALMENDRO"};
  QStringList posted, broken;
  std::vector<double> litres, bdLitres;
  data::OwnCursor reg(f.s().workspace(), Reg::kName);
  for (reg->goTop(); !reg->eof(); reg->skip()) {
    posted << reg->trimmed(Reg::Cultivo);
    litres.push_back(reg->get(Reg::LitrosCal));
  }
  data::OwnCursor bd(f.s().workspace(), Bd::kName);
  for (bd->goTop(); !bd->eof(); bd->skip()) {
    broken << bd->trimmed(Bd::Cultivo);
    bdLitres.push_back(bd->get(Bd::LitrosCal));
  }
  EXPECT_EQ(posted, crops);
  EXPECT_EQ(broken, crops);
  EXPECT_EQ(litres, std::vector<double>(4, 1000));
  EXPECT_EQ(bdLitres, std::vector<double>(4, 1000));
}

// A lot at 20,000 a litre: 8 l make 160,000.00, whose 120,000.00 share on the 3 ha does not fit
// a breakdown row (N 8,2). The first save says so before writing anything, every time.
TEST(ApplicationSave, AShareTooWideRefusesTheFirstSaveWithNothingWritten) {
  Farm f;
  Cursor& l = f.s().cursor(alias::ADQUISI);
  l.go(f.lot1);
  l.put(tables::ADQUISI::PrecioV, 20000.0);
  treatments::OrderRecord r = f.newApplication();
  ASSERT_DOUBLE_EQ(r.productSlots[0].importe, 160000);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(f.save(r).saved);
    for (std::string_view table : {App::kName, tables::APLICAR::kName, Bd::kName}) EXPECT_EQ(f.count(table), 0) << table;
    const QString m = f.fakes.prompter.lastText();
    EXPECT_TRUE(m.contains(QStringLiteral("120000.00")) && m.contains(QStringLiteral("No se ha grabado nada"))) << m.toStdString();
  }
  EXPECT_DOUBLE_EQ(f.lotLeft(f.lot1), 50);
  Cursor& op = f.s().cursor(alias::OPERADOR);
  op.go(f.firm);
  EXPECT_EQ(op.get(tables::OPERADOR::NOrden), QStringLiteral("20260007"));
}

// A write refused by the disk after the header and enclosure rows: the rows appended so far are
// undone and the failure reported, without a crash.
TEST(ApplicationSave, AWriteRefusedAfterTheEnclosureRowsUndoesTheSave) {
  Farm f;
  // The breakdown table is made the largest file the save grows, so the limit stops it alone.
  Cursor& bd = f.s().cursor(alias::APLICADE);
  for (int i = 0; i < 200; ++i) bd.append(RowValues().set(Bd::NOrden, "19990001").set(Bd::Observa, "RELLENO"));
  bd.commit();
  f.s().closeAll();
  const Farm::Rows n = f.rows();
  std::vector<std::string> args{f.path()};
  for (uint32_t v : {n.holding, n.firm, n.enc1, n.enc2, n.lot1, n.lot2}) args.push_back(std::to_string(v));
  ASSERT_EQ(testsupport::runChildren("treatments_save_on_a_full_disk", {args}), std::vector<int>{0});
  f.s().ABREFI();
  EXPECT_EQ(f.count(App::kName), 0);
  EXPECT_EQ(f.count(tables::APLICAR::kName), 0);
  EXPECT_EQ(f.count(Bd::kName), 200);
}

// Another station uses 45 of the lot's 50 between the editor's stock check and the save: the
// check runs again while the lot is locked, and nothing is written.
TEST(ApplicationSave, ALotUsedElsewhereBeforeTheSaveWritesNothing) {
  Farm f;
  treatments::OrderRecord r = f.newApplication();
  ASSERT_DOUBLE_EQ(r.productSlots[0].cantidad, 8);
  f.s().cursor(alias::ADQUISI).commit();
  ASSERT_EQ(testsupport::runChildren("treatments_use_lot", {{f.path(), std::to_string(f.lot1), "45"}}), std::vector<int>{0});
  auto t = f.tables(Kind::Application);
  const auto recheck = [&f] {
    return products::VALIDACANTIDADPRODUCTO(f.s(), {f.lot1, f.lot2}, {8, 2}, true, QStringLiteral("APLICA"));
  };
  const treatments::SaveOutcome o =
      treatments::SALVARORDENTRATAMIENTO(f.fakes.services(), t, r, true, QStringLiteral("   1"), f.consume(), recheck);
  EXPECT_FALSE(o.saved);
  EXPECT_EQ(f.count(App::kName), 0);
  EXPECT_EQ(f.count(Bd::kName), 0);
  EXPECT_DOUBLE_EQ(f.lotLeft(f.lot1), 5);  // the other station's use stands; ours was never half made
  EXPECT_EQ(f.fakes.prompter.shown.back().kind, testsupport::Shown::Stop);

  // With the lot held by another station the save waits for it, then writes nothing.
  OtherCopy other(f.path(), tables::ADQUISI::kName, "record " + std::to_string(f.lot2));
  ASSERT_TRUE(other.holding());
  r = f.newApplication();
  r.productSlots[0].cantidad = 4;
  EXPECT_FALSE(treatments::SALVARORDENTRATAMIENTO(f.fakes.services(), t, r, true, QStringLiteral("   1"), f.consume(), recheck).saved);
  EXPECT_EQ(f.count(App::kName), 0);
  EXPECT_EQ(f.fakes.prompter.lastText(), data::kCannotAdd);
}

// The other station comes between the check and the save: it finds the lot locked by the save,
// waits and is refused, so both decrements can never be made against one stock figure.
TEST(ApplicationSave, AStationUsingTheLotDuringTheSaveWaitsAndNoDecrementIsLost) {
  Farm f;
  treatments::OrderRecord r = f.newApplication();
  f.s().cursor(alias::ADQUISI).commit();
  auto t = f.tables(Kind::Application);
  int other = -1;
  const auto recheck = [&] {
    const bool ok = products::VALIDACANTIDADPRODUCTO(f.s(), {f.lot1, f.lot2}, {8, 2}, true, QStringLiteral("APLICA"));
    other = testsupport::runChildren("treatments_use_lot", {{f.path(), std::to_string(f.lot1), "45"}})[0];
    return ok;
  };
  const treatments::SaveOutcome o =
      treatments::SALVARORDENTRATAMIENTO(f.fakes.services(), t, r, true, QStringLiteral("   1"), f.consume(), recheck);
  EXPECT_TRUE(o.saved);
  EXPECT_EQ(other, 1);  // refused: the lot was held
  EXPECT_DOUBLE_EQ(f.lotLeft(f.lot1), 42);
  EXPECT_FALSE(f.fakes.prompter.lastText().contains(QStringLiteral("NO ANOTADO"))) << f.fakes.prompter.lastText().toStdString();
}

TEST(OrderSave, APostingWithAShareTooWideWritesNoRowAndSaysWhich) {
  Farm f;
  Cursor& l = f.s().cursor(alias::ADQUISI);
  l.go(f.lot1);
  l.put(tables::ADQUISI::PrecioV, 20000.0);
  Cursor& op = f.s().cursor(alias::OPERADOR);
  op.go(f.adviser);
  treatments::OrderRecord r = treatments::newRecord(
      Kind::Order, 2026, {f.s().cursor(alias::EXPLOTA), op, f.s().cursor(alias::PATRON), f.s().cursor(alias::CUADERNO)},
      {treatments::lotRowLine(l)}, {f.enc1, f.enc2}, {}, f.fakes.clock.now());
  ASSERT_TRUE(f.save(r).saved);  // the header holds 160,000.00
  r.fecha = Date::fromYmd(2026, 12, 10);
  for (int attempt = 0; attempt < 2; ++attempt) {
    f.fakes.prompter.answers = {true};
    const treatments::SaveOutcome o = f.save(r);
    EXPECT_EQ(o.postedRows, 0);
    EXPECT_FALSE(o.posted);
    EXPECT_EQ(f.count(Reg::kName), 0);
    const QString m = f.fakes.prompter.lastText();
    EXPECT_TRUE(m.contains(QStringLiteral("recinto 1-2")) && m.contains(QStringLiteral("120000.00"))) << m.toStdString();
  }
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
