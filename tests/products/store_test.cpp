// Operators, products and lots against their tables: Accept's checks and saves, the frozen tax
// number and type, the duplicate registration question, the lot dialog's lost update, and the
// stock decrement raced by several processes.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/db/table.h"
#include "products/catalogue.h"
#include "products/lots.h"
#include "products/operators.h"
#include "data/tables.h"
#include "products_testing.h"

using namespace productstest;
using namespace products;
using Kind = testsupport::Shown::Kind;

// The new operator reuses the applicator's code and the adviser's tax number, so both messages
// come back: the code first, then the nif naming its owner as code-name.
TEST(OperatorsStore, AcceptChecksCodeAndTaxNumberOnNewAndEdited) {
  Shop s;
  s.op("101", "ASESORA SUR", "B11111111", "1");
  const uint32_t applicator = s.op("201", "APLICA SA", "B22222222", "2");

  Record f = newOperatorFields();
  f.set(tables::OPERADOR::Codigo, "201");
  f.set(tables::OPERADOR::Tipo, "2");
  f.set(tables::OPERADOR::Nif, "B11111111");
  EXPECT_EQ(operatorAcceptMessages(s.s().cursor(tables::alias::OPERADOR), s.s().workspace(), f, true, 0),
            (QStringList{kCodeInUse, "Ese NIF/CIF pertenece a otro operador ( 101-ASESORA SUR ). Por favor, introduzca otro"}));

  // An edited operator keeps its own code and number, and cannot take another's number.
  s.position("OPERADOR", applicator);
  Record e = positionedOperatorFields(s.c("OPERADOR"));
  // The edited operator's own record number is passed, so its own code and nif raise nothing.
  // Taking the adviser's nif gives exactly one message.
  EXPECT_TRUE(operatorAcceptMessages(s.s().cursor(tables::alias::OPERADOR), s.s().workspace(), e, false, applicator).isEmpty());
  e.set(tables::OPERADOR::Nif, "B11111111");
  EXPECT_EQ(operatorAcceptMessages(s.s().cursor(tables::alias::OPERADOR), s.s().workspace(), e, false, applicator).size(), 1);
}

TEST(OperatorsStore, NewApplicatorSavedWholeWithCounterFolderAndReminder) {
  Shop s;
  Record f = newOperatorFields();
  f.set(tables::OPERADOR::Codigo, "201");
  f.set(tables::OPERADOR::Tipo, "2");
  f.set(tables::OPERADOR::Nombre, "TRATAMIENTOS DEL ALJARAFE");
  // The nif is stored trimmed with its case kept. NOrden is the year followed by four zeros, and a
  // folder named "OPER" + nif is made under the shop's path.
  f.set(tables::OPERADOR::Nif, "  b41000002 ");
  ASSERT_TRUE(saveOperator(s.s(), f, true, 2024));
  EXPECT_EQ(s.column("OPERADOR", "NOrden"), QStringList{"20240000"});
  EXPECT_EQ(s.column("OPERADOR", "Nif"), QStringList{"b41000002"});
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(s.path()) / "OPERb41000002"));
  // A type "2" operator is saved with the applicator reminder shown.
  EXPECT_EQ(s.fakes.prompter.lastText(), kApplicatorReminder);
  EXPECT_EQ(s.c("OPERADOR").trimmed("Nombre"), QStringLiteral("TRATAMIENTOS DEL ALJARAFE"));
}

