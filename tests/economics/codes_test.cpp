// The codes window's rules and the catalogue saves without widgets: what the panes show for a
// group, the code check against the tables, concept numbering per group, the dose rule, the
// toxicity class, the official-register look-up, suppliers, the machine's total and the stored
// supplier order.
#include <gtest/gtest.h>

#include "economics/codes_records.h"
#include "holdings/holdings_testing.h"

using namespace holdingstest;
using namespace economics;
using Kind = testsupport::Shown::Kind;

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
    const std::string at = std::string(c.group) + " " + std::to_string(c.concepts) + "/" + std::to_string(c.entries);
    EXPECT_EQ(s.registerButton, c.reg) << at;
    EXPECT_EQ(s.machinery, c.machinery) << at;
    EXPECT_EQ(s.conceptEdit, c.conceptEdit) << at;
    EXPECT_EQ(s.logNew, c.logNew) << at;
    EXPECT_EQ(s.logEdit, c.logEdit) << at;
  }
  EXPECT_EQ(conceptListKey(QStringLiteral("001")), QStringLiteral("FITOSAN"));
  EXPECT_EQ(conceptListKey(QStringLiteral("002")), QStringLiteral("FERTISAN"));
  EXPECT_EQ(conceptListKey(QStringLiteral("004")), QStringLiteral("CONCEPTO"));
  EXPECT_EQ(supplierOrder(0), 2);
  EXPECT_EQ(supplierOrder(1), 1);
  EXPECT_EQ(supplierOrder(2), 2);
  EXPECT_EQ(machineTotalText(0), QString());
  EXPECT_EQ(machineTotalText(1234.5), QStringLiteral("  1234.50"));
  EXPECT_EQ(machineTotalText(0.004), QString());  // no cent to show
  EXPECT_EQ(groupLabel(QStringLiteral("004"), QStringLiteral("Maquinaria   ")), QStringLiteral("Grupo 004 - Maquinaria"));
  EXPECT_EQ(machineLabel(QStringLiteral("  1"), QStringLiteral("Tractor John  ")), QStringLiteral("1 - Tractor John"));
}

TEST(CodesRecords, TheCodeCheckAgainstTheTables) {
  Farm f;
  struct Case {
    const char* table;
    const char* code;
    bool isNew;
    const char* own;
    bool ok;
    const char* message;
  };
  const Case cases[] = {
      {"CODIGOS", "001", true, "", false, "Ese código ya existe. Introduzca otro."},
      {"CODIGOS", "005", true, "", true, ""},
      {"CODIGOS", "AB", true, "", false, "El código debe tener tres dígitos"},
      {"CODIGOS", "001", false, "001", true, ""},  // a row keeps its own code
      {"CODIGOS", "002", false, "001", false, "Ese código ya existe. Introduzca otro."},
      {"PROVEEDO", "000", true, "", false, "Ese código ya existe. Introduzca otro."},
      {"PROVEEDO", "A1", true, "", false, "El código debe tener tres dígitos"},
      {"PROVEEDO", "A1B", true, "", true, ""},
  };
  f.c("CODIGOS").setOrder(1);
  f.c("CODIGOS").goTop();
  f.c("CODIGOS").skip();
  const uint32_t before = f.c("CODIGOS").recno();
  for (const Case& c : cases) {
    f.fakes.prompter.shown.clear();
    const bool ok = VALIDACODIGO(f.s(), c.table, QString::fromLatin1(c.code), c.isNew, QString::fromLatin1(c.own));
    EXPECT_EQ(ok, c.ok) << c.table << " " << c.code;
    if (!c.ok) {
      ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
      EXPECT_EQ(f.fakes.prompter.shown[0].kind, Kind::Info);
      EXPECT_EQ(f.fakes.prompter.shown[0].text, QString::fromUtf8(c.message));
      EXPECT_EQ(f.fakes.prompter.shown[0].title, QStringLiteral("¡¡¡ Atención !!!"));
    } else {
      EXPECT_TRUE(f.fakes.prompter.shown.empty());
    }
  }
  EXPECT_EQ(f.c("CODIGOS").recno(), before);  // the table stays on its row
}

