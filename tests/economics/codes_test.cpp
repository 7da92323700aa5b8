// The codes window's rules and the catalogue saves without widgets: what the panes show for a
// group, the code check against the tables, concept numbering per group, the dose rule, the
// toxicity class, the official-register look-up, suppliers, the machine's total and the stored
// supplier order.
#include <gtest/gtest.h>

#include "data/own_cursor.h"
#include "data/tables.h"
#include "economics/codes_records.h"
#include "holdings/holdings_testing.h"

using namespace holdingstest;
using namespace economics;
using Kind = testsupport::Shown::Kind;
using platform::db::RowValues;
using Cod = tables::CODIGOS;
using Con = tables::CONCEPTO;
using Pro = tables::PROVEEDO;
using Alm = tables::ALMACEN;
using Fit = tables::FITOSA;
namespace alias = tables::alias;

// Each row gives a group code, its concept count and its machine-log entry count, followed by the
// pane flags expected from paneState. The register button shows only for 001 and the machinery
// pane only for 004. Concept editing needs at least one concept. A new log entry needs group 004
// with a concept, and editing the log also needs an entry: "004" with 2 concepts gives logEdit
// true at 1 entry and false at 0.
TEST(CodesRules, PanesFollowTheGroupAndItsCounts) {
  struct Case {
    const char* group;
    unsigned concepts, entries;
    bool reg, machinery, conceptEdit, logNew, logEdit;
  };
  const Case cases[] = {
      {"001", 3, 0, true, false, true, false, false},  {"002", 0, 0, false, false, false, false, false},
      {"003", 1, 5, false, false, true, false, false}, {"004", 2, 0, false, true, true, true, false},
      {"004", 2, 1, false, true, true, true, true},    {"004", 0, 0, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    const PaneState s = paneState(QString::fromLatin1(c.group), c.concepts, c.entries);
    // Labels a failing expectation with its case, e.g. "004 2/1", since the same group appears in
    // several rows.
    const std::string at = std::string(c.group) + " " + std::to_string(c.concepts) + "/" + std::to_string(c.entries);
    EXPECT_EQ(s.registerButton, c.reg) << at;
    EXPECT_EQ(s.machinery, c.machinery) << at;
    EXPECT_EQ(s.conceptEdit, c.conceptEdit) << at;
    EXPECT_EQ(s.logNew, c.logNew) << at;
    EXPECT_EQ(s.logEdit, c.logEdit) << at;
  }
  // Groups 001 and 002 take their concept lists from their own keys; 004 uses the plain CONCEPTO
  // one.
  EXPECT_EQ(conceptListKey(QStringLiteral("001")), QStringLiteral("FITOSAN"));
  EXPECT_EQ(conceptListKey(QStringLiteral("002")), QStringLiteral("FERTISAN"));
  EXPECT_EQ(conceptListKey(QStringLiteral("004")), QStringLiteral("CONCEPTO"));
  // Only a stored order of 1 is kept; 0 and 2 both come out as 2.
  EXPECT_EQ(supplierOrder(0), 2);
  EXPECT_EQ(supplierOrder(1), 1);
  EXPECT_EQ(supplierOrder(2), 2);
  // Empty text for a zero total and for one under a cent. Otherwise the amount is padded to nine
  // characters with a decimal comma and two decimals: 1234.5 gives "  1234,50".
  EXPECT_EQ(machineTotalText(0), QString());
  EXPECT_EQ(machineTotalText(1234.5), QStringLiteral("  1234,50"));
  EXPECT_EQ(machineTotalText(0.004), QString());  // no cent to show
  // Both labels trim the padding: trailing spaces of the group name, leading spaces of the machine
  // number.
  EXPECT_EQ(groupLabel(QStringLiteral("004"), QStringLiteral("Maquinaria   ")), QStringLiteral("Grupo 004 - Maquinaria"));
  EXPECT_EQ(machineLabel(QStringLiteral("  1"), QStringLiteral("Tractor John  ")), QStringLiteral("1 - Tractor John"));
}

// VALIDACODIGO checks a code's length and whether the code is already in the named table, and
// tells the user why through the prompter.
TEST(CodesRecords, TheCodeCheckAgainstTheTables) {
  Farm f;
  struct Case {
    std::string_view table;
    const char* code;
    bool isNew;
    const char* own;
    bool ok;
    const char* message;
  };
  // On an edit (isNew false) the row's own code passes even though it exists, while another
  // existing code fails. "A1B" passes for suppliers, so a three-character code with letters is
  // accepted.
  const Case cases[] = {
      {Cod::kName, "001", true, "", false, "Ese código ya existe. Introduzca otro."},
      {Cod::kName, "005", true, "", true, ""},
      {Cod::kName, "AB", true, "", false, "El código debe tener tres dígitos"},
      {Cod::kName, "001", false, "001", true, ""},  // a row keeps its own code
      {Cod::kName, "002", false, "001", false, "Ese código ya existe. Introduzca otro."},
      {Pro::kName, "000", true, "", false, "Ese código ya existe. Introduzca otro."},
      {Pro::kName, "A1", true, "", false, "El código debe tener tres dígitos"},
      {Pro::kName, "A1B", true, "", true, ""},
  };
  // The groups cursor is put on its second row in code order, so the final check shows that
  // VALIDACODIGO leaves the table's position untouched.
  Cursor& groups = f.s().cursor(alias::CODIGOS);
  groups.setOrder(Cod::Tag::Codigo);
  groups.goTop();
  groups.skip();
  const uint32_t before = groups.recno();
  for (const Case& c : cases) {
    // Cleared for each case so the count of shown messages belongs to this case alone.
    f.fakes.prompter.shown.clear();
    const bool ok = VALIDACODIGO(f.s(), c.table, QString::fromLatin1(c.code), c.isNew, QString::fromLatin1(c.own));
    EXPECT_EQ(ok, c.ok) << c.table << " " << c.code;
    // A refusal shows exactly one Info box with the fixed title; an accepted code shows nothing.
    if (!c.ok) {
      ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
      EXPECT_EQ(f.fakes.prompter.shown[0].kind, Kind::Info);
      EXPECT_EQ(f.fakes.prompter.shown[0].text, QString::fromUtf8(c.message));
      EXPECT_EQ(f.fakes.prompter.shown[0].title, QStringLiteral("¡¡¡ Atención !!!"));
    } else {
      EXPECT_TRUE(f.fakes.prompter.shown.empty());
    }
  }
  EXPECT_EQ(groups.recno(), before);  // the table stays on its row
}

TEST(CodesRecords, ConceptsAreNumberedPerGroupAndKeepTheFieldsTheirTemplateHides) {
  Farm f;
  // A new group "005" and two concepts; group "001" already holds the first row "  1".
  Cursor& groups = f.s().cursor(alias::CODIGOS);
  Cursor& official = f.s().cursor(alias::FITOSA);
  Record g = newGroup();
  g.set(Cod::Codigo, QStringLiteral("005"));
  g.set(Cod::NomCodigo, QStringLiteral("Semillas"));
  // The saved group is stamped with holding number "   1".
  ASSERT_EQ(saveGroup(f.s().services(), groups, g, true), SaveOutcome::Saved);
  EXPECT_EQ(groups.get(Cod::NExplota), QStringLiteral("   1"));

  // Numbers run within the group: the first concept of 005 gets "  1" and the second "  2". The
  // check after each save reads the shared CONCEPTO cursor, so saveConcept must leave it on the
  // new row.
  for (const char* name : {"Trigo duro", "Cebada"}) {
    Record c = newConcept(official, QStringLiteral("005"));
    c.set(Con::Concepto, QString::fromUtf8(name));
    ASSERT_EQ(saveConcept(f.s(), c, true), SaveOutcome::Saved);
    EXPECT_EQ(f.s().cursor(alias::CONCEPTO).trimmed(Con::Concepto), QString::fromUtf8(name));  // the cursor stands on it
  }
  // Group 001 already holds "  1", so Cobre gets "  2" there. Numbering counts rows of the same
  // group only, not the whole table.
  Record product = newConcept(official, QStringLiteral("001"));
  product.set(Con::Concepto, QStringLiteral("Cobre"));
  ASSERT_EQ(saveConcept(f.s(), product, true), SaveOutcome::Saved);

  // A separate cursor in group order reads every concept without moving the shared one. Each key
  // joins group, number and trimmed name, e.g. "005" + "  1" + "Trigo duro".
  data::OwnCursor all(f.s().workspace(), Con::kName, Con::Tag::NCODIGO);
  QStringList keys;
  for (all->goTop(); !all->eof(); all->skip())
    keys << all->get(Con::NCodigo) + all->get(Con::NConcepto) + all->trimmed(Con::Concepto);
  EXPECT_TRUE(keys.contains(QStringLiteral("005  1Trigo duro"))) << keys.join('|').toStdString();
  EXPECT_TRUE(keys.contains(QStringLiteral("005  2Cebada")));
  EXPECT_TRUE(keys.contains(QStringLiteral("001  2Cobre")));

  // A fertiliser saved again keeps its registration number and active substance.
  Cursor& c = f.s().cursor(alias::CONCEPTO);
  // Appended straight into the table with the registration number, substance and toxicity class,
  // so the edit save below must carry fields it never showed.
  c.append(RowValues()
               .set(Con::NCodigo, "002")
               .set(Con::NConcepto, "  1")
               .set(Con::Concepto, "Nitrato")
               .set(Con::NRegistro, "12345")
               .set(Con::MACTIVA, "Nitrogeno")
               .set(Con::FitoToxi, "II "));
  // The scope is cleared before the seek, and the key is the group code followed by the padded
  // number.
  c.setOrder(Con::Tag::NCODIGO);
  c.clearScope();
  ASSERT_TRUE(c.seek(Value::ofChar("002  1")));
  Record fert = conceptOf(c);
  fert.set(Con::CMXH, 250);
  ASSERT_EQ(saveConcept(f.s(), fert, false), SaveOutcome::Saved);
  EXPECT_EQ(c.trimmed(Con::NRegistro), QStringLiteral("12345"));
  EXPECT_EQ(c.trimmed(Con::MACTIVA), QStringLiteral("Nitrogeno"));
  EXPECT_EQ(c.get(Con::FitoToxi), QStringLiteral("II "));
  EXPECT_EQ(c.get(Con::CMXH), 250);

  // A quantity its field cannot hold is refused before anything is written.
  fert.set(Con::CMXH, 1000);
  EXPECT_EQ(saveConcept(f.s(), fert, false), SaveOutcome::Refused);
  EXPECT_EQ(c.get(Con::CMXH), 250);
  EXPECT_EQ(f.fakes.prompter.shown.back().kind, Kind::Stop);
}

TEST(CodesRecords, DoseRuleAndToxicityClassOnSave) {
  Farm f;
  struct Case {
    double perHa, perHl, litres;
    const char* toxicity;
    double savedPerHa;
    const char* savedToxicity;
  };
  const Case cases[] = {
      {0, 0.150, 1000, "II ", 1.5, "II "},  // dose per hectolitre wins
      {2.5, 0, 1000, "XX ", 2.5, "   "},    // typed dose kept; unknown class blanked
      {2.5, 0.2, 0, "Ia ", 0, "Ia "},        // no spray litres: nothing per hectare
      {0, 0, 0, "IV - No", 0, "IV "},
  };
  for (const Case& k : cases) {
    Record c = newConcept(f.s().cursor(alias::FITOSA), QStringLiteral("001"));
    c.set(Con::Concepto, QStringLiteral("Producto"));
    c.set(Con::CMXH, k.perHa);
    c.set(Con::CMXHL, k.perHl);
    c.set(Con::LitrosCal, k.litres);
    // Only the first three characters reach the field, so "IV - No" arrives as "IV " and is stored
    // as such.
    c.value(Con::FitoToxi) = Value::ofChar(std::string(k.toxicity).substr(0, 3));
    ASSERT_EQ(saveConcept(f.s(), c, true), SaveOutcome::Saved);
    // Reads the new row through the shared CONCEPTO cursor, which each save leaves on it.
    EXPECT_DOUBLE_EQ(f.s().cursor(alias::CONCEPTO).get(Con::CMXH), k.savedPerHa) << k.perHl;
    EXPECT_EQ(f.s().cursor(alias::CONCEPTO).get(Con::FitoToxi), QString::fromLatin1(k.savedToxicity)) << k.toxicity;
  }
}

// officialProduct finds a FITOSA row by registration number and returns its name and formulated
// substance, accented letters unchanged. An unknown or empty number gives no value.
TEST(CodesRecords, TheOfficialRegisterNamesAProductInItsOwnCodePage) {
  Farm f;
  Cursor& reg = f.s().cursor(alias::FITOSA);
  reg.append(RowValues().set(Fit::Registro, "25123").set(Fit::Nombre, "CAÑAVERAL 20 SC").set(Fit::Formulado, "Azoxistrobín 20%"));
  reg.append(RowValues().set(Fit::Registro, "11120").set(Fit::Nombre, "MARCADOR"));
  const std::optional<OfficialProduct> p = officialProduct(f.s(), QStringLiteral("25123"));
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->name.trimmed(), QStringLiteral("CAÑAVERAL 20 SC"));
  EXPECT_EQ(p->substance.trimmed(), QStringLiteral("Azoxistrobín 20%"));
  EXPECT_FALSE(officialProduct(f.s(), QStringLiteral("99999")).has_value());
  EXPECT_FALSE(officialProduct(f.s(), QString()).has_value());

  // A new product proposes the positioned register row's number, except the placeholder.
  reg.setOrder(Fit::Tag::REGISTRO);
  // The register key is padded to eight characters, so the seek needs the trailing spaces.
  ASSERT_TRUE(reg.seek(Value::ofChar("25123   ")));
  EXPECT_EQ(newConcept(reg, QStringLiteral("001")).trimmed(Con::NRegistro), QStringLiteral("25123"));
  ASSERT_TRUE(reg.seek(Value::ofChar("11120   ")));
  // The row 11120 is not proposed: the new concept's registration number stays empty.
  EXPECT_EQ(newConcept(reg, QStringLiteral("001")).trimmed(Con::NRegistro), QString());
}