TEST(OperatorsStore, TaxNumberAndTypeFrozenOnceUsed) {
  Shop s;
  const uint32_t applicator = s.op("201", "APLICA SA", "B22222222", "2");
  const uint32_t adviser = s.op("101", "ASESORA", "B11111111", "1");
  // The applicator is in use through a lot with its NifOper, and the adviser through an order with
  // its NifAse.
  s.lot("B22222222", "FUNGI", "L1", 10, 0);
  s.add("ORDENES", Row().set("NifAse", "B11111111").set("NExplota", "   9").set("NOrden", "20240001"));

  for (uint32_t r : {applicator, adviser}) {
    s.position("OPERADOR", r);
    EXPECT_TRUE(positionedOperatorInUse(s.s().cursor(tables::alias::OPERADOR), s.s().workspace()));
    // The fields are read again before each attempt, so each save changes one thing only: type,
    // nif, then town.
    Record f = positionedOperatorFields(s.c("OPERADOR"));
    f.set(tables::OPERADOR::Tipo, "3");
    EXPECT_FALSE(saveOperator(s.s(), f, false, 2024));
    EXPECT_EQ(s.fakes.prompter.lastText(), kFrozenOperator);
    f = positionedOperatorFields(s.c("OPERADOR"));
    f.set(tables::OPERADOR::Nif, "X9");
    EXPECT_FALSE(saveOperator(s.s(), f, false, 2024));
    // Other data still change.
    f = positionedOperatorFields(s.c("OPERADOR"));
    f.set(tables::OPERADOR::Localidad, "UTRERA");
    EXPECT_TRUE(saveOperator(s.s(), f, false, 2024));
  }
  // Both types are still what was stored; the table order is applicator, then adviser.
  EXPECT_EQ(s.column("OPERADOR", "Tipo"), (QStringList{"2", "1"}));

  // An applicator without lots (the adviser's orders do not count for it) can change.
  const uint32_t free = s.op("202", "SIN LOTES", "B33333333", "2");
  // An order naming this applicator as NifAse does not count; only lots put an applicator in use.
  s.add("ORDENES", Row().set("NifAse", "B33333333"));
  s.position("OPERADOR", free);
  EXPECT_FALSE(positionedOperatorInUse(s.s().cursor(tables::alias::OPERADOR), s.s().workspace()));
}