TEST(CodesRecords, ConceptsAreNumberedPerGroupAndKeepTheFieldsTheirTemplateHides) {
  Farm f;
  // A new group "005" and two concepts; group "001" already holds the first row "  1".
  Fields g = newGroup(f.s());
  holdings::setText(g, "Codigo", QStringLiteral("005"));
  holdings::setText(g, "NomCodigo", QStringLiteral("Semillas"));
  ASSERT_EQ(saveGroup(f.s(), g, true), SaveOutcome::Saved);
  EXPECT_EQ(f.c("CODIGOS").text("NExplota"), QStringLiteral("   1"));

  for (const char* name : {"Trigo duro", "Cebada"}) {
    Fields c = newConcept(f.s(), QStringLiteral("005"));
    holdings::setText(c, "Concepto", QString::fromUtf8(name));
    ASSERT_EQ(saveConcept(f.s(), c, true), SaveOutcome::Saved);
    EXPECT_EQ(f.c("CONCEPTO").trimmed("Concepto"), QString::fromUtf8(name));  // the cursor stands on it
  }
  Fields product = newConcept(f.s(), QStringLiteral("001"));
  holdings::setText(product, "Concepto", QStringLiteral("Cobre"));
  ASSERT_EQ(saveConcept(f.s(), product, true), SaveOutcome::Saved);

  holdings::OwnCursor all(f.s().workspace(), "CONCEPTO", 1);
  QStringList keys;
  for (all->goTop(); !all->eof(); all->skip()) keys << all->text("NCodigo") + all->text("NConcepto") + all->trimmed("Concepto");
  EXPECT_TRUE(keys.contains(QStringLiteral("005  1Trigo duro"))) << keys.join('|').toStdString();
  EXPECT_TRUE(keys.contains(QStringLiteral("005  2Cebada")));
  EXPECT_TRUE(keys.contains(QStringLiteral("001  2Cobre")));

  // A fertiliser saved again keeps its registration number and active substance.
  f.add("CONCEPTO", Row().set("NCodigo", "002").set("NConcepto", "  1").set("Concepto", "Nitrato").set("NRegistro", "12345").set("MACTIVA", "Nitrogeno").set("FitoToxi", "II "));
  Cursor& c = f.c("CONCEPTO");
  c.setOrder(1);
  c.clearScope();
  ASSERT_TRUE(c.seek(Value::ofChar("002  1")));
  Fields fert = conceptOf(f.s());
  holdings::at(fert, "CMXH") = Value::ofNum(250);
  ASSERT_EQ(saveConcept(f.s(), fert, false), SaveOutcome::Saved);
  EXPECT_EQ(c.trimmed("NRegistro"), QStringLiteral("12345"));
  EXPECT_EQ(c.trimmed("MACTIVA"), QStringLiteral("Nitrogeno"));
  EXPECT_EQ(c.text("FitoToxi"), QStringLiteral("II "));
  EXPECT_EQ(c.num("CMXH"), 250);

  // A quantity its field cannot hold is refused before anything is written.
  holdings::at(fert, "CMXH") = Value::ofNum(1000);
  EXPECT_EQ(saveConcept(f.s(), fert, false), SaveOutcome::Refused);
  EXPECT_EQ(c.num("CMXH"), 250);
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
    Fields c = newConcept(f.s(), QStringLiteral("001"));
    holdings::setText(c, "Concepto", QStringLiteral("Producto"));
    holdings::at(c, "CMXH") = Value::ofNum(k.perHa);
    holdings::at(c, "CMXHL") = Value::ofNum(k.perHl);
    holdings::at(c, "LitrosCal") = Value::ofNum(k.litres);
    holdings::at(c, "FitoToxi") = Value::ofChar(std::string(k.toxicity).substr(0, 3));
    ASSERT_EQ(saveConcept(f.s(), c, true), SaveOutcome::Saved);
    EXPECT_DOUBLE_EQ(f.c("CONCEPTO").num("CMXH"), k.savedPerHa) << k.perHl;
    EXPECT_EQ(f.c("CONCEPTO").text("FitoToxi"), QString::fromLatin1(k.savedToxicity)) << k.toxicity;
  }
}