// groupItems gives "code - name" entries; index 1 is group 002.
TEST(CodesRecords, SuppliersTheirUsualGroupAndTheStoredOrder) {
  Farm f;
  const QStringList items = groupItems(f.s());
  ASSERT_GE(items.size(), 4);
  EXPECT_EQ(items[1], QStringLiteral("002 - Fertilizantes y otros"));

  Cursor& p = f.s().cursor(alias::PROVEEDO);
  SupplierForm s = newSupplier();
  s.f.set(Pro::Codigo, QStringLiteral("P01"));
  s.f.set(Pro::Nombre, QStringLiteral("Gasóleos del Valle"));
  // The combo text is stored as its code alone ("003"), and supplierOf rebuilds the full "003 -
  // Combustible" entry from it.
  s.group = items[2];
  ASSERT_EQ(saveSupplier(f.s().services(), p, s, true), SaveOutcome::Saved);
  EXPECT_EQ(p.get(Pro::Grupo), QStringLiteral("003"));
  EXPECT_EQ(p.get(Pro::NExplota), QStringLiteral("   1"));
  EXPECT_EQ(supplierOf(f.s()).group, QStringLiteral("003 - Combustible"));

  // No usual group: blank.
  s = supplierOf(f.s());
  // With no group chosen the field is saved as three spaces.
  s.group.clear();
  ASSERT_EQ(saveSupplier(f.s().services(), p, s, false), SaveOutcome::Saved);
  EXPECT_EQ(p.get(Pro::Grupo), QStringLiteral("   "));

  // GRABAPROVEORD stores the order in FRECU2, and CARGAPROVEEDO reloads the shared supplier list
  // from the tables. With 1 the fixed supplier 000 comes first; with 2 "Gasóleos del Valle" comes
  // ahead of it.
  Cursor& settingsRow = f.s().cursor(alias::FRECU2);
  ASSERT_TRUE(GRABAPROVEORD(f.s().services(), settingsRow, 1));
  EXPECT_EQ(settingsRow.get(tables::FRECU2::ProveOrd), 1);
  holdings::CARGAPROVEEDO(f.s());
  EXPECT_EQ(holdings::shared().proveedores.first(), QStringLiteral("000 - Sin especificar"));
  ASSERT_TRUE(GRABAPROVEORD(f.s().services(), settingsRow, 2));
  holdings::CARGAPROVEEDO(f.s());
  EXPECT_EQ(holdings::shared().proveedores.first(), QStringLiteral("P01 - Gasóleos del Valle"));
}