// args: folder, table, ready file, release file. Holds the table's append lock meanwhile.
AGRO_CHILD(products_hold_append) {
  try {
    // Holds the header lock from another process and signals through the ready file. It then
    // waits, up to waitForFile's limit of 120, for the release file. Exit codes: 0 released, 2
    // lock not taken, 3 no release, 1 exception.
    auto t = platform::db::Table::open(platform::findFile(args.at(0), args.at(1) + ".DBF"), storetest::OpenMode::Shared);
    if (!t->lockHeader()) return 2;
    storetest::touch(args.at(2));
    return storetest::waitForFile(args.at(3), 120) ? 0 : 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

TEST(OperatorsStore, FailedAppendLockLeavesNoRow) {
  Shop s;
  const std::string ready = s.path() + "/.ready", release = s.path() + "/.release";
  const int pid = testsupport::startChild("products_hold_append", {s.path(), "OPERADOR", ready, release});
  // Waiting for the ready file ensures the lock is held before saveOperator tries to append.
  ASSERT_TRUE(storetest::waitForFile(ready));
  Record f = newOperatorFields();
  f.set(tables::OPERADOR::Codigo, "301");
  f.set(tables::OPERADOR::Tipo, "3");
  EXPECT_FALSE(saveOperator(s.s(), f, true, 2024));
  EXPECT_EQ(s.fakes.prompter.lastText(), data::kCannotAdd);
  storetest::touch(release);
  EXPECT_EQ(testsupport::waitChild(pid), 0);
  // The failed append left no row behind, not even once the lock was freed.
  EXPECT_EQ(storetest::fileRecords(s.path(), "OPERADOR"), 0u);
}

TEST(OperatorsStore, SellerAndBuyerListsByTaxNumber) {
  Shop s;
  s.op("301", "DISTRIBUIDORA", "B30000001", "3");
  s.op("302", "DISTRIBUIDORA", "B30000002", "3");  // same name, another seller
  s.op("201", "APLICADOR", "B20000001", "2");
  s.op("101", "ASESOR", "B10000001", "1");
  // Only type "3" operators other than the given nif are listed, after a first line of 150 blanks.
  // The second seller has the same name and is told apart by its nif.
  const QStringList sellers = FILTRASUMINISTRADOR(s.s(), "B30000001");
  ASSERT_EQ(sellers.size(), 2);
  EXPECT_EQ(sellers[0], QString(150, ' '));
  EXPECT_EQ(parsePartyLine(sellers[1]).nif, QStringLiteral("B30000002"));
  // The blank line and the applicator: the sellers and the adviser are not buyers.
  const QStringList buyers = FILTRACOMPRADOR(s.s());
  ASSERT_EQ(buyers.size(), 2);
  EXPECT_EQ(parsePartyLine(buyers[1]).nombre, QStringLiteral("APLICADOR"));
}

TEST(CatalogueStore, RegisterLookUpConvertsDosText) {
  Shop s;
  // FITOSA is stored in DOS 850 (0xA5 is Ñ, 0xD6 is Í there); the look-up copies the letters.
  Cursor& reg = s.c("FITOSA");
  reg.append(platform::db::RowValues()
                 .set(tables::FITOSA::Registro, "25123")
                 .set(tables::FITOSA::Nombre, "ESPAÑOL FUNGICIDA")
                 .set(tables::FITOSA::Formulado, "AZUFRE 80% [WG] P/P")
                 .set(tables::FITOSA::Titular, "QUÍMICA SA"));
  Record f = newProductFields(s.c("FITOSA"));
  EXPECT_TRUE(lookUpRegister(s.s().workspace(), f, "25123"));
  EXPECT_EQ(f.trimmed(tables::PRODUFI::Concepto), QStringLiteral("ESPAÑOL FUNGICIDA"));
  EXPECT_EQ(f.trimmed(tables::PRODUFI::Titular), QStringLiteral("QUÍMICA SA"));
  EXPECT_EQ(f.trimmed(tables::PRODUFI::MACTIVA), QStringLiteral("AZUFRE 80% [WG] P/P"));
  f.set(tables::PRODUFI::Concepto, "MIO");
  // An unknown register returns false and leaves what the user typed untouched.
  EXPECT_FALSE(lookUpRegister(s.s().workspace(), f, "99999"));
  EXPECT_EQ(f.trimmed(tables::PRODUFI::Concepto), QStringLiteral("MIO"));
}

TEST(CatalogueStore, DuplicateRegistrationAsksAndRutaDocuFollows) {
  Shop s;
  s.product("A1", "FUNGICIDA", "25123");
  Record f = newProductFields(s.c("FITOSA"));
  f.set(tables::PRODUFI::NRegistro, "25123");
  f.set(tables::PRODUFI::Concepto, "OTRO");
  f.set(tables::PRODUFI::Ubicado1, "/docs/fichas/otro.pdf");
  // The prompter answers the duplicate question no, then yes. The first save therefore adds
  // nothing and the second adds the duplicate.
  s.fakes.prompter.answers = {false, true};
  EXPECT_FALSE(saveProduct(s.s(), f, true));
  EXPECT_EQ(s.column("PRODUFI", "NRegistro").size(), 1);
  EXPECT_EQ(s.fakes.prompter.shown.back().title, QStringLiteral("Seleccione una opción"));
  EXPECT_TRUE(saveProduct(s.s(), f, true));
  EXPECT_EQ(s.column("PRODUFI", "NRegistro"), (QStringList{"25123", "25123"}));
  // The document folder becomes the directory of Ubicado1, with its trailing slash.
  EXPECT_EQ(documentFolder(s.c("FRECU2")), QStringLiteral("/docs/fichas/"));
  EXPECT_EQ(s.column("PRODUFI", "Texto").last(), QStringLiteral("25123    OTRO"));

  // A blank line of 79 spaces comes first, then one line of kProductLineWidth per product, two
  // here.
  const QStringList list = FILTRANOMFITOSA(s.c("PRODUFI"));
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0], QString(79, ' '));
  EXPECT_EQ(list[1].size(), kProductLineWidth);
}