TEST(CodesRecords, TheOfficialRegisterNamesAProductInItsOwnCodePage) {
  Farm f;
  f.add("FITOSA", Row().set("Registro", "25123").set("Nombre", "CAÑAVERAL 20 SC").set("Formulado", "Azoxistrobín 20%"));
  f.add("FITOSA", Row().set("Registro", "11120").set("Nombre", "MARCADOR"));
  const std::optional<OfficialProduct> p = officialProduct(f.s(), QStringLiteral("25123"));
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->name.trimmed(), QStringLiteral("CAÑAVERAL 20 SC"));
  EXPECT_EQ(p->substance.trimmed(), QStringLiteral("Azoxistrobín 20%"));
  EXPECT_FALSE(officialProduct(f.s(), QStringLiteral("99999")).has_value());
  EXPECT_FALSE(officialProduct(f.s(), QString()).has_value());

  // A new product proposes the positioned register row's number, except the placeholder.
  Cursor& reg = f.c("FITOSA");
  reg.setOrder(1);
  ASSERT_TRUE(reg.seek(Value::ofChar("25123   ")));
  EXPECT_EQ(holdings::trimmed(newConcept(f.s(), QStringLiteral("001")), "NRegistro"), QStringLiteral("25123"));
  ASSERT_TRUE(reg.seek(Value::ofChar("11120   ")));
  EXPECT_EQ(holdings::trimmed(newConcept(f.s(), QStringLiteral("001")), "NRegistro"), QString());
}

TEST(CodesRecords, SuppliersTheirUsualGroupAndTheStoredOrder) {
  Farm f;
  const QStringList items = groupItems(f.s());
  ASSERT_GE(items.size(), 4);
  EXPECT_EQ(items[1], QStringLiteral("002 - Fertilizantes y otros"));

  SupplierForm s = newSupplier(f.s());
  holdings::setText(s.f, "Codigo", QStringLiteral("P01"));
  holdings::setText(s.f, "Nombre", QStringLiteral("Gasóleos del Valle"));
  s.group = items[2];
  ASSERT_EQ(saveSupplier(f.s(), s, true), SaveOutcome::Saved);
  Cursor& p = f.c("PROVEEDO");
  EXPECT_EQ(p.text("Grupo"), QStringLiteral("003"));
  EXPECT_EQ(p.text("NExplota"), QStringLiteral("   1"));
  EXPECT_EQ(supplierOf(f.s()).group, QStringLiteral("003 - Combustible"));

  // No usual group: blank.
  s = supplierOf(f.s());
  s.group.clear();
  ASSERT_EQ(saveSupplier(f.s(), s, false), SaveOutcome::Saved);
  EXPECT_EQ(p.text("Grupo"), QStringLiteral("   "));

  ASSERT_TRUE(GRABAPROVEORD(f.s(), 1));
  EXPECT_EQ(f.c("FRECU2").num("ProveOrd"), 1);
  holdings::CARGAPROVEEDO(f.s());
  EXPECT_EQ(holdings::shared().proveedores.first(), QStringLiteral("000 - Sin especificar"));
  ASSERT_TRUE(GRABAPROVEORD(f.s(), 2));
  holdings::CARGAPROVEEDO(f.s());
  EXPECT_EQ(holdings::shared().proveedores.first(), QStringLiteral("P01 - Gasóleos del Valle"));
}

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
    Fields e = newLogEntry(f.s(), Date::fromYmd(2022, 5, 4));
    holdings::setText(e, "Concepto", QStringLiteral("Cambio de aceite"));
    holdings::at(e, "Importe") = Value::ofNum(amount);
    ASSERT_EQ(saveLogEntry(f.s(), e, true, QStringLiteral("004"), machine), SaveOutcome::Saved);
  }
  EXPECT_EQ(f.c("ALMACEN").text("NCodigo") + f.c("ALMACEN").text("NConcepto"), QStringLiteral("004  2"));
  EXPECT_DOUBLE_EQ(machineTotal(f.s(), tractor), 200.75);
  EXPECT_DOUBLE_EQ(machineTotal(f.s(), sprayer), 999);
  EXPECT_EQ(f.c("ALMACEN").date("Fecha"), Date::fromYmd(2022, 5, 4));
}