// A machine's key joins group and padded machine number. Its total sums the amounts of that key
// only: the tractor gets 120.25 + 80.5 = 200.75, the sprayer 999.
TEST(CodesRecords, TheMachineLogAndItsTotal) {
  Farm f;
  f.fakes.clock.current = QDateTime(QDate(2022, 5, 4), QTime(9, 0));
  const std::string tractor = machineKey(QStringLiteral("004"), QStringLiteral("  1"));
  const std::string sprayer = machineKey(QStringLiteral("004"), QStringLiteral("  2"));
  EXPECT_EQ(tractor, "004  1");
  EXPECT_EQ(machineTotal(f.s(), tractor), 0);
  const std::pair<double, QString> entries[] = {{120.25, QStringLiteral("  1")}, {80.5, QStringLiteral("  1")},
                                                {999, QStringLiteral("  2")}};
  for (const auto& [amount, machine] : entries) {
    Record e = newLogEntry(Date::fromYmd(2022, 5, 4));
    e.set(Alm::Concepto, QStringLiteral("Cambio de aceite"));
    e.set(Alm::Importe, amount);
    ASSERT_EQ(saveLogEntry(f.s(), e, true, QStringLiteral("004"), machine), SaveOutcome::Saved);
  }
  Cursor& log = f.s().cursor(alias::ALMACEN);
  // The log cursor stays on the last entry saved, the sprayer's.
  EXPECT_EQ(log.get(Alm::NCodigo) + log.get(Alm::NConcepto), QStringLiteral("004  2"));
  EXPECT_DOUBLE_EQ(machineTotal(f.s(), tractor), 200.75);
  EXPECT_DOUBLE_EQ(machineTotal(f.s(), sprayer), 999);
  EXPECT_EQ(log.get(Alm::Fecha), Date::fromYmd(2022, 5, 4));
}
