// Supplies: ACTUSUMI's checks, the save that lowers the lot under the lot's own lock (raced by
// several processes), and the quantity a saved supply keeps.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <algorithm>

#include "data/tables.h"
#include "platform/gui/data_grid.h"
#include "products/browoper.h"
#include "products/dialogs.h"
#include "products/lot_logic.h"
#include "products/lots.h"
#include "products/supplies.h"
#include "products_testing.h"
#include "support/dialogs.h"
#include "support/screenshots.h"
#include "ui/tget.h"

using namespace productstest;
using namespace products;
using Sup = tables::SUMINIS;
using Kind = testsupport::Shown::Kind;

namespace {

// The message is compared whole, trailing space included, so ACTUSUMI's text must end with that
// space.
const QString kZero = QStringLiteral("No se puede realizar la operación. La cantidad no puede ser cero. ");
const QString kNothingLeft = QStringLiteral("No queda producto para realizar la operación.");

// A distributor with one lot of 20 of which 10 are used, positioned on both.
struct SupplyShop : Shop {
  // Record number of the lot made in the constructor; tests read the lot back through it and pass
  // it to saveSupply on new supplies.
  uint32_t lotRecno = 0;
  SupplyShop() {
    // Today lies in the year the dialogs are opened for: the date field, which has the focus
    // when a dialog opens, passes its year check whenever the focus leaves it.
    fakes.clock.current = QDateTime(QDate(2024, 5, 2), QTime(9, 30, 0));
    position("OPERADOR", op("301", "DISTRIBUCIONES SUR", "B30000001", "3"));
    // 20 bought and 10 used, so every test starts with 10 left in this lot.
    lotRecno = lot("B30000001", "FOLPET 80", "L-7", 20, 10);
    // newSupplyFields copies the positioned lot, so the cursor must stand on it before newSupply
    // is called.
    c("ADQUISI").go(lotRecno);
  }
  // Builds a new supply from the positioned lot and operator, dated inside 2024. Only the quantity
  // varies between callers; price and buyer are fixed.
  Record newSupply(double quantity) {
    Record f = newSupplyFields(c("ADQUISI"), c("OPERADOR"), Date::fromYmd(2024, 5, 2));
    f.set(Sup::Cantidad, quantity);
    f.set(Sup::PrecioV, 12.5);
    f.set(Sup::Nombre, "APLICACIONES NORTE");
    return f;
  }
};

}  // namespace

TEST(SupplyLogic, ActusumiChecksTheQuantityAgainstTheLotBeforeTheSupply) {
  // queda1 and utiliza1 are the lot before the supply, and utiliza and queda are the lot after it.
  // A refused over-quantity reports 0 for both, while a refused zero keeps the lot as it was.
  const struct {
    double queda1, utiliza1, cantidad;
    bool ok;
    double utiliza, queda;
    QStringList messages;
  } cases[] = {
      {10, 10, 5, true, 15, 5, {}},
      {10, 10, 10, true, 20, 0, {}},
      {10, 10, 10.01, false, 0, 0, {"Cantidad incorrecta. No puede ser superior a 10,00"}},
      {10, 10, 0, false, 10, 10, {kZero}},
      {0, 20, 1, false, 0, 0, {"Cantidad incorrecta. No puede ser superior a 0,00", kNothingLeft}},
      {0, 20, 0, false, 20, 0, {kNothingLeft, kZero}},  // every step runs
      {10, 10, -5, false, 0, 0, {kNegativeQuantity}},   // would put 5 back into the lot
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cantidad);
    // 3.35 is the unit price and 21 the VAT percentage used for the amounts; the same values are
    // used in the rounding check below.
    const SupplyCheck r = ACTUSUMI(c.queda1, c.utiliza1, c.cantidad, 3.35, 21);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.messages, c.messages);
    EXPECT_DOUBLE_EQ(r.utiliza, c.utiliza);
    EXPECT_DOUBLE_EQ(r.queda, c.queda);
    // No amount is ever shown below zero, a refused negative quantity's included.
    for (double amount : {r.importe, r.iva, r.impTotal}) EXPECT_GE(amount, 0);
  }
  // Amounts from the decimal values as stored: 3.35 x 10.01 = 33.5335 -> 33.53; VAT 7.04.
  const SupplyCheck a = ACTUSUMI(20, 0, 10.01, 3.35, 21);
  // 33.53 x 21% = 7.0413, which rounds to 7.04; 33.53 + 7.04 gives the total of 40.57.
  EXPECT_DOUBLE_EQ(a.importe, 33.53);
  EXPECT_DOUBLE_EQ(a.iva, 7.04);
  EXPECT_DOUBLE_EQ(a.impTotal, 40.57);
}