TEST(LotsStore, NewLotFromProductSetsOperatorVat) {
  Shop s;
  const uint32_t op = s.op("201", "APLICA", "B22222222", "2");
  s.position("OPERADOR", op);
  s.add("PRODUFI", Row().set("Codigo", "F1").set("Concepto", "FUNGICIDA DE PRUEBA LARGO").set("MACTIVA", "AZUFRE").set("Precio", 12.5).set("NRegistro", "25123"));
  // Concepto is cut to 15 characters, Precio is copied into PrecioV, and NifOper comes from the
  // positioned operator.
  Record f = newLotFields(s.c("PRODUFI"), s.c("OPERADOR"), Date::fromYmd(2024, 5, 2));
  EXPECT_EQ(f.get(tables::ADQUISI::Concepto), QStringLiteral("FUNGICIDA DE PR"));
  EXPECT_DOUBLE_EQ(f.get(tables::ADQUISI::PrecioV), 12.5);
  EXPECT_EQ(f.trimmed(tables::ADQUISI::NifOper), QStringLiteral("B22222222"));
  f.set(tables::ADQUISI::Cantidad, 100);
  f.set(tables::ADQUISI::PorIVA, 21);
  ASSERT_TRUE(saveLot(s.s(), f, true));
  Cursor& lot = s.c("ADQUISI");
  // 100 × 12.5 = 1250, plus 21% VAT of 262.5, gives 1512.50. Queda is 100 since nothing is used
  // yet, and the 21% is also written back to the operator.
  EXPECT_DOUBLE_EQ(lot.num("ImpTotal"), 1512.50);
  EXPECT_DOUBLE_EQ(lot.num("Queda"), 100);
  EXPECT_DOUBLE_EQ(s.num("OPERADOR", op, "PorIVA"), 21);
}

TEST(LotsStore, DialogKeepsAUseSavedWhileItWasOpen) {
  Shop s;
  const uint32_t r = s.lot("B22222222", "FUNGI", "L1", 100, 0);
  s.position("ADQUISI", r);
  // The fields are read while Utiliza is still 0.
  Record f = positionedLotFields(s.c("ADQUISI"));
  // Meanwhile an application uses 30.
  ASSERT_TRUE(decrementLot(s.s().workspace(), s.s().services(), r, 30).done);
  f.set(tables::ADQUISI::Lote, "L1-B");
  ASSERT_TRUE(saveLot(s.s(), f, false));
  // Saving a changed Lote does not overwrite the 30 used in the meantime with the 0 read earlier.
  EXPECT_DOUBLE_EQ(s.num("ADQUISI", r, "Utiliza"), 30);
  EXPECT_DOUBLE_EQ(s.num("ADQUISI", r, "Queda"), 70);
  // A used quantity the user typed is the manual correction, more than bought included.
  s.position("ADQUISI", r);
  f = positionedLotFields(s.c("ADQUISI"));
  f.set(tables::ADQUISI::Utiliza, 120);
  ASSERT_TRUE(saveLot(s.s(), f, false));
  // 100 bought minus 120 typed leaves -20.
  EXPECT_DOUBLE_EQ(s.num("ADQUISI", r, "Queda"), -20);
}