TEST(SupplyStore, ASupplyCopiesTheLotAndLowersIt) {
  const struct {
    double quantity;
    bool stored;
    double lotUsed, lotLeft;
    QString lastBox;
  } cases[] = {
      {5, true, 15, 5, {}},
      {10, true, 20, 0, {}},
      {10.01, false, 10, 10, "Cantidad incorrecta. No puede ser superior a 10,00"},
      {-5, false, 10, 10, kNegativeQuantity},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quantity);
    SupplyShop s;
    Record f = s.newSupply(c.quantity);
    // A new save passes the lot's record, so the lot can be read again and lowered.
    EXPECT_EQ(saveSupply(s.s(), f, true, 0, s.lotRecno), c.stored);
    EXPECT_DOUBLE_EQ(s.num("ADQUISI", s.lotRecno, "Utiliza"), c.lotUsed);
    EXPECT_DOUBLE_EQ(s.num("ADQUISI", s.lotRecno, "Queda"), c.lotLeft);
    EXPECT_EQ(s.column("SUMINIS", "Lote").size(), c.stored ? 1 : 0);
    if (!c.stored) {
      // A refused save leaves its reason as the last text the prompter showed, and it writes no
      // supply row.
      EXPECT_EQ(s.fakes.prompter.lastText(), c.lastBox);
      continue;
    }
    // Only a stored supply ends with the summary box.
    EXPECT_EQ(s.fakes.prompter.shown.back().title, kSupplySummaryTitle);
    // With 20 bought, the lot shows the exhausted colour exactly when nothing is left: 10 used of
    // 20 does not, and 20 of 20 does.
    EXPECT_EQ(lotColor(20, c.lotUsed) == kLotExhausted, c.lotLeft == 0);
    data::OwnCursor sup(s.s().workspace(), Sup::kName);
    sup->goTop();
    // The fields ending in 1 hold the lot as it stood before the supply (20, 10, 10). The plain
    // fields hold the lot after the supply.
    const std::pair<const char*, double> stored[] = {{"Cantidad", c.quantity}, {"Utiliza", c.lotUsed}, {"Queda", c.lotLeft},
                                                     {"Cantidad1", 20},        {"Utiliza1", 10},        {"Queda1", 10}};
    for (const auto& [field, value] : stored) EXPECT_DOUBLE_EQ(sup->num(field), value) << field;
    EXPECT_EQ(sup->trimmed("Lote"), QStringLiteral("L-7"));
    EXPECT_EQ(sup->trimmed("NifOper"), QStringLiteral("B30000001"));
    EXPECT_EQ(sup->trimmed("Nombre"), QStringLiteral("APLICACIONES NORTE"));
  }
}

TEST(SupplyStore, TheLotIsReadAgainUnderItsLockAndASavedQuantityStays) {
  SupplyShop s;
  Record f = s.newSupply(5);  // the dialog opened with 10 left
  // Meanwhile an application elsewhere takes 8 of the lot.
  ASSERT_TRUE(decrementLot(s.s().workspace(), s.s().services(), s.lotRecno, 8).done);
  // The save reads the lot again under its lock and finds only 2, so 5 is refused even though the
  // record said 10.
  EXPECT_FALSE(saveSupply(s.s(), f, true, 0, s.lotRecno));
  EXPECT_EQ(s.fakes.prompter.lastText(), QStringLiteral("Cantidad incorrecta. No puede ser superior a 2,00"));
  EXPECT_TRUE(s.column("SUMINIS", "Lote").isEmpty());
  EXPECT_DOUBLE_EQ(s.num("ADQUISI", s.lotRecno, "Queda"), 2);

  // 2 is exactly what remains, so it is accepted and the lot drops to 0.
  f.set(Sup::Cantidad, 2);
  ASSERT_TRUE(saveSupply(s.s(), f, true, 0, s.lotRecno));
  EXPECT_DOUBLE_EQ(f.get(Sup::Queda1), 2);  // the copy of the lot as it stood under the lock
  EXPECT_DOUBLE_EQ(s.num("ADQUISI", s.lotRecno, "Queda"), 0);

  // The saved supply: its quantity cannot change; its buyer can, and the lot stays as it is.
  Cursor& sup = s.c("SUMINIS");
  sup.goTop();
  // Edits pass false and a zero lot record. The quantity is fixed once saved, so only the other
  // fields may change.
  Record e = positionedSupplyFields(sup);
  e.set(Sup::Cantidad, 1);
  EXPECT_FALSE(saveSupply(s.s(), e, false, 2, 0));
  EXPECT_EQ(s.fakes.prompter.lastText(), kSupplyQuantityFixed);
  e = positionedSupplyFields(sup);
  e.set(Sup::Nombre, "OTRO COMPRADOR");
  e.set(Sup::PrecioV, 10);
  // A price of 10 on the unchanged quantity of 2 gives an Importe of 20. The lot's Queda stays at
  // 0 because an edit does not touch the lot.
  ASSERT_TRUE(saveSupply(s.s(), e, false, 2, 0));
  // Reading the row again shows what the save wrote, not the cursor's earlier copy.
  sup.go(sup.recno());
  EXPECT_EQ(sup.trimmed("Nombre"), QStringLiteral("OTRO COMPRADOR"));
  EXPECT_DOUBLE_EQ(sup.num("Cantidad"), 2);
  EXPECT_DOUBLE_EQ(sup.num("Importe"), 20);
  EXPECT_DOUBLE_EQ(sup.num("Queda"), 0);
  EXPECT_DOUBLE_EQ(s.num("ADQUISI", s.lotRecno, "Queda"), 0);

  // Rows another station deleted while the dialog was open: nothing is written.
  e = positionedSupplyFields(sup);
  const uint32_t supplyRow = sup.recno();
  // Deletes the row under the open record, as another station would, before the edit is saved.
  s.erase("SUMINIS", supplyRow);
  sup.go(supplyRow);
  EXPECT_FALSE(saveSupply(s.s(), e, false, 2, 0));
  EXPECT_EQ(s.fakes.prompter.lastText(), data::kDeletedElsewhere);
  // A second lot of 10 with none used. It is erased after the record is built, so the save finds
  // the lot missing.
  const uint32_t other = s.lot("B30000001", "COBRE 50", "L-8", 10, 0);
  s.c("ADQUISI").go(other);
  Record g = s.newSupply(1);
  s.erase("ADQUISI", other);
  EXPECT_FALSE(saveSupply(s.s(), g, true, 0, other));
  EXPECT_EQ(s.fakes.prompter.lastText(), kLotGone);
  EXPECT_TRUE(s.column("SUMINIS", "Lote").isEmpty());
  // The erased lot cannot be lowered by an application either.
  EXPECT_FALSE(decrementLot(s.s().workspace(), s.s().services(), other, 1).done);
}

// args: folder, lot record, quantity, how many. Exit code: supplies stored.
AGRO_CHILD(products_supply) {
  try {
    // args: 0 is the folder, 1 the lot's record number, 2 the quantity of each supply and 3 how
    // many to try.
    storetest::ChildStation station(args.at(0));
    data::Store& store = station.store;
    platform::db::Cursor& lots = store.cursor(tables::alias::ADQUISI);
    platform::db::Cursor& ops = store.cursor(tables::alias::OPERADOR);
    ops.goTop();
    int done = 0;
    for (int i = 0; i < std::stoi(args.at(3)); ++i) {
      // The lot is positioned again on each pass, so each record copies the lot as this process
      // sees it at that moment.
      lots.go(static_cast<uint32_t>(std::stoul(args.at(1))));
      Record f = newSupplyFields(lots, ops, Date::fromYmd(2024, 5, 2));
      f.set(Sup::Cantidad, std::stod(args.at(2)));
      if (saveSupply(store, f, true, 0, lots.recno())) ++done;
    }
    // The exit code is the number of supplies stored. 100 marks an exception, which the parent
    // test rejects.
    return done;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 100;
  }
}