TEST(LotsStore, StockCheckAndDecrementOfAnApplication) {
  Shop s;
  const uint32_t a = s.lot("B2", "UNO", "LA", 20, 0);
  const uint32_t b = s.lot("B2", "DOS", "LB", 10, 0);
  std::vector<QString> labels;
  // Lot b holds 10, so 12.5 is short by 2,50 and a Stop box is shown. 10.004 is accepted against
  // 10.
  EXPECT_FALSE(VALIDACANTIDADPRODUCTO(s.s(), {a, b}, {5, 12.5}, true, "APLICA", &labels));
  EXPECT_EQ(labels[1], QStringLiteral("Cantidad insuficiente, faltan 2,50 kgr./L."));
  EXPECT_EQ(s.fakes.prompter.shown.back().kind, Kind::Stop);
  EXPECT_TRUE(VALIDACANTIDADPRODUCTO(s.s(), {a, b}, {5, 10.004}, true, "APLICA", &labels));

  // Both lots are lowered, and b's Queda ends at 0, not below it.
  EXPECT_EQ(RESTACANTIDADPRODUCTO(s.s(), {a, b}, true, "APLICA", {5, 10.004}), 2);
  EXPECT_DOUBLE_EQ(s.num("ADQUISI", a, "Utiliza"), 5);
  EXPECT_DOUBLE_EQ(s.num("ADQUISI", b, "Queda"), 0);
  EXPECT_EQ(s.fakes.prompter.shown.back().title, kApplicationSummaryTitle);

  // One lot short now: the other is lowered and both are listed in the one box.
  EXPECT_EQ(RESTACANTIDADPRODUCTO(s.s(), {a, b}, true, "APLICA", {1, 1}), 1);
  const QString summary = s.fakes.prompter.lastText();
  EXPECT_TRUE(summary.contains("      1.00 kgr./lts. de 25123    - LA              - UNO\n")) << summary.toStdString();
  EXPECT_TRUE(summary.contains("- LB              - DOS  -- NO ANOTADO: sólo quedan 0,00")) << summary.toStdString();
  EXPECT_DOUBLE_EQ(s.num("ADQUISI", b, "Utiliza"), 10);
  // A change or an order lowers nothing.
  EXPECT_EQ(RESTACANTIDADPRODUCTO(s.s(), {a}, false, "APLICA", {1}), 0);
  EXPECT_EQ(RESTACANTIDADPRODUCTO(s.s(), {a}, true, "ORDENES", {1}), 0);
}

// args: folder, lot record, quantity, how many times. Exit code: decrements written.
AGRO_CHILD(products_decrement) {
  try {
    // Each child opens the folder as its own station, so the decrements race across processes over
    // one file.
    storetest::ChildStation station(args.at(0));
    data::Store& store = station.store;
    int done = 0;
    for (int i = 0; i < std::stoi(args.at(3)); ++i)
      if (products::decrementLot(store.workspace(), store.services(), static_cast<uint32_t>(std::stoul(args.at(1))), std::stod(args.at(2))).done) ++done;
    return done;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    // 100 is above any count of decrements, which is why the parent asserts each result below it.
    return 100;
  }
}

TEST(LotsStore, StationsRacingOnOneLotNeverGoBelowZeroNorLoseADecrement) {
  Shop s;
  const uint32_t r = s.lot("B2", "FUNGI", "L1", 10, 0);
  // Committed so the children, which open the folder on their own, find the lot.
  s.c("ADQUISI").commit();
  const std::string rec = std::to_string(r);
  // Four children try five decrements of 0.7 each, 20 attempts against a lot of 10.
  const std::vector<int> done = testsupport::runChildren(
      "products_decrement", {{s.path(), rec, "0.7", "5"}, {s.path(), rec, "0.7", "5"}, {s.path(), rec, "0.7", "5"},
                             {s.path(), rec, "0.7", "5"}});
  int total = 0;
  for (int d : done) {
    ASSERT_LT(d, 100);
    total += d;
  }
  EXPECT_EQ(total, 14);  // 14 x 0.7 = 9.8; a fifteenth would leave less than zero
  EXPECT_NEAR(s.num("ADQUISI", r, "Utiliza"), 9.8, 1e-9);
  EXPECT_NEAR(s.num("ADQUISI", r, "Queda"), 0.2, 1e-9);
}