TEST(SupplyStore, StationsSupplyingFromOneLotNeverGoBelowZeroNorLoseASupply) {
  SupplyShop s;
  // Commits the lot and operator so the child processes, which open the folder themselves, can see
  // them.
  s.c("ADQUISI").commit();
  s.c("OPERADOR").commit();
  const std::string rec = std::to_string(s.lotRecno);
  // Four processes each try five supplies of 0.7 from the same lot: 20 attempts against 10 left.
  const std::vector<int> done = testsupport::runChildren(
      "products_supply", {{s.path(), rec, "0.7", "5"}, {s.path(), rec, "0.7", "5"}, {s.path(), rec, "0.7", "5"},
                          {s.path(), rec, "0.7", "5"}});
  int total = 0;
  for (int d : done) {
    ASSERT_LT(d, 100);
    total += d;
  }
  // 10 / 0.7 = 14.28, so only 14 fit and 0.2 remains. A lost or doubled decrement would change
  // this count or the remainder.
  EXPECT_EQ(total, 14);  // 14 x 0.7 = 9.8 of the 10 left
  EXPECT_NEAR(s.num("ADQUISI", s.lotRecno, "Queda"), 0.2, 1e-9);
  EXPECT_NEAR(s.num("ADQUISI", s.lotRecno, "Utiliza"), 19.8, 1e-9);
  // Every supply stored, each with the lot as it stood just before it: one chain from 10 down.
  data::OwnCursor sup(s.s().workspace(), Sup::kName);
  std::vector<double> before;
  for (sup->goTop(); !sup->eof(); sup->skip()) {
    // Each stored supply lowered the lot by exactly its own quantity.
    EXPECT_NEAR(sup->num("Queda1") - sup->num("Queda"), 0.7, 1e-9);
    before.push_back(sup->num("Queda1"));
  }
  ASSERT_EQ(before.size(), 14u);
  std::sort(before.begin(), before.end());
  // Sorted, the before-values run 0.9, 1.6, ... up to 0.9 + 0.7 x 13 = 10.0. No two supplies saw
  // the same lot, so none read it at the same time as another.
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(before[i], 0.9 + 0.7 * static_cast<double>(i), 1e-9);
}

TEST(SupplyDialog, AnExhaustedLotIsRefusedAndATypedQuantityIsSupplied) {
  using namespace testsupport::dialogs;
  SupplyShop s;
  // A lot with all 5 of its 5 used, which SUMINIS refuses with the exhausted message.
  const uint32_t empty = s.lot("B30000001", "COBRE 50", "L-0", 5, 5);
  s.c("ADQUISI").go(empty);
  EXPECT_FALSE(SUMINIS(s.s(), "Alta de nuevo apunte de Suministro ", true, 2024, nullptr));
  EXPECT_EQ(s.fakes.prompter.lastText(), kProductExhausted);

  s.c("ADQUISI").go(s.lotRecno);
  QString buyers;
  onNextDialog([&](QDialog* d) {
    auto* list = d->findChild<QComboBox*>(QStringLiteral("buyerList"));
    buyers = QString::number(list->count());
    // The field checks the quantity as it is typed, against the 10 left.
    type(d, "Cantidad", "12", Typing::Replace);  // more than the 10 left: refused in the field
    EXPECT_EQ(s.fakes.prompter.lastText(), QStringLiteral("Cantidad incorrecta. No puede ser superior a 10,00"));
    type(d, "Cantidad", "-5", Typing::Replace);  // refused: no amount computed from it shows
    EXPECT_EQ(s.fakes.prompter.lastText(), kNegativeQuantity);
    // None of the amount fields may show a minus sign computed from the refused -5.
    for (const char* amount : {"Importe", "IVA", "ImpTotal"})
      EXPECT_FALSE(d->findChild<ui::TGet*>(QLatin1String(amount))->text().contains(u'-')) << amount;
    type(d, "Cantidad", "4", Typing::Replace);
    accept(d, AfterAccept::MustClose);
  });
  EXPECT_TRUE(SUMINIS(s.s(), "Alta de nuevo apunte de Suministro ", true, 2024, nullptr));
  // One entry in the buyer list, the blank one, because this folder has no applicator.
  EXPECT_EQ(buyers, QStringLiteral("1"));  // the blank entry: no applicator in this folder
  // The lot had 10 left, and supplying 4 leaves 6.
  EXPECT_DOUBLE_EQ(s.num("ADQUISI", s.lotRecno, "Queda"), 6);
  EXPECT_EQ(s.fakes.prompter.shown.back().title, kSupplySummaryTitle);

  // An edit-free Aceptar on the saved supply stores what it shows: nothing changes.
  Cursor& sup = s.c("SUMINIS");
  sup.goTop();
  // The whole raw row is kept, so any field rewritten differently on save would show up in the
  // comparison.
  const std::string before = sup.record();
  onNextDialog([](QDialog* d) { accept(d, AfterAccept::MustClose); });
  EXPECT_TRUE(SUMINIS(s.s(), "Ver/Modificar apunte de Suministro ", false, 2024, nullptr));
  sup.go(sup.recno());
  EXPECT_EQ(sup.record(), before);
  EXPECT_DOUBLE_EQ(s.num("ADQUISI", s.lotRecno, "Queda"), 6);
}

// A new lot and a new supply propose today's date: Aceptar runs the date's year check on it as
// on a typed date, before anything is written.
TEST(SupplyDialog, AceptarChecksTheDateTheDialogProposed) {
  using namespace testsupport::dialogs;
  for (const bool lot : {true, false}) {
    SCOPED_TRACE(lot ? "lot" : "supply");
    SupplyShop s;
    // Moves today into 2026, so the date the dialog proposes fails the year check for 2024 or
    // 2023.
    s.fakes.clock.current = QDateTime(QDate(2026, 12, 15), QTime(9, 30, 0));
    s.c("ADQUISI").go(s.lotRecno);
    const auto rows = [&s, lot] { return s.column(lot ? "ADQUISI" : "SUMINIS", "Fecha").size(); };
    const auto before = rows();
    bool openAfterAceptar = false;
    QString said;
    onNextDialog([&](QDialog* d) {
      if (lot) type(d, "Lote", "L-9");
      type(d, "Cantidad", "1", Typing::Replace);
      // This first Aceptar must be refused and must leave the dialog open, with the year message
      // as the last text shown.
      accept(d);
      openAfterAceptar = d->isVisible();
      said = s.fakes.prompter.lastText();
      // 2 May 2024 passes the check, so the second Aceptar closes the dialog and writes exactly
      // one row.
      type(d, "Fecha", "02052024", Typing::Replace);
      accept(d, AfterAccept::MustClose);
    });
    const bool saved = lot ? ADQUISI(s.s(), "Alta de nuevo apunte de Adquisición ", true, 2024, nullptr)
                           : SUMINIS(s.s(), "Alta de nuevo apunte de Suministro ", true, 2024, nullptr);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(openAfterAceptar);
    EXPECT_EQ(said, QStringLiteral("El año de la fecha debe ser 2024 ó 2023"));
    EXPECT_EQ(rows(), before + 1);
  }
}

TEST(SupplyDialog, ANegativeQuantityIsRefusedInItsField) {
  using namespace testsupport::dialogs;
  SupplyShop s;
  bool refused = false, open = false;
  onNextDialog([&](QDialog* d) {
    type(d, "Cantidad", "-5", Typing::Replace);
    refused = d->findChild<ui::TGet*>(QStringLiteral("Cantidad"))->isRefused();
    accept(d);
    open = d->isVisible();
    // Cancelling after the refused Aceptar makes SUMINIS return false, with nothing written and
    // the lot still at 10.
    d->reject();
  });
  EXPECT_FALSE(SUMINIS(s.s(), "Alta de nuevo apunte de Suministro ", true, 2024, nullptr));
  EXPECT_TRUE(refused);
  EXPECT_TRUE(open);
  EXPECT_EQ(s.fakes.prompter.lastText(), kNegativeQuantity);
  EXPECT_TRUE(s.column("SUMINIS", "Lote").isEmpty());
  EXPECT_DOUBLE_EQ(s.num("ADQUISI", s.lotRecno, "Queda"), 10);
}

// A lot whose quantities would make stock out of nothing is not stored, new or changed.
TEST(LotStore, QuantitiesThatWouldMakeStockAreRefused) {
  const struct {
    const char* name;
    bool isNew;
    double cantidad, utiliza;
    QString message;
  } cases[] = {
      {"a new lot of nothing", true, 0, 0, kLotQuantityNotPositive},
      {"a new lot of less than nothing", true, -5, 0, kLotQuantityNotPositive},
      {"a lot changed to less than nothing", false, -20, 10, kLotQuantityNotPositive},
      {"a negative use typed", false, 20, -1, kLotUsedNegative},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SupplyShop s;
    Cursor& lots = s.c("ADQUISI");
    lots.go(s.lotRecno);
    const std::string before = lots.record();
    // A new lot starts from the catalogue and operator rows; a changed lot starts from the
    // positioned lot.
    Record f = c.isNew ? newLotFields(s.c("PRODUFI"), s.c("OPERADOR"), Date::fromYmd(2024, 5, 2)) : positionedLotFields(lots);
    f.set(tables::ADQUISI::Cantidad, c.cantidad);
    f.set(tables::ADQUISI::Utiliza, c.utiliza);
    EXPECT_FALSE(saveLot(s.s(), f, c.isNew));
    EXPECT_EQ(s.fakes.prompter.lastText(), c.message);
    EXPECT_EQ(s.column("ADQUISI", "Lote").size(), 1);
    lots.go(s.lotRecno);
    // A refused save leaves the lot's raw row exactly as it was.
    EXPECT_EQ(lots.record(), before);
  }
  // A negative use never reaches a lot from a treatment either.
  SupplyShop s;
  // A negative decrement would put 5 back into the lot, so it is refused and Queda stays at 10.
  EXPECT_FALSE(decrementLot(s.s().workspace(), s.s().services(), s.lotRecno, -5).done);
  EXPECT_DOUBLE_EQ(s.num("ADQUISI", s.lotRecno, "Queda"), 10);
}

TEST(SupplyDialog, Screenshot) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  // Screenshots are taken only when this environment variable names a folder.
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  SupplyShop s;
  s.op("201", "TRATAMIENTOS DEL ALJARAFE SL", "B41000002", "2");
  Cursor& l = s.c("ADQUISI");
  l.go(s.lotRecno);
  // Fills the lot's seller and product fields so the dialog in the picture shows them.
  l.replace(platform::db::RowValues()
                .set(tables::ADQUISI::Nombre, "AGROQUÍMICOS DEL SUR SA")
                .set(tables::ADQUISI::Nif, "A41000011")
                .set(tables::ADQUISI::Localidad, "SEVILLA")
                .set(tables::ADQUISI::PrecioV, 14.5)
                .set(tables::ADQUISI::MACTIVA, "FOLPET 80% WG"));
  testsupport::shootNextDialog(folder + QStringLiteral("/suminis.png"));
  SUMINIS(s.s(), "Alta de nuevo apunte de Suministro ", true, 2024, nullptr);
}

TEST(SupplyDialog, TheOperatorsWindowOpensItFromItsButtonsAndADoubleClick) {
  using namespace testsupport::dialogs;
  SupplyShop s;
  products::OperatorsWindow w(s.s(), 2024, 2024);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QString title;
  onNextDialog(
      [&](QDialog* d) {
        title = d->windowTitle();
        type(d, "Cantidad", "3", Typing::Replace);
        accept(d, AfterAccept::MustClose);
      },
      &w);
  click(w, "btnSupplyNew");
  EXPECT_EQ(title, QStringLiteral("Alta de nuevo apunte de Suministro "));
  // Supplying 3 of the 10 left leaves 7, and the supplies grid then shows the single new row.
  EXPECT_DOUBLE_EQ(s.num("ADQUISI", s.lotRecno, "Queda"), 7);
  auto* supplies = w.findChild<platform::gui::DataGrid*>(QStringLiteral("suppliesGrid"));
  ASSERT_EQ(supplies->model()->rowCount(), 1);
  onNextDialog(
      [&](QDialog* d) {
        title = d->windowTitle();
        d->reject();
      },
      &w);
  // The press selects the row's cell and the double click on the same spot opens the stored supply
  // for viewing or changing.
  const QRect cell = supplies->visualRect(supplies->model()->index(0, 2));
  QTest::mousePress(supplies->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(supplies->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_TRUE(title.startsWith(QStringLiteral("Ver/Modificar apunte de Sumisitro "))) << title.toStdString();
  w.accept();
}
